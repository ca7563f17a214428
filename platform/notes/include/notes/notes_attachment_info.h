// The value of a $FILE item: 32-bit size, created and modified times, the
// attachment's name (LMBCS). The content is kept beside the note.
#pragma once

#include <string>
#include <string_view>

#include "notes/notes_types.h"

namespace notes {

struct AttachmentInfo {
    DWORD size = 0;
    TIMEDATE created{};
    TIMEDATE modified{};
    std::string name;
};

bool ReadAttachmentInfo(std::string_view value, AttachmentInfo* info);
std::string MakeAttachmentInfo(const AttachmentInfo& info);

}  // namespace notes
