/*
 * Tests the migration configuration file and its helpers: folder-name escaping, legacy page-code
 * lookup, and reading, checking and writing the file text. Each test gets a small option catalogue
 * and its own temporary directory. Each read goes through Target(), which hands the reader the
 * fixture's Configuration, OptionTable and ConsoleSettings to fill, and a check that accepts every
 * system code but "NOSUCHSYSTEM". Several tests write a model, read the text back and compare. The
 * writer and the reader must therefore agree on section order, CRLF line ends, TAB-separated cells
 * and how folder names are escaped.
 */
#include "catalogue_fixture.h"
#include "configuration_file.h"
#include "file_replace.h"
#include "folder_name.h"
#include "legacy_codes.h"
#include "switch_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Fixtures are read from the source tree, found through a directory macro the build defines. Tests
// whose read may rewrite a file copy it into the temporary directory first (see Copy).
const fs::path kFixtures = fs::path(VELMORA_SOURCE_DIR) / "console/core/tests/fixtures";

// Reads in binary mode so that CRLF line ends and inserted NUL bytes reach the comparison
// unchanged.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// In a file name a single '/' becomes '^', while a doubled "//" stands for one literal slash. For
// example, "Top/A//B/C" becomes "Top^A/B^C".
TEST(FolderName, EscapeAndUnescape) {
    const std::pair<const char*, const char*> cases[] = {
        {"Inbox/Projects", "Inbox^Projects"},
        {"A//B", "A/B"},
        {"Top/A//B/C", "Top^A/B^C"},
        {"Plain", "Plain"},
        {"", ""},
    };
    // Both directions are checked on each pair, including the empty name, so escape and unescape
    // must undo each other on these inputs.
    for (const auto& [shown, file] : cases) {
        EXPECT_EQ(EscapeFolderName(shown), file) << shown;
        EXPECT_EQ(UnescapeFolderName(file), shown) << file;
    }
}

// The first argument picks a page's code table and the second is an index given as decimal text.
// On page 0, indexes 7 and 16 name systems while "0" and "17" give "UNSELECTED"; on page 7, "7"
// gives "UNSELECTED".
TEST(LegacyCodes, IndexesSelectFromThePageTable) {
    EXPECT_EQ(LegacyCodeLookup(0, "7"), "GROUPWISE");
    EXPECT_EQ(LegacyCodeLookup(0, "16"), "EINATIVE");
    EXPECT_EQ(LegacyCodeLookup(0, "0"), "UNSELECTED");
    EXPECT_EQ(LegacyCodeLookup(0, "17"), "UNSELECTED");
    EXPECT_EQ(LegacyCodeLookup(1, "9"), "HTML");
    EXPECT_EQ(LegacyCodeLookup(2, "14"), "OST");
    EXPECT_EQ(LegacyCodeLookup(7, "6"), "VCS");
    EXPECT_EQ(LegacyCodeLookup(7, "7"), "UNSELECTED");
}

// Every test starts from a fresh catalogue and an empty model. Its directory name joins the
// process id and the test name, so tests and concurrent runs never share files.
class ConfigurationFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Options given without a kind take no value. "Not Applicable" is the free-text row: it
        // keeps switch lines the catalogue lacks, as ReadsEverySection and
        // TypedSwitchesReadBackAsTyped show.
        std::istringstream in(Catalogue({Category("Console"), Option("/CONCURRENT", kParmNumber),
                                         Option("/HPW"), Option("/LD", kParmFolder),
                                         Option("/GN", kParmText), Option("/LAP"), Option("/D49", kParmNumber),
                                         Option("Not Applicable", kParmText)}));
        options.Read(in);
        dir = fs::temp_directory_path() /
              ("velmora-config-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes anything left by an earlier aborted run that had the same pid and
        // test name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The reader fills the three fixture members. Only the code "NOSUCHSYSTEM" is refused, which
    // gives the single problem expected from full.vld.
    ConfigurationTarget Target() {
        return {configuration, options, settings, [](size_t, std::string_view code) {
                    return code != "NOSUCHSYSTEM";
                }};
    }
    // Read opens a path and may convert an older file in place. ReadText reads from memory
    // instead, so a test can alter fixture text without touching disk.
    ConfigurationReading Read(const fs::path& path) { return ReadConfiguration(path, Target()); }
    ConfigurationReading ReadText(const std::string& text) {
        std::istringstream in(text);
        ConfigurationReading reading;
        ReadConfigurationText(in, true, Target(), reading);
        return reading;
    }
    // Gives each enabled row as "switch=value" in catalogue order; an option that takes no value
    // shows as "/HPW=".
    std::vector<std::string> EnabledLines() const {
        std::vector<std::string> lines;
        for (const OptionRow* row : options.EnabledRows())
            lines.push_back(row->switch_ + "=" + row->parmval);
        return lines;
    }
    // Gives the copy's path. Reads that rewrite a file in place then change only the temporary
    // copy.
    fs::path Copy(const char* fixture) {
        fs::copy_file(kFixtures / fixture, dir / fixture);
        return dir / fixture;
    }

    Configuration configuration;
    OptionTable options;
    ConsoleSettings settings;
    fs::path dir;
};

