/*
 * These tests cover the binary option catalogue. EncodeCatalogueRecord writes each record as a
 * two-byte little-endian length, as in "\x06\x00" for 6, followed by content XOR-ed with
 * kCatalogueKey, and the key starts again at every record. CatalogueReader::Next returns records
 * until kEnd or kDamaged. problem() then says where and why reading stopped. Encoding returns an
 * empty string for a record it cannot write.
 */
#include "catalogue_fixture.h"
#include "option_catalogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct ReadAll {
    std::vector<CatalogueRecord> records;
    CatalogueReader::Result last;
    std::string problem;
};

// ReadCatalogue reads until Next stops returning kRecord. It keeps every record read, the result
// that stopped it, and the reader's problem text.
ReadAll ReadCatalogue(const std::string& bytes) {
    std::istringstream in(bytes);
    CatalogueReader reader(in);
    ReadAll all;
    CatalogueRecord record;
    while ((all.last = reader.Next(record)) == CatalogueReader::kRecord)
        all.records.push_back(record);
    all.problem = reader.problem();
    return all;
}

// The round trip covers a negative kind, a topic of 65535, an empty category name and a backslash
// in a description.
TEST(OptionCatalogue, RecordsReadBackAsWritten) {
    const std::vector<CatalogueRecord> records = {
        Category("Console"), Subcategory("Flags"),
        Option("/CONCURRENT", 4, "Concurrent jobs", "Jobs run\\at once", 513),
        Option("/X", -7, "Odd kind", "", 65535), EndOfSubcategory(), Category(""),
    };
    std::string bytes;
    for (const CatalogueRecord& record : records) bytes += EncodeCatalogueRecord(record);
    const ReadAll all = ReadCatalogue(bytes);
    EXPECT_EQ(all.last, CatalogueReader::kEnd);
    EXPECT_EQ(all.records, records);
}

TEST(OptionCatalogue, ContentIsScrambledWithTheKeyRestartingPerRecord) {
    const std::string one = EncodeCatalogueRecord(Category("Mail"));
    // Length 6: type byte, four letters, NUL; each XOR-ed with the key.
    ASSERT_EQ(one.size(), 8u);
    EXPECT_EQ(one.substr(0, 2), std::string("\x06\x00", 2));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(one[2 + i] ^ kCatalogueKey[i], std::string("\0Mail\0", 6)[i]) << i;
    // The same record decodes the same wherever it stands.
    const std::string two = Catalogue({Option("/A"), Category("Mail")});
    EXPECT_EQ(two.substr(two.size() - one.size()), one);
    EXPECT_EQ(ReadCatalogue(two).records.back(), Category("Mail"));
}

TEST(OptionCatalogue, RecordOfTheFullBufferIsReadWhole) {
    // Type, "n" and NUL, "/A" and NUL, parm, the description and NUL, topic.
    const CatalogueRecord full = Option("/A", 1, "n", std::string(2048 - 10, 'd'), 7);
    // The content fills the 2048-byte buffer exactly, and the length prefix brings the total to
    // 2050. One more 'd' makes the encoder refuse the record.
    const std::string bytes = EncodeCatalogueRecord(full);
    ASSERT_EQ(bytes.size(), 2050u);
    EXPECT_EQ(ReadCatalogue(bytes).records, std::vector{full});

    CatalogueRecord over = full;
    over.desc += 'd';
    EXPECT_EQ(EncodeCatalogueRecord(over), "");
}

// Each case adds damage after one good record, so exactly one record must be read. Category("C")
// is 2 length bytes plus type, 'C' and NUL, so damage begins at offset 5. "\x01\x08" reads as
// 2049. headingWithoutNul is a length of 1 whose content is only the type byte.
TEST(OptionCatalogue, DamageStopsReadingAndSaysWhere) {
    const std::string good = Catalogue({Category("C")});
    std::string headingWithoutNul = "\x01";  // a subcategory whose name has no NUL
    ScrambleCatalogueRecord(headingWithoutNul);
    struct Case {
        const char* what;
        std::string bytes;
        CatalogueReader::Result last;
        const char* problem;
    } cases[] = {
        {"length 0 ends the catalogue", good + std::string("\0\0", 2) + good, CatalogueReader::kEnd,
         ""},
        {"half a length", good + "\x05", CatalogueReader::kDamaged, "offset 5: the file ends inside"},
        {"length over the buffer", good + "\x01\x08", CatalogueReader::kDamaged,
         "length 2049 is over 2048"},
        {"negative as 16 bits", good + "\xff\xff", CatalogueReader::kDamaged, "length 65535"},
        {"ends inside the record", good + std::string("\x09\x00\x01", 3), CatalogueReader::kDamaged,
         "the file ends inside the record"},
        {"heading without NUL", good + std::string("\x01\x00", 2) + headingWithoutNul,
         CatalogueReader::kDamaged, "a text or the help topic is missing"},
        {"option without topic",
         good + [] {
             // Lowering the length by two and dropping the last two bytes makes the record end
             // before its help topic.
             std::string bytes = EncodeCatalogueRecord(Option("/A"));
             bytes[0] -= 2;
             bytes.resize(bytes.size() - 2);
             return bytes;
         }(),
         CatalogueReader::kDamaged, "a text or the help topic is missing"},
    };
    for (const Case& c : cases) {
        const ReadAll all = ReadCatalogue(c.bytes);
        EXPECT_EQ(all.last, c.last) << c.what;
        EXPECT_EQ(all.records.size(), 1u) << c.what;
        EXPECT_NE(all.problem.find(c.problem), std::string::npos) << c.what << ": " << all.problem;
    }
}

// A NUL inside a text would end that text early, so the encoder writes nothing for it.
TEST(OptionCatalogue, TextHoldingNulIsNotWritten) {
    EXPECT_EQ(EncodeCatalogueRecord(Option(std::string("/A\0B", 4))), "");
}

}  // namespace
