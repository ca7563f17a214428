/*
 * Tests the listing of enabled options, its masking of secret values, and its export to a file.
 * The fixture reads a small catalogue into an OptionTable and enables rows through FindSwitch,
 * IndexOf and SetOption. The tests compare the lines: a heading line, category or subcategory
 * headings, three-space indented rows, and hidden values. The export fixture makes a private
 * directory with mkdtemp for each test; the export tests check that the file is replaced whole in
 * UTF-8 and that a target which cannot be replaced is kept.
 */
#include "catalogue_fixture.h"
#include "enabled_options.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using Lines = std::vector<std::string>;

// A category holding two subcategories, the second one with a secret switch,
// and a category with the free-text row.
class EnabledOptions : public ::testing::Test {
protected:
    void SetUp() override {
        std::istringstream in(Catalogue({
            Category("Console"), Option("/HPW", 0, "Hide passwords"),
            Subcategory("Logs"), Option("/LD", 2, "Log directory"), Option("/DEBUG", 0, "Debug"),
            EndOfSubcategory(),
            Subcategory("Accounts"), Option("/LOGON", 1, "Job account"), EndOfSubcategory(),
            Category("Other"), Option("Not Applicable", 1, "Additional switches"),
        }));
        // If the catalogue does not open, SetUp fails and no test body runs on an empty table.
        ASSERT_TRUE(table.Read(in).opened);
    }
    void Enable(std::string_view switchText, std::string_view value = {}) {
        const OptionRow* row = table.FindSwitch(switchText);
        ASSERT_NE(row, nullptr) << switchText;
        // SetOption answers an empty string when the row was set; any other text fails the test.
        ASSERT_EQ(table.SetOption(table.IndexOf(*row), true, value), "");
    }

    OptionTable table;
};

TEST_F(EnabledOptions, NoEnabledOptionGivesTheHeadingLineAlone) {
    EXPECT_EQ(EnabledOptionsLines(table), Lines{"The following options are enabled:"});
}

// A heading shows only for the enabled rows right below it: the category
// "Console" is followed by its own row /HPW, but a category whose next row is
// a subcategory stays out even when that subcategory shows.
TEST_F(EnabledOptions, HeadingsShowOnlyAboveEnabledRowsUpToTheNextHeading) {
    // Only rows of the subcategory Logs are enabled, so the "Console" heading stays out even
    // though Logs sits under it.
    Enable("/DEBUG");
    Enable("/LD", "/var/log/velmora/");
    EXPECT_EQ(EnabledOptionsLines(table),
              (Lines{"The following options are enabled:", "", "Logs:", "",
                     "   Log directory (/LD /var/log/velmora/)", "   Debug (/DEBUG)"}));

    // With /HPW on, "Console:" shows above its own row, followed by the Logs block.
    Enable("/HPW");
    EXPECT_EQ(EnabledOptionsLines(table),
              (Lines{"The following options are enabled:", "", "Console:", "",
                     "   Hide passwords (/HPW)", "", "Logs:", "",
                     "   Log directory (/LD /var/log/velmora/)", "   Debug (/DEBUG)"}));
}

TEST_F(EnabledOptions, FreeTextRowShowsAnEmptySwitchBeforeItsText) {
    // The free-text row has no switch of its own, so the line shows an empty switch, a space, then
    // the value.
    Enable("Not Applicable", "/ZZZ2 7 /GN Archive");
    EXPECT_EQ(EnabledOptionsLines(table).back(),
              "   Additional switches ( /ZZZ2 7 /GN Archive)");
}

TEST_F(EnabledOptions, SecretValuesAreHidden) {
    struct Case {
        const char* switchText;
        const char* value;
        const char* line;
    };
    // A /LOGON value is masked, and an empty value prints no mask. In free text, the values after
    // /SMIME and /PROXY are masked in either case of letters, while /GN's value stays.
    const Case cases[] = {
        {"/LOGON", "corp:jdoe:s3cret", "   Job account (/LOGON *****)"},
        {"/LOGON", "", "   Job account (/LOGON)"},
        {"Not Applicable", "/GN Archive /SMIME cert.p12|s3cret /PROXY host:8080",
         "   Additional switches ( /GN Archive /SMIME ***** /PROXY *****)"},
        {"Not Applicable", "/proxy p:s3cret", "   Additional switches ( /proxy *****)"},
    };
    for (const Case& c : cases) {
        // Clearing first leaves one enabled row, so back() is that row's line.
        table.ClearAll();
        Enable(c.switchText, c.value);
        EXPECT_EQ(EnabledOptionsLines(table).back(), c.line) << c.value;
    }
}

TEST(EnabledOptionsMask, SwitchTokensHideTheValueAfterASecretSwitch) {
    // Tokens are separated by '^'; the token after /LOGON and after /AUTHAMZI becomes *****, and
    // /HPW's empty value stays empty.
    EXPECT_EQ(MaskedSwitchTokens("/LOGON^a:b:pw^/AUTHAMZI^key^/HPW^"),
              "/LOGON^*****^/AUTHAMZI^*****^/HPW^");
    EXPECT_EQ(MaskedSwitchTokens(""), "");
}

class EnabledOptionsExport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place and returns null on failure.
        char dirTemplate[] = "/tmp/velmora-options-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        path = dir + "/Migration Options.txt";
    }
    void TearDown() override {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    std::string Content() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir, path;
};

TEST_F(EnabledOptionsExport, ReplacesTheFileLineByLineInUtf8) {
    // An older file longer than the new text shows that the export replaces it rather than writing
    // over its start.
    std::ofstream(path) << "an older and much longer export\n\n\n";
    ASSERT_EQ(ExportEnabledOptions(path, {"The following options are enabled:", "",
                                          "   Dossier (/GN Caf\xC3\xA9)"}),
              "");
    EXPECT_EQ(Content(), "The following options are enabled:\n\n   Dossier (/GN Caf\xC3\xA9)\n");
}

// A target the new file cannot replace (here a directory) is left as it was,
// and the failure names it.
TEST_F(EnabledOptionsExport, FailureIsReportedAndKeepsTheTarget) {
    // A directory in the file's place cannot be replaced; it must still be a directory afterwards.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    const std::string problem = ExportEnabledOptions(path, {"new"});
    // The problem text must begin with "cannot replace <path>: ".
    EXPECT_EQ(problem.rfind("cannot replace " + path + ": ", 0), 0u) << problem;
    struct stat target {};
    ASSERT_EQ(stat(path.c_str(), &target), 0);
    EXPECT_TRUE(S_ISDIR(target.st_mode));
    EXPECT_EQ(rmdir(path.c_str()), 0);
}

}  // namespace