// full.vld fills every section. Its unknown calendar tag is the one problem, and it raises no
// warnings.
TEST_F(ConfigurationFile, ReadsEverySection) {
    const ConfigurationReading reading = Read(kFixtures / "full.vld");
    ASSERT_EQ(reading.result, ConfigurationReading::kRead);
    EXPECT_EQ(reading.path, kFixtures / "full.vld");
    EXPECT_FALSE(reading.convertedDelimiter);
    // The calendar page is enabled: its unknown tag is a problem.
    EXPECT_EQ(reading.problems,
              std::vector<std::string>{"The calendar source names the system tag \"NOSUCHSYSTEM\", which no "
                                       "system has; vlrun --help lists the systems this installation serves."});
    EXPECT_EQ(reading.warnings, std::vector<std::string>{});

    Configuration expected;
    expected.enable = {true, false, true, true};
    expected.pages[0] = {"OUTLOOK", "/home/jdoe/mail.pst", "jdoe", "s3cret pass", "$var2", true};
    expected.pages[2] = {"GROUPWISE", "ab database", "ab user", "ab password", "ab misc", false};
    expected.pages[3] = {"UNSELECTED", "a", "b", "c", "d", true};
    // Pages are compared field by field as a whole. A page whose code the table lacks still keeps
    // its other four texts.
    expected.pages[4] = {"UNSELECTED", "x", "y", "z", "w", false};  // not in the code table
    expected.pages[5] = {"NOTES", "names.nsf", "", "", "", false};
    expected.convertLists[0] = {{"Inbox/Projects", true}, {"A//B", false}, {"Sent Items", true}};
    expected.convertLists[1] = {{"Contacts", true}};
    expected.convertLists[3] = {{"Tasks/Old", false}};
    expected.exclude = {"Deleted Items", "Junk E-mail"};
    expected.folderMap = {{"Inbox", "Archive^Inbox"}, {"Only New", ""}};
    expected.translation = {{"old@example.com", "new@example.com"}};
    expected.batch.resize(2);
    // Batch cells are positional, so the eighth cell is set while the six before it stay empty.
    expected.batch[0].vars = {"alice", "pw1", "", "", "", "", "", "/srv/alice"};
    expected.batch[0].migrated = true;
    expected.batch[1].vars = {"bob", "pw2"};
    expected.schedule = {45000.5, -1, 45001.25, 45001.75};
    EXPECT_EQ(configuration, expected);

    // Of two lines whose switch the catalogue lacks, the free-text row keeps
    // the second.
    EXPECT_EQ(EnabledLines(),
              (std::vector<std::string>{"/CONCURRENT=4", "/HPW=", "/LD=/var/log/velmora",
                                        "/GN=Old Mail", "Not Applicable=/ALSONOTINCATALOGUE b"}));
    // Settings are also derived from the switch lines: /CONCURRENT=4 sets the concurrency, and the
    // log directory gains a trailing '/'.
    EXPECT_EQ(settings.concurrency, 4);
    EXPECT_EQ(settings.passwordMask, '*');
    EXPECT_EQ(settings.logDirectory, "/var/log/velmora/");
}

