/*
 * Checks ReadCatalogueSource, which turns TAB-separated catalogue lines into heading and option
 * records. One case shows how the category and subcategory columns open headings, and how a line
 * without a subcategory closes the open one. Another lists malformed lines, each of which must
 * give a line-numbered error and no records. The last builds the shipped catalogue and round-trips
 * it through CatalogueReader and EncodeCatalogueRecord. It compares the result with the built
 * vlod.dat and checks the loaded option table for required switches and naming rules.
 */
#include "catalogue_fixture.h"
#include "catalogue_source.h"
#include "common_options.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Wraps the text in a stream so that each case reads like a catalogue file.
CatalogueSource FromText(const std::string& text) {
    std::istringstream in(text);
    return ReadCatalogueSource(in);
}

TEST(CatalogueSource, LinesBecomeHeadingsAndOptions) {
    // Comment and blank lines give no record, and the trailing CR on the first line does not reach
    // its description. The empty subcategory on the third line closes "With a value", and "Notes"
    // opens a category together with its own subcategory.
    const CatalogueSource source = FromText(
        "# comment\n"
        "\n"
        "Console\t\tHide passwords\t/HPW\tnone\t0\tMasks passwords.\r\n"
        "Console\tWith a value\tLog folder\t/LD\tfolder\t12\tFolder of the logs.\n"
        "Console\t\tFree text\tNot Applicable\ttext\t0\t\n"
        "Notes\tFlags\tDebug\t/D1\tnumber\t65535\t\n");
    ASSERT_EQ(source.error, "");
    const std::vector<CatalogueRecord> expected = {
        Category("Console"),
        Option("/HPW", kParmNone, "Hide passwords", "Masks passwords."),
        Subcategory("With a value"),
        Option("/LD", kParmFolder, "Log folder", "Folder of the logs.", 12),
        EndOfSubcategory(),
        Option("Not Applicable", kParmText, "Free text"),
        Category("Notes"),
        Subcategory("Flags"),
        Option("/D1", kParmNumber, "Debug", "", 65535),
    };
    EXPECT_EQ(source.records, expected);
}

TEST(CatalogueSource, RefusesWhatTheCatalogueCannotHold) {
    const std::string good = "C\t\tName\t/A\tnone\t0\t\n";
    // Each line breaks exactly one rule, for example a switch without a leading slash or
    // containing a blank or '^', a 64-character name or heading, a 256-character description, a
    // help topic of -1 or 65536, or a category or subcategory that returns after another one.
    const std::pair<std::string, const char*> cases[] = {
        {"C\t\tName\t/A\tnone\t0\n", "line 1: 6 fields instead of 7"},
        {"\t\tName\t/A\tnone\t0\t\n", "line 1: the category is empty"},
        {good + "C\t\tName\t/A\tnone\t0\t\n", "line 2: the switch /A is listed twice"},
        {"C\t\tName\tA\tnone\t0\t\n", "\"A\" is not a switch"},
        {"C\t\tName\t/A B\tnone\t0\t\n", "\"/A B\" is not a switch"},
        {"C\t\tName\t/A^B\tnone\t0\t\n", "\"/A^B\" is not a switch"},
        {"C\t\tName\t/ABCDEFGHIJKLMNOPQ\tnone\t0\t\n", "longer than 17 characters"},
        {"C\t\tName\t/A\tpath\t0\t\n", "unknown kind of parameter \"path\""},
        {"C\t\tName\t/A\tnone\t65536\t\n", "help topic \"65536\""},
        {"C\t\tName\t/A\tnone\t-1\t\n", "help topic \"-1\""},
        {"C\t\t\t/A\tnone\t0\t\n", "the name must have 1 to 63 characters"},
        {"C\t\t" + std::string(64, 'n') + "\t/A\tnone\t0\t\n", "the name must have"},
        {"C\t\tName\t/A\tnone\t0\t" + std::string(256, 'd') + "\n", "description is longer"},
        {std::string(64, 'c') + "\t\tName\t/A\tnone\t0\t\n", "heading \"ccc"},
        {good + "D\t\tName\t/B\tnone\t0\t\nC\t\tName\t/C\tnone\t0\t\n",
         "line 3: the category \"C\" appears again"},
        {"C\tS\tName\t/A\tnone\t0\t\nC\tT\tName\t/B\tnone\t0\t\nC\tS\tName\t/C\tnone\t0\t\n",
         "the subcategory \"S\" appears again"},
    };
    for (const auto& [text, error] : cases) {
        const CatalogueSource source = FromText(text);
        EXPECT_NE(source.error.find(error), std::string::npos) << text << "\n-> " << source.error;
        // A refused source keeps no partial records, so the error alone decides whether anything
        // was read.
        EXPECT_TRUE(source.records.empty());
    }
    std::string tooMany;
    // Every line has its own switch, so only the entry limit can be broken. The error names the
    // line at which the limit is passed.
    for (size_t i = 0; i < kOptionRowsMax; ++i)
        tooMany += "C\t\tName\t/S" + std::to_string(i) + "\tnone\t0\t\n";
    EXPECT_EQ(FromText(tooMany).error, "line 500: more than 500 entries");
}

