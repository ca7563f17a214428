/*
 * Packs and unpacks an attachment's info value: a 32-bit size, then the created and modified
 * TIMEDATEs (20 bytes of header in all), then the name's bytes.
 */
#include "notes/notes_attachment_info.h"

#include <cstring>

namespace notes {

constexpr size_t kHeader = sizeof(DWORD) + 2 * sizeof(TIMEDATE);

bool ReadAttachmentInfo(std::string_view value, AttachmentInfo* info) {
    // A value of exactly 20 bytes would have an empty name, so only longer values are read; a name
    // holding a NUL is refused after the copy.
    if (value.size() <= kHeader) return false;
    std::memcpy(&info->size, value.data(), sizeof(DWORD));
    std::memcpy(&info->created, value.data() + 4, sizeof(TIMEDATE));
    std::memcpy(&info->modified, value.data() + 12, sizeof(TIMEDATE));
    info->name.assign(value.substr(kHeader));
    return info->name.find('\0') == std::string::npos;
}

std::string MakeAttachmentInfo(const AttachmentInfo& info) {
    std::string value(kHeader, '\0');
    std::memcpy(value.data(), &info.size, sizeof(DWORD));
    std::memcpy(value.data() + 4, &info.created, sizeof(TIMEDATE));
    std::memcpy(value.data() + 12, &info.modified, sizeof(TIMEDATE));
    return value + info.name;
}

}  // namespace notes