// The second read overwrites the model, so the first result is kept in a copy. The text with the
// three leading mark bytes must give exactly the model of the plain text.
TEST_F(ConfigurationFile, ByteOrderMarkIsSkipped) {
    const ConfigurationReading withMark =
        ReadText("\xEF\xBB\xBF" + Contents(kFixtures / "full.vld"));
    ASSERT_EQ(withMark.result, ConfigurationReading::kRead);
    const Configuration first = configuration;
    ReadText(Contents(kFixtures / "full.vld"));
    EXPECT_EQ(configuration, first);
}

// Notes before [Migrating] (as the examples carry) are passed over; a '#'
// line further on is an ordinary line of its section.
TEST_F(ConfigurationFile, NotesBeforeTheFirstSectionArePassedOver) {
    const std::string text = Contents(kFixtures / "full.vld");
    const ConfigurationReading read = ReadText(text);
    const Configuration plain = configuration;
    // One of the notes mentions "[Migrating]". Only a real header line may start the first
    // section, not a '#' line.
    const ConfigurationReading noted = ReadText("# A note.\n\n#\n# [Migrating] in a note\n" + text);
    ASSERT_EQ(noted.result, ConfigurationReading::kRead);
    EXPECT_EQ(noted.problems, read.problems);
    EXPECT_EQ(noted.warnings, std::vector<std::string>{});
    EXPECT_EQ(configuration, plain);

    std::string exclude = text;
    // Puts "#Old" right after the [FolderExclude] header. Past the first section it is an ordinary
    // exclude entry, not a note.
    exclude.insert(exclude.find('\n', exclude.find("[FolderExclude]")) + 1, "#Old\n");
    ReadText("# note\n" + exclude);
    EXPECT_EQ(configuration.exclude.front(), "#Old");

    // Text with notes and no section at all counts as not a configuration, not as an empty one.
    EXPECT_EQ(ReadText("# only notes\n").result, ConfigurationReading::kNotConfiguration);
}

TEST_F(ConfigurationFile, WrittenAndReadBackGivesTheSameModel) {
    ASSERT_EQ(Read(kFixtures / "full.vld").result, ConfigurationReading::kRead);
    configuration.folderMap = {{"Inbox", "Archive^Inbox"}, {"", "New Only"}};
    configuration.batch.push_back({});
    configuration.batch.back().migrated = true;  // no cells: dropped
    // /LAP takes no value, so it is enabled with an empty one and must come back enabled.
    ASSERT_EQ(options.SetOption(options.IndexOf(*options.FindSwitch("/LAP")), true, ""), "");
    const Configuration written = configuration;
    const std::vector<std::string> enabled = EnabledLines();

    std::ostringstream out;
    // The writer is used only after the check returns an empty message, that is, after every text
    // has been found storable.
    ASSERT_EQ(CheckConfigurationText(configuration, options), "");
    WriteConfigurationText(out, configuration, options, "");
    const std::string text = out.str();
    // The first '\n' must directly follow the first '\r', so lines end in CRLF.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    // File lines for folders start with '*' when checked and ' ' when not, followed by the escaped
    // name.
    EXPECT_NE(text.find("\r\n*Inbox^Projects\r\n A/B\r\n"), std::string::npos);
    // Schedule values are written with five decimals, e.g. 45000.5 becomes "45000.50000", and -1
    // becomes "-1.00000".
    EXPECT_NE(text.find("\r\n45000.50000,-1.00000,45001.25000,45001.75000\r\n"), std::string::npos);

    // Both models are emptied before reading back, so what matches must come from the written
    // text.
    configuration = Configuration();
    options.ClearAll();
    ASSERT_EQ(ReadText(text).result, ConfigurationReading::kRead);
    Configuration expected = written;
    expected.folderMap[1] = {"New Only", ""};  // an empty first cell moves the second
    expected.batch.pop_back();
    EXPECT_EQ(configuration, expected);
    EXPECT_EQ(EnabledLines(), enabled);
}

