// The three header forms of records.
#include "rich_text_records.h"

#include <stdexcept>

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

size_t MaxCdLength(CdHeader form) {
    // A byte-form length of 0xFF would read as the word form's marker.
    return form == CdHeader::Byte ? 0xFE : form == CdHeader::Word ? 0xFFFF : 0x7FFFFFFF;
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

std::string MakeCdRecord(WORD type, std::initializer_list<std::pair<const char*, DWORD>> fields,
                         std::string_view variable) {
    const CdLayout* layout = FindCdLayout(type);
    if (!layout) throw std::invalid_argument("record type");
    size_t length = layout->fixedSize + variable.size();
    if (length > MaxCdLength(layout->header)) throw std::invalid_argument("record length");
    std::string record = MakeCdHeader(layout->type, layout->header, static_cast<DWORD>(length));
    record.resize(layout->fixedSize, '\0');
    for (const auto& [name, value] : fields) {
        const CdField* f = FindCdField(*layout, name);
        if (!f || f->width > 4) throw std::invalid_argument(name);
        for (WORD i = 0; i < f->width; ++i) record[f->offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    record.append(variable);
    return record;
}

}  // namespace notes
