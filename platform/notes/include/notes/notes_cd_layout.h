// The layout of rich-text (CD) records: one table giving, for every record
// kind we read or write, its header form, its fixed size and the offset and
// width of each field.
//
// Header forms (lengths count the header; integers are little-endian):
//   byte form  signature byte, length byte             type 0x00nn, 2 bytes
//   word form  signature byte, 0xFF, 16-bit length     type 0xFFnn, 4 bytes
//   long form  signature byte, 0x00, two pad bytes,
//              32-bit length                           type 0x00nn, 8 bytes
// Each record starts at an even offset: a record of odd length is followed
// by one pad byte that its length does not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "notes/notes_types.h"

namespace notes {

enum class CdHeader : std::uint8_t { Byte, Word, Long };

struct CdField {
    const char* name;
    WORD offset;  // from the start of the record, header included
    WORD width;   // 1, 2 or 4: an integer; wider: bytes (ids, times)
};

struct CdLayout {
    WORD type;  // as the walker reports it
    const char* name;
    CdHeader header;
    WORD fixedSize;  // header and fixed fields; text or data may follow
    std::span<const CdField> fields;
};

// Record types.
constexpr WORD SIG_CD_PARAGRAPH = 0x0081;
constexpr WORD SIG_CD_PABDEFINITION = 0xFF82;
constexpr WORD SIG_CD_PABREFERENCE = 0x0083;
constexpr WORD SIG_CD_TEXT = 0xFF85;
constexpr WORD SIG_CD_TEXT2 = 0xFFE4;
constexpr WORD SIG_CD_BEGIN = 0x00DD;
constexpr WORD SIG_CD_TABLEBEGIN = 0x00A3;
constexpr WORD SIG_CD_TABLECELL = 0x00A4;
constexpr WORD SIG_CD_TABLEEND = 0x00A5;
constexpr WORD SIG_CD_NESTEDTABLEBEGIN = 0x00CF;
constexpr WORD SIG_CD_NESTEDTABLECELL = 0x00D0;
constexpr WORD SIG_CD_NESTEDTABLEEND = 0x00D1;
constexpr WORD SIG_CD_HOTSPOTBEGIN = 0xFFA9;
constexpr WORD SIG_CD_V4HOTSPOTBEGIN = 0xFFAD;
constexpr WORD SIG_CD_HOTSPOTEND = 0x00AA;
constexpr WORD SIG_CD_V4HOTSPOTEND = 0x00AE;
// Kinds of hotspot a hotspot-begin record holds: a link to a note, a URL.
constexpr WORD kHotspotLink = 4;
constexpr WORD kHotspotUrl = 11;
constexpr WORD SIG_CD_LINKEXPORT2 = 0xFF92;
constexpr WORD SIG_CD_LINK = 0xFF91;
constexpr WORD SIG_CD_BAR = 0xFFAC;
constexpr WORD SIG_CD_TEXTEFFECT = 0x00FA;
constexpr WORD SIG_CD_IMAGEHEADER = 0x007D;
constexpr WORD SIG_CD_IMAGESEGMENT = 0x007C;
constexpr WORD SIG_CD_BITMAPHEADER = 0x0095;
constexpr WORD SIG_CD_BITMAPSEGMENT = 0x0096;
constexpr WORD SIG_CD_COLORTABLE = 0x0097;
constexpr WORD SIG_CD_PATTERNTABLE = 0x0098;
constexpr WORD SIG_CD_TRANSPARENTTABLE = 0x00C5;
constexpr WORD SIG_CD_METASEG = 0x009B;
constexpr WORD SIG_CD_METAHEADER = 0x009F;
constexpr WORD SIG_CD_GRAPHIC = 0x0099;
constexpr WORD SIG_CD_STORAGELINK = 0xFFC4;
constexpr WORD SIG_CD_OLEOBJ_INFO = 0xFFC1;
// Flags of a paragraph style (CDPABDEFINITION): the paragraphs that use it
// are items of a bullet or of a numbered list.
constexpr WORD PABFLAG_BULLET = 0x0001;
constexpr WORD PABFLAG_NUMBERED = 0x0002;

// The stored-record number under which the OLE object record is read.
constexpr WORD CD_STORED_OLEOBJ_INFO = 379;

// The layout of a record type (or of the stored-record number above); null
// for a type the table does not know.
const CdLayout* FindCdLayout(WORD type);
std::span<const CdLayout> CdLayouts();
// A field of a layout by name; null when it has none.
const CdField* FindCdField(const CdLayout& layout, const char* name);
// The header size of a form.
size_t CdHeaderSize(CdHeader header);

// The longest record a header form can announce.
size_t MaxCdLength(CdHeader form);

// A header of the form for a record of that type and total length.
std::string MakeCdHeader(WORD type, CdHeader form, DWORD length);

// A record of a type of the layout table: its fixed part with the named
// fields set (the others 0), then variable. Throws std::invalid_argument for
// a type or field the table does not know.
std::string MakeCdRecord(WORD type, std::initializer_list<std::pair<const char*, DWORD>> fields,
                         std::string_view variable = {});

}  // namespace notes