TEST_F(ConfigurationFile, FreeTextFolderListIsWrittenAsCheckedItems) {
    // With the free-text list in use, its entries replace convertLists[0]: each is written checked
    // and as given, with no further escaping. Reading back gives an ordinary list with "Inbox^Sub"
    // unescaped to "Inbox/Sub" and the free-text flag off.
    configuration.folderTextInUse = true;
    configuration.folderText = {"Inbox^Sub", "Sent"};
    configuration.convertLists[0] = {{"Ignored", true}};
    std::ostringstream out;
    WriteConfigurationText(out, configuration, options, "");
    EXPECT_NE(out.str().find("[FolderConvert]\r\n*Inbox^Sub\r\n*Sent\r\n[ContactConvert]"),
              std::string::npos);
    ReadText(out.str());
    EXPECT_FALSE(configuration.folderTextInUse);
    EXPECT_EQ(configuration.convertLists[0],
              (std::vector<FolderItem>{{"Inbox/Sub", true}, {"Sent", true}}));
}

TEST_F(ConfigurationFile, ExtraArgumentsTravelOnTheirOwnLine) {
    std::ostringstream out;
    // The extra-argument string gets its own [SwitchData] line. Read back, it returns as
    // extraArguments and enables no catalogue row.
    WriteConfigurationText(out, configuration, options, "^/S^/srv/work");
    EXPECT_NE(out.str().find("[SwitchData]\r\n^/S^/srv/work\r\n[ScheduleData]"),
              std::string::npos);
    const ConfigurationReading reading = ReadText(out.str());
    EXPECT_EQ(reading.extraArguments, "^/S^/srv/work");
    EXPECT_TRUE(options.EnabledRows().empty());
}

// The extra switches typed reach every re-read as typed, also when they
// begin with a catalogued switch; files written before keep reading so.
TEST_F(ConfigurationFile, TypedSwitchesReadBackAsTyped) {
    // The typed text begins with switches the catalogue holds. It is written after the free-text
    // row's name, so a read keeps it whole rather than enabling /GN and /D49.
    const std::string typed = "/GN Archive /D49 1";
    ASSERT_EQ(options.SetOption(options.IndexOf(*options.FreeTextRow()), true, typed), "");
    std::ostringstream out;
    WriteConfigurationText(out, configuration, options, "");
    EXPECT_NE(out.str().find("[SwitchData]\r\nNot Applicable /GN Archive /D49 1\r\n"), std::string::npos);

    // Builds the earlier form of the file: the typed text alone on the [SwitchData] line, spliced
    // between the written text's other sections.
    const std::string older = "[SwitchData]\r\n" + typed + "\r\n";
    const std::string written = out.str();
    for (const std::string& text : {written, written.substr(0, written.find("[SwitchData]")) + older +
                                                 written.substr(written.find("[ScheduleData]"))}) {
        ReadText(text);
        EXPECT_EQ(EnabledLines(), std::vector<std::string>{"Not Applicable=" + typed}) << text;
        std::string tokens;
        // Splits the free-text value at blanks and ends every token with '^'. For example, "/GN
        // Archive /D49 1" gives "/GN^Archive^/D49^1^".
        AppendExtraSwitches(options.FreeTextRow()->parmval, options, tokens);
        EXPECT_EQ(tokens, "/GN^Archive^/D49^1^");
    }
    // A catalogued switch whose value only looks like a path stays itself.
    ReadText(written.substr(0, written.find("[SwitchData]")) + "[SwitchData]\r\n/GN /Archive\r\n" +
             written.substr(written.find("[ScheduleData]")));
    // Although the value starts with '/', /GN is enabled with the value "/Archive" and nothing
    // goes to the free-text row.
    EXPECT_EQ(EnabledLines(), std::vector<std::string>{"/GN=/Archive"});
}

TEST_F(ConfigurationFile, SwitchValuesThatWouldInjectSwitchesAreRefused) {
    std::string text = Contents(kFixtures / "full.vld");
    // Replaces the twelve characters "/GN Old Mail". In the joined tokens '^' separates switches,
    // so this value would add /DELETEMSG. The read names it and leaves /GN off.
    text.replace(text.find("/GN Old Mail"), 12, "/GN Old^/DELETEMSG");
    const ConfigurationReading reading = ReadText(text);
    ASSERT_EQ(reading.problems.size(), 2u);  // and the fixture's unknown calendar tag
    EXPECT_NE(reading.problems[1].find("contains '^'"), std::string::npos);
    EXPECT_FALSE(options.FindSwitch("/GN")->enabled);
}

