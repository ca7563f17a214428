// The record table. Offsets count from the first header byte: byte-form
// fields start at 2, word-form at 4, long-form at 8.
#include <strings.h>

#include "notes/notes_cd_layout.h"

namespace notes {
namespace {

using H = CdHeader;

constexpr CdField kParagraph[] = {{"", 0, 0}};
constexpr CdField kPabDefinition[] = {
    {"PABID", 4, 2},         {"JustifyMode", 6, 2},  {"LineSpacing", 8, 2},  {"SpacingBefore", 10, 2},
    {"SpacingAfter", 12, 2}, {"LeftMargin", 14, 2},  {"RightMargin", 16, 2}, {"FirstLineLeftMargin", 18, 2},
    {"Tabs", 20, 2},         {"Flags", 22, 2}};
constexpr CdField kPabReference[] = {{"PABID", 2, 2}};
// A font id: face, attributes (bit 0 bold, 1 italic, 2 underline, 3
// strike-through), colour index, point size.
constexpr CdField kText[] = {{"Face", 4, 1}, {"Attrib", 5, 1}, {"Color", 6, 1}, {"PointSize", 7, 1}};
constexpr CdField kBegin[] = {{"Version", 2, 2}, {"Signature", 4, 2}};
constexpr CdField kTableBegin[] = {{"LeftMargin", 2, 2},     {"HorizInterCellSpace", 4, 2},
                                   {"VertInterCellSpace", 6, 2}, {"V4HorizInterCellSpace", 8, 2},
                                   {"V4VertInterCellSpace", 10, 2}, {"Flags", 12, 2}};
constexpr CdField kTableCell[] = {{"Row", 2, 1},        {"Column", 3, 1},     {"LeftMargin", 4, 2},
                                  {"RightMargin", 6, 2}, {"FractionalWidth", 8, 2}, {"Border", 10, 1},
                                  {"Flags", 11, 1},     {"v42Border", 12, 2}, {"RowSpan", 14, 1},
                                  {"ColumnSpan", 15, 1}, {"BackgroundColor", 16, 2}};
constexpr CdField kTableEnd[] = {{"Reserved", 2, 2}};
// The hotspot's data (DataLength bytes) follows: its first text ends at a NUL.
constexpr CdField kHotspotBegin[] = {{"Type", 4, 2}, {"Flags", 6, 4}, {"DataLength", 10, 2}};
constexpr CdField kHotspotEnd[] = {{"", 0, 0}};
// The display comment follows, then the server hint, each ending at a NUL.
constexpr CdField kLinkExport2[] = {{"ReplicaID", 4, 8}, {"ViewUNID", 12, 16}, {"NoteUNID", 28, 16}};
constexpr CdField kLink[] = {{"LinkID", 4, 2}};
// The title follows the fixed part.
constexpr CdField kBar[] = {{"Flags", 4, 4}, {"Face", 8, 1}, {"Attrib", 9, 1}, {"Color", 10, 1},
                            {"PointSize", 11, 1}, {"BarColor", 12, 2}};
// TextOffset counts from the end of the fixed part.
constexpr CdField kTextEffect[] = {{"Flags", 2, 2},      {"Reserved1", 4, 2},  {"TextOffset", 6, 2},
                                   {"Reserved2", 8, 2}, {"TextLength", 10, 2}, {"Reserved3", 12, 2}};
constexpr CdField kImageHeader[] = {{"ImageType", 8, 2},  {"Width", 10, 2}, {"Height", 12, 2},
                                    {"ImageDataSize", 14, 4}, {"SegCount", 18, 4}, {"Flags", 22, 4},
                                    {"Reserved", 26, 4}};
constexpr CdField kImageSegment[] = {{"DataSize", 8, 2}, {"SegSize", 10, 2}};
constexpr CdField kBitmapHeader[] = {{"DestWidth", 8, 2},      {"DestHeight", 10, 2},   {"CropWidth", 12, 2},
                                     {"CropHeight", 14, 2},    {"Flags", 16, 2},        {"wReserved", 18, 2},
                                     {"lReserved", 20, 4},     {"Width", 24, 2},        {"Height", 26, 2},
                                     {"BitsPerPixel", 28, 2},  {"SamplesPerPixel", 30, 2}, {"BitsPerSample", 32, 2},
                                     {"SegmentCount", 34, 2},  {"ColorCount", 36, 2},   {"PatternCount", 38, 2}};
constexpr CdField kBitmapSegment[] = {{"Reserved", 8, 8}, {"CurLine", 16, 2}, {"DataSize", 18, 2}};
constexpr CdField kTable[] = {{"", 0, 0}};  // entries follow the header
constexpr CdField kTransparentTable[] = {{"Reserved", 8, 2}, {"TransparentCount", 10, 2}};
constexpr CdField kMetaSegment[] = {{"DataSize", 8, 2}, {"SegSize", 10, 2}};
constexpr CdField kMetaHeader[] = {{"mm", 8, 2},          {"xExt", 10, 2},         {"yExt", 12, 2},
                                   {"DisplayWidth", 14, 2}, {"DisplayHeight", 16, 2}, {"MetafileSize", 18, 4},
                                   {"SegCount", 22, 2}};
constexpr CdField kGraphic[] = {{"DestWidth", 8, 2},  {"DestHeight", 10, 2}, {"CropWidth", 12, 2},
                                {"CropHeight", 14, 2}, {"CropLeft", 16, 2},  {"CropTop", 18, 2},
                                {"CropRight", 20, 2}, {"CropBottom", 22, 2}, {"fResize", 24, 2},
                                {"Version", 26, 1},   {"bFlags", 27, 1},    {"wReserved", 28, 2}};
constexpr CdField kStorageLink[] = {{"StorageType", 4, 2}, {"LinkLength", 6, 2}};
// The names follow in this order, each of its length, without NULs.
constexpr CdField kOleObjInfo[] = {{"FileObjectNameLength", 4, 2}, {"DescriptionNameLength", 6, 2},
                                   {"FieldNameLength", 8, 2},      {"TextIndexObjNameLength", 10, 2},
                                   {"Flags", 12, 4},               {"StorageFormat", 16, 2},
                                   {"DisplayFormat", 18, 2}};

// Field lists with one empty entry stand for records without fields.
constexpr std::span<const CdField> Fields(std::span<const CdField> f) {
    return f.size() == 1 && f[0].width == 0 ? f.first(0) : f;
}

constexpr CdLayout kLayouts[] = {
    {SIG_CD_PARAGRAPH, "CDPARAGRAPH", H::Byte, 2, Fields(kParagraph)},
    {SIG_CD_PABDEFINITION, "CDPABDEFINITION", H::Word, 24, kPabDefinition},
    {SIG_CD_PABREFERENCE, "CDPABREFERENCE", H::Byte, 4, kPabReference},
    {SIG_CD_TEXT, "CDTEXT", H::Word, 8, kText},
    {SIG_CD_TEXT2, "CDTEXT2", H::Word, 8, kText},
    {SIG_CD_BEGIN, "CDBEGIN", H::Byte, 6, kBegin},
    {SIG_CD_TABLEBEGIN, "CDTABLEBEGIN", H::Byte, 14, kTableBegin},
    {SIG_CD_TABLECELL, "CDTABLECELL", H::Byte, 18, kTableCell},
    {SIG_CD_TABLEEND, "CDTABLEEND", H::Byte, 4, kTableEnd},
    {SIG_CD_NESTEDTABLEBEGIN, "CDNESTEDTABLEBEGIN", H::Byte, 14, kTableBegin},
    {SIG_CD_NESTEDTABLECELL, "CDNESTEDTABLECELL", H::Byte, 18, kTableCell},
    {SIG_CD_NESTEDTABLEEND, "CDNESTEDTABLEEND", H::Byte, 4, kTableEnd},
    {SIG_CD_HOTSPOTBEGIN, "CDHOTSPOTBEGIN", H::Word, 12, kHotspotBegin},
    {SIG_CD_V4HOTSPOTBEGIN, "CDV4HOTSPOTBEGIN", H::Word, 12, kHotspotBegin},
    {SIG_CD_HOTSPOTEND, "CDHOTSPOTEND", H::Byte, 2, Fields(kHotspotEnd)},
    {SIG_CD_V4HOTSPOTEND, "CDV4HOTSPOTEND", H::Byte, 2, Fields(kHotspotEnd)},
    {SIG_CD_LINKEXPORT2, "CDLINKEXPORT2", H::Word, 44, kLinkExport2},
    {SIG_CD_LINK, "CDLINK", H::Word, 6, kLink},
    {SIG_CD_BAR, "CDBAR", H::Word, 14, kBar},
    {SIG_CD_TEXTEFFECT, "CDTEXTEFFECT", H::Byte, 14, kTextEffect},
    {SIG_CD_IMAGEHEADER, "CDIMAGEHEADER", H::Long, 30, kImageHeader},
    {SIG_CD_IMAGESEGMENT, "CDIMAGESEGMENT", H::Long, 12, kImageSegment},
    {SIG_CD_BITMAPHEADER, "CDBITMAPHEADER", H::Long, 40, kBitmapHeader},
    {SIG_CD_BITMAPSEGMENT, "CDBITMAPSEGMENT", H::Long, 20, kBitmapSegment},
    {SIG_CD_COLORTABLE, "CDCOLORTABLE", H::Long, 8, Fields(kTable)},
    {SIG_CD_PATTERNTABLE, "CDPATTERNTABLE", H::Long, 8, Fields(kTable)},
    {SIG_CD_TRANSPARENTTABLE, "CDTRANSPARENTTABLE", H::Long, 12, kTransparentTable},
    {SIG_CD_METASEG, "CDMETASEG", H::Long, 12, kMetaSegment},
    {SIG_CD_METAHEADER, "CDMETAHEADER", H::Long, 24, kMetaHeader},
    {SIG_CD_GRAPHIC, "CDGRAPHIC", H::Long, 30, kGraphic},
    {SIG_CD_STORAGELINK, "CDSTORAGELINK", H::Word, 8, kStorageLink},
    {SIG_CD_OLEOBJ_INFO, "CDOLEOBJ_INFO", H::Word, 20, kOleObjInfo},
};

}  // namespace

std::span<const CdLayout> CdLayouts() { return kLayouts; }

const CdLayout* FindCdLayout(WORD type) {
    if (type == CD_STORED_OLEOBJ_INFO) type = SIG_CD_OLEOBJ_INFO;
    for (const CdLayout& layout : kLayouts)
        if (layout.type == type) return &layout;
    return nullptr;
}

const CdField* FindCdField(const CdLayout& layout, const char* name) {
    for (const CdField& field : layout.fields)
        if (strcasecmp(field.name, name) == 0) return &field;
    return nullptr;
}

size_t CdHeaderSize(CdHeader header) {
    switch (header) {
    case CdHeader::Byte: return 2;
    case CdHeader::Word: return 4;
    case CdHeader::Long: return 8;
    }
    return 0;
}

}  // namespace notes
