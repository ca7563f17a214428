// The three header forms of records.
#include "rich_text_records.h"

namespace notes {

bool ReadCdHeader(const unsigned char* at, size_t available, CdRecordHeader* header) {
    if (available < 2) return false;
    if (at[1] == 0xFF) {
        if (available < 4) return false;
        header->type = static_cast<WORD>(0xFF00 | at[0]);
        header->form = CdHeader::Word;
        header->length = static_cast<DWORD>(at[2] | at[3] << 8);
    } else if (at[1] == 0x00) {
        if (available < 8) return false;
        header->type = at[0];
        header->form = CdHeader::Long;
        header->length = static_cast<DWORD>(at[4]) | static_cast<DWORD>(at[5]) << 8 |
                         static_cast<DWORD>(at[6]) << 16 | static_cast<DWORD>(at[7]) << 24;
    } else {
        header->type = at[0];
        header->form = CdHeader::Byte;
        header->length = at[1];
    }
    return true;
}

std::string MakeCdHeader(WORD type, CdHeader form, DWORD length) {
    auto byte = [](DWORD v, int shift) { return static_cast<char>((v >> shift) & 0xFF); };
    char signature = static_cast<char>(type & 0xFF);
    switch (form) {
    case CdHeader::Byte: return {signature, byte(length, 0)};
    case CdHeader::Word: return {signature, '\xFF', byte(length, 0), byte(length, 8)};
    case CdHeader::Long:
        return {signature, '\0', '\0', '\0', byte(length, 0), byte(length, 8), byte(length, 16), byte(length, 24)};
    }
    return {};
}

}  // namespace notes
