// Record headers and the walk over a run of records, for the rich-text
// operations.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>

#include "notes/notes_cd_layout.h"
#include "notes/notes_status.h"

namespace notes {

struct CdRecordHeader {
    WORD type = 0;
    CdHeader form = CdHeader::Byte;
    DWORD length = 0;  // header included, pad byte not
};

// The header at the start of available bytes; false when they are too few.
bool ReadCdHeader(const unsigned char* at, size_t available, CdRecordHeader* header);

// Calls take for each record of value (its header and first byte); stops
// with take's nonzero answer or ERR_BAD_RICH_TEXT at a broken record.
STATUS WalkCdRecords(std::string_view value, const std::function<STATUS(const CdRecordHeader&, const char*)>& take);

}  // namespace notes