TEST_F(ConfigurationFile, TextsThatWouldShiftLinesAreNotWritten) {
    // A line break inside a text would shift every later line of the file. The check quotes the
    // first such text.
    configuration.pages[1].misc = "two\nlines";
    EXPECT_NE(CheckConfigurationText(configuration, options).find("\"two\nlines\""),
              std::string::npos);
    configuration.pages[1].misc.clear();
    configuration.pages[1].password = "pass\r";
    // A password holding a carriage return is named only as "*****", never by its value.
    EXPECT_NE(CheckConfigurationText(configuration, options).find("\"*****\""), std::string::npos);
    configuration.pages[1].password.clear();
    // A batch value may be a password: its row and variable are named, never the value.
    configuration.batch = {{{"ann"}}, {{"bob", "secret\tpw"}}};
    EXPECT_EQ(CheckConfigurationText(configuration, options),
              "The value of $VAR2 in batch row 2 holds a line break or TAB, which the configuration file cannot "
              "store.");
}

// A job learns its batch row by number: its copy keeps an empty row in its
// place, where a saved file leaves it out (and drops a mark on it).
TEST_F(ConfigurationFile, AJobCopyKeepsBatchRowsAtTheirNumbers) {
    // The rows are: filled, empty, marked with no cells, filled, filled, empty, empty. A saved
    // file keeps only the three filled rows.
    BatchRow marked;
    marked.migrated = true;
    configuration.batch = {{{"alice"}}, {}, marked, {{"dave", "p4"}}, {{"eve"}}, {}, {}};
    const auto batchSection = [&](bool jobCopy) {
        std::ostringstream out;
        WriteConfigurationText(out, configuration, options, "", jobCopy);
        const std::string text = out.str();
        // 13 is the length of "[BatchData]\r\n". The section ends where [SwitchData] begins.
        const size_t start = text.find("[BatchData]\r\n") + 13;
        return text.substr(start, text.find("[SwitchData]") - start);
    };
    // An empty row is written as nine TABs, that is ten empty cells, then CRLF.
    const std::string empty = "\t\t\t\t\t\t\t\t\t\r\n";
    EXPECT_EQ(batchSection(false), "alice\t\t\t\t\t\t\t\t\t\r\ndave\tp4\t\t\t\t\t\t\t\t\r\neve\t\t\t\t\t\t\t\t\t\r\n");
    // In a job copy the two empty rows before "dave" stay, and the marked one loses its mark.
    // Empty rows after the last filled row are not written.
    const std::string copy = batchSection(true);
    EXPECT_EQ(copy, "alice\t\t\t\t\t\t\t\t\t\r\n" + empty + empty +
                        "dave\tp4\t\t\t\t\t\t\t\t\r\neve\t\t\t\t\t\t\t\t\t\r\n");

    std::ostringstream out;
    WriteConfigurationText(out, configuration, options, "", true);
    ReadText(out.str());
    // Five rows come back, so "dave" and "eve" keep their numbers 4 and 5. Row 3 equals a default
    // row, which shows the mark was dropped.
    ASSERT_EQ(configuration.batch.size(), 5u);
    EXPECT_EQ(configuration.batch[3].vars[0], "dave");
    EXPECT_EQ(configuration.batch[4].vars[0], "eve");
    EXPECT_EQ(configuration.batch[2], BatchRow{});
}