// The catalogue we ship: it builds, every switch fits, and the built file
// reads back into the same records and writes again byte for byte.
TEST(CatalogueSource, ShippedCatalogueRoundTrips) {
    // The path comes from the VELMORA_SOURCE_DIR macro, joined to the literal by string-literal
    // concatenation.
    std::ifstream in(VELMORA_SOURCE_DIR "/data/option_catalogue.tsv");
    ASSERT_TRUE(in);
    const CatalogueSource source = ReadCatalogueSource(in);
    ASSERT_EQ(source.error, "");

    std::string built;
    // Builds the binary catalogue in memory record by record, just as the fixture's Catalogue()
    // does.
    for (const CatalogueRecord& record : source.records) built += EncodeCatalogueRecord(record);
    std::istringstream catalogue(built);
    CatalogueReader reader(catalogue);
    std::vector<CatalogueRecord> readBack;
    CatalogueRecord record;
    while (reader.Next(record) == CatalogueReader::kRecord) readBack.push_back(record);
    // An empty problem after the loop tells a clean end of input apart from a read that stopped at
    // a bad record.
    EXPECT_EQ(reader.problem(), "");
    EXPECT_EQ(readBack, source.records);
    std::string rewritten;
    for (const CatalogueRecord& again : readBack) rewritten += EncodeCatalogueRecord(again);
    // Encoding the records that were read back must give the same bytes again, so reading loses
    // nothing and encoding always gives the same output.
    EXPECT_EQ(rewritten, built);

    // The build's vlod.dat is that same catalogue.
    std::ifstream shipped(VELMORA_PROGRAM_DIR "/vlod.dat", std::ios::binary);
    ASSERT_TRUE(shipped) << "vlod.dat is built with the program";
    // The file is opened in binary mode, so no newline translation can change the byte comparison.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shipped), {}), built);

    // Every switch the console acts on is there, and the free-text row.
    OptionTable table;
    // The reader loop left the stream at end of input. clear resets eofbit before seekg, so the
    // same bytes can be read a second time into the table.
    catalogue.clear();
    catalogue.seekg(0);
    const CatalogueLoad load = table.Read(catalogue);
    EXPECT_EQ(load.problem, "");
    for (const char* known : {"/HPW", "/DPW", "/DEBUG", "/D203", "/D186", "/D154", "/LTEXT",
                              "/NOXMLREPORT", "/NOINVENTORY", "/CONCURRENT", "/MAXSTALL", "/LAP",
                              "/LD", "/SSL", "/D217", "Not Applicable", "/DUMPALLNOTESDATA"})
        EXPECT_NE(table.FindSwitch(known), nullptr) << known;

    // The options that do nothing here stand last, together, marked as such;
    // every other option has a name of its own that says what it does rather
    // than a group's name with the switch behind it; no description merely
    // repeats its option's name; and no name or description speaks of the
    // code's own names.
    bool withoutEffect = false;
    std::set<std::string> names;
    for (const OptionRow& row : table.rows()) {
        // Once a row without effect has been seen, any later row with a switch of its own fails,
        // which keeps those rows together at the end. Rows with an empty switch and the free-text
        // row skip the order, naming and uniqueness checks.
        if (IsWithoutEffect(row.desc)) {
            withoutEffect = true;
        } else if (!row.switch_.empty() && row.switch_ != "Not Applicable") {
            EXPECT_FALSE(withoutEffect) << row.switch_ << " stands among the options without effect";
            EXPECT_EQ(row.name.find("(" + row.switch_ + ")"), std::string::npos) << row.switch_ << ": " << row.name;
            EXPECT_TRUE(names.insert(row.name).second) << row.switch_ << ": another option is named " << row.name;
        }
        std::string told = row.desc;
        // A trailing period is dropped first, so a description "Debug." still counts as repeating
        // the name "Debug". The comparison ignores case.
        if (!told.empty() && told.back() == '.') told.pop_back();
        EXPECT_NE(strcasecmp(told.c_str(), row.name.c_str()), 0) << row.switch_ << ": the description repeats the name";
        // Rejects identifier-like text: com_ followed by a capital letter, a word shaped like
        // gSomeName, or the phrase "Codec option".
        for (const std::string* text : {&row.name, &row.desc})
            EXPECT_FALSE(std::regex_search(*text, std::regex("com_[A-Z]|\\bg[A-Z][a-z]+[A-Z]|Codec option")))
                << row.switch_ << ": " << *text;
    }
    // Requires at least one row without effect, so the ordering check above cannot pass merely
    // because no such row exists.
    EXPECT_TRUE(withoutEffect);
}

}  // namespace
