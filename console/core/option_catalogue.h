// The option catalogue file "vlod.dat": a bare sequence of records, each a
// 2-byte little-endian length and that many scrambled bytes. The scrambling
// only keeps the file from being edited by hand; it protects nothing.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

inline constexpr char kOptionCatalogueFile[] = "vlod.dat";

// The seven bytes each record's content is XOR-ed with, restarting at every
// record. The tool that writes the catalogue and the console share it.
inline constexpr std::string_view kCatalogueKey = "VlMoRa7";
static_assert(kCatalogueKey.size() == 7);

// Content bytes of one record, type byte included.
inline constexpr size_t kCatalogueRecordMax = 2048;

enum CatalogueRecordType : uint8_t {
    kCatalogueCategory = 0,
    kCatalogueSubcategory = 1,
    kCatalogueEndOfSubcategory = 2,
    kCatalogueOption = 3,  // any value above 2 is an option; 3 is what we write
};

// One record as it stands in the file. Headings use only `name`; the end of a
// subcategory uses none of the texts.
struct CatalogueRecord {
    uint8_t type = kCatalogueOption;
    std::string name;
    std::string switch_;
    int8_t parm = 0;
    std::string desc;
    uint16_t topic = 0;

    bool IsOption() const { return type > kCatalogueEndOfSubcategory; }
    bool operator==(const CatalogueRecord&) const = default;
};

CatalogueRecord HeadingRecord(uint8_t type, std::string name);
CatalogueRecord EndOfSubcategoryRecord();
CatalogueRecord OptionRecord(std::string name, std::string switchText, int8_t parm,
                             std::string desc, uint16_t topic);

// Scrambles or unscrambles one record's content in place (XOR is its own
// inverse).
void ScrambleCatalogueRecord(std::string& content);

// Reads records one by one from a stream opened in binary mode.
class CatalogueReader {
public:
    explicit CatalogueReader(std::istream& in) : in_(in) {}

    enum Result { kRecord, kEnd, kDamaged };

    // kEnd at the end of the file or at a record length of 0; kDamaged (with
    // problem() telling why) for a length over the record buffer, a file
    // that ends inside a record or content that does not parse. Reading
    // stops at the first damage: what follows cannot be trusted to start
    // on a record boundary.
    Result Next(CatalogueRecord& record);
    const std::string& problem() const { return problem_; }
    // Offset of the record Next last looked at.
    uint64_t offset() const { return offset_; }

private:
    Result Damaged(std::string why);

    std::istream& in_;
    uint64_t offset_ = 0;
    uint64_t next_ = 0;
    std::string problem_;
};

// Encodes one record; empty when it does not fit a record (the caller
// reports which).
std::string EncodeCatalogueRecord(const CatalogueRecord& record);