TEST_F(ConfigurationFile, EarlyEndKeepsWhatWasNotReached) {
    configuration.pages[0].misc = "kept";
    configuration.pages[1].database = "kept too";
    configuration.exclude = {"emptied"};
    // The text stops inside [EmailFrom]. The read still returns kRead and adds one "cut short"
    // problem. What the text reached is set and unreached page texts keep their values, while the
    // exclude list still ends empty.
    const ConfigurationReading reading =
        ReadText("[Migrating]\r\n0 1 0 0\r\n[EmailFrom]\r\nOUTLOOK\r\nnew db\r\nuser\r\n");
    EXPECT_EQ(reading.result, ConfigurationReading::kRead);
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_NE(reading.problems[0].find("is cut short"), std::string::npos);
    EXPECT_EQ(configuration.enable, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(configuration.pages[0].database, "new db");
    EXPECT_EQ(configuration.pages[0].misc, "kept");
    EXPECT_EQ(configuration.pages[1].database, "kept too");
    EXPECT_TRUE(configuration.exclude.empty());
}

// The sections are read by position; a header other than the one expected
// is named: a warning while its lines land where they belong, a problem when
// they would land in another section.
TEST_F(ConfigurationFile, HeadersThatAreNotTheExpectedOnesAreNamed) {
    const std::string good = Contents(kFixtures / "full.vld");
    // Each case swaps one spot of the good text for a wrong or extra header.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        const char* warning;
        const char* problem;
    } cases[] = {
        {"page header", replaced("[EmailFrom]", "[EmailFrm]"),
         "line 3: \"[EmailFrm]\" stands where [EmailFrom] belongs; its lines are read as [EmailFrom].", ""},
        {"exclude header", replaced("[FolderExclude]", "[FolderExlude]"),
         "line 68: \"[FolderExlude]\" stands where [FolderExclude] belongs", ""},
        {"end of the batch rows", replaced("[SwitchData]", "[SwitchDat]"),
         "line 79: \"[SwitchDat]\" stands where [SwitchData] belongs; it is read as [SwitchData].", ""},
        {"extra section", replaced("[FolderMap]", "[Bogus]\r\nnot a folder\r\n[FolderMap]"), "",
         "line 71: \"[Bogus]\" is not [FolderMap], the header expected after the [FolderExclude] lines; the lines "
         "below it would be read as [FolderExclude] lines. Remove or rename it."},
        {"header with a digit", replaced("[FolderMap]", "[Extra0]\r\n[FolderMap]"), "",
         "line 71: \"[Extra0]\" is not [FolderMap], the header expected after the [FolderExclude] lines"},
        {"header with a blank", replaced("[FolderMap]", "[Folder Map]"),
         "line 71: \"[Folder Map]\" stands where [FolderMap] belongs; it is read as [FolderMap].", ""},
    };
    // Each case resets the model, so the later checks see only what this read produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configuration = Configuration{};
        const ConfigurationReading reading = ReadText(c.text);
        const auto holds = [](const std::vector<std::string>& texts, const std::string& part) {
            return std::any_of(texts.begin(), texts.end(),
                               [&](const std::string& t) { return t.find(part) != std::string::npos; });
        };
        // A case that expects a warning needs one containing that text. A case that expects none
        // requires an empty warning list.
        if (*c.warning) {
            EXPECT_TRUE(holds(reading.warnings, c.warning)) << testing::PrintToString(reading.warnings);
        } else {
            EXPECT_TRUE(reading.warnings.empty()) << testing::PrintToString(reading.warnings);
        }
        if (*c.problem) {
            EXPECT_TRUE(holds(reading.problems, c.problem)) << testing::PrintToString(reading.problems);
        }
        // No bad header may end the read early.
        EXPECT_FALSE(holds(reading.problems, "cut short"));
        // What follows is read where it belongs.
        EXPECT_EQ(configuration.pages[0].code, "OUTLOOK");
        EXPECT_EQ(configuration.folderMap.size(), 2u);
        EXPECT_EQ(configuration.batch.size(), 2u);
        EXPECT_EQ(configuration.schedule.start, 45000.5);
    }
}

// A value read through C strings ends at a NUL byte: a target path would be
// cut short and name another directory. The file is refused, the line named.
TEST_F(ConfigurationFile, ANulByteIsNamedAndRefused) {
    std::string text = Contents(kFixtures / "full.vld");
    text.insert(text.find("/home/jdoe/mail.pst") + 10, std::string(1, '\0'));
    const auto nulNamed = [](const ConfigurationReading& reading) {
        return std::any_of(reading.problems.begin(), reading.problems.end(), [](const std::string& problem) {
            return problem.find("line 5 holds a NUL byte") != std::string::npos;
        });
    };
    EXPECT_TRUE(nulNamed(ReadText(text)));
    // The unchanged fixture must raise no NUL problem, so the message comes from the inserted byte
    // alone.
    EXPECT_FALSE(nulNamed(ReadText(Contents(kFixtures / "full.vld"))));
}

TEST_F(ConfigurationFile, LongLinesAreReadWhole) {
    std::string text = Contents(kFixtures / "full.vld");
    const std::string longPath(3000, 'p');
    // Swaps the 19-character database path for 3000 characters. The next line must still be read
    // as the user id, so long lines are not split.
    text.replace(text.find("/home/jdoe/mail.pst"), 19, longPath);
    ReadText(text);
    EXPECT_EQ(configuration.pages[0].database, longPath);
    EXPECT_EQ(configuration.pages[0].userId, "jdoe");
}

TEST_F(ConfigurationFile, WhatIsNotAConfigurationIsNeitherReadNorChanged) {
    // The text must stay byte-identical to the fixture, and the model must keep what it held.
    const fs::path path = Copy("not-a-configuration.txt");
    configuration.exclude = {"kept"};
    EXPECT_EQ(Read(path).result, ConfigurationReading::kNotConfiguration);
    EXPECT_EQ(Contents(path), Contents(kFixtures / "not-a-configuration.txt"));
    EXPECT_EQ(configuration.exclude, std::vector<std::string>{"kept"});
    // A file that does not exist gives kCannotOpen, which is kept apart from kNotConfiguration.
    EXPECT_EQ(Read(dir / "missing.vld").result, ConfigurationReading::kCannotOpen);
}

TEST_F(ConfigurationFile, OlderFileIsConvertedInItsOwnDirectory) {
    // The older file separates cells with '~'. The read converts it and also turns its contact
    // list from "emptied" into an empty list.
    const fs::path path = Copy("legacy-tilde.vld");
    configuration.convertLists[1] = {{"emptied", true}};
    const ConfigurationReading reading = Read(path);
    ASSERT_EQ(reading.result, ConfigurationReading::kRead);
    EXPECT_TRUE(reading.convertedDelimiter);
    // Without contact lists the next save goes to "default_v12.vld" beside
    // the older file, never over it.
    EXPECT_EQ(reading.path, dir / "default_v12.vld");
    EXPECT_FALSE(fs::exists(dir / "default_v12.vld"));

    EXPECT_EQ(configuration.pages[0].code, "OUTLOOK");
    EXPECT_EQ(configuration.pages[1].code, "HTML");
    // A misc value of a single blank is kept as it stands.
    EXPECT_EQ(configuration.pages[0].misc, " ");
    EXPECT_TRUE(configuration.convertLists[1].empty());
    EXPECT_EQ(configuration.convertLists[0], (std::vector<FolderItem>{{"Inbox", true}}));
    EXPECT_EQ(configuration.exclude, std::vector<std::string>{"Trash"});
    EXPECT_EQ(configuration.folderMap, (std::vector<PairRow>{{"Inbox", "Archive"}}));
    ASSERT_EQ(configuration.batch.size(), 1u);
    EXPECT_EQ(configuration.batch[0].vars[1], "pw");
    EXPECT_TRUE(configuration.batch[0].migrated);

    // The file itself now has TABs, and, holding passwords, is private.
    const std::string converted = Contents(path);
    // After conversion, pair rows use TABs and end in a TAB, and no '~' remains.
    EXPECT_NE(converted.find("\r\nInbox\tArchive\t\r\n"), std::string::npos);
    EXPECT_EQ(converted.find('~'), std::string::npos);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only owner read and write remain on the converted file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Exactly one entry is left in the directory: conversion creates no backup or extra file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ConfigurationFile, NoteVariablesLooksAtEnabledPagesOnly) {
    EXPECT_FALSE(NoteVariables(configuration));
    // enable[1] governs pages[2], so "$Var1" there counts only once that flag is set.
    configuration.pages[2].userId = "$Var1";
    EXPECT_FALSE(NoteVariables(configuration));
    configuration.enable[1] = true;
    EXPECT_TRUE(NoteVariables(configuration));
}

}  // namespace
