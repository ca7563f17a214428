/*
 * Tests the builders that turn an option catalogue and free text into caret-separated switch
 * strings. The fixture reads a small catalogue into an OptionTable. Enable turns rows on through
 * FindSwitch, IndexOf and SetOption, and Extra runs AppendExtraSwitches over free text. Each test
 * then compares the exact text a builder returns. That includes the refusals that leave the text
 * empty when an argument or value holds a caret, which would split it into further tokens.
 */
#include "catalogue_fixture.h"
#include "switch_strings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class SwitchStrings : public ::testing::Test {
protected:
    SwitchStrings() {
        // The "Not Applicable" row holds free text whose switches are split like Extra's input, so
        // setting it to "/GN Archive" later yields "/GN^Archive^".
        std::istringstream in(Catalogue({Category("C"), Option("/A"), Option("/B"),
                                         Option("/LD", 2), Option("/GN", 1), Option("/ssl"),
                                         Option("Not Applicable", 1)}));
        table.Read(in);
    }
    void Enable(std::string_view switchText, std::string_view value = "") {
        const OptionRow* row = table.FindSwitch(switchText);
        // These ASSERTs leave only this helper, not the test, so a failed Enable is reported and
        // the test goes on with the row unset.
        ASSERT_NE(row, nullptr) << switchText;
        // SetOption reports success with an empty string and a problem with its text.
        ASSERT_EQ(table.SetOption(table.IndexOf(*row), true, value), "");
    }
    std::string Extra(std::string_view text) {
        std::string out;
        AppendExtraSwitches(text, table, out);
        return out;
    }

    OptionTable table;
};

TEST_F(SwitchStrings, ExtraSwitchParser) {
    // Each pair is free text and the tokens it yields. In "/LD /home/u/B" the tail "/B" begins a
    // catalogue switch, so the path is cut to "/home/u" and "/B" becomes a switch of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"no switch here", ""},
        {"/A", "/A^"},
        {"/A ", "/A^"},
        {"/A x/B y", "/A^x^/B^y^"},
        {"/A x  /B", "/A^x^/B^"},
        {"/A   /B", "/A^/B^"},  // a value of blanks only
        {"/A /B", "/A^/B^"},
        {"/A/B", "/A/B^/B^"},
        {"lead /A x", "/A^x^"},
        {"/GN Old Mail /A", "/GN^Old Mail^/A^"},
        {"/GN  x", "/GN^ x^"},  // the value starts after the first blank
        // A slash starts a switch only where a known switch begins, so paths
        // stay whole values.
        {"/LD /home/u/logs", "/LD^/home/u/logs^"},
        {"/LD /home/u/Mail files/ /B", "/LD^/home/u/Mail files/^/B^"},
        {"/LD /home/u/B", "/LD^/home/u^/B^"},
        // Switches the catalogue does not list: a word of one slash starts
        // a switch, one with a further slash (a path) is a value.
        {"/X 5 /Y 6", "/X^5^/Y^6^"},
        {"/ZZZ1 a /ZZZ2 b", "/ZZZ1^a^/ZZZ2^b^"},
        {"/X 5 /A 6", "/X^5^/A^6^"},
        {"/X /srv/mail/a /Y", "/X^/srv/mail/a^/Y^"},
        {"/X a/b", "/X^a/b^"},
    };
    // The input is quoted in the message so a failing case names itself.
    for (const auto& [text, tokens] : cases) EXPECT_EQ(Extra(text), tokens) << '"' << text << '"';
}

TEST_F(SwitchStrings, CommandLinePrefix) {
    // With no arguments the prefix is still the single lead token "/VLGUI^".
    EXPECT_EQ(BuildCommandLinePrefix({}).text, "/VLGUI^");
    const std::vector<std::string> args = {"/S", "/srv/work", "/CONCURRENT", "4"};
    EXPECT_EQ(BuildCommandLinePrefix(args).text, "/VLGUI^/S^/srv/work^/CONCURRENT^4^");
    // The caret inside the path would start a new token and smuggle in "/DELETEMSG", so the whole
    // prefix is refused rather than just that argument.
    const std::vector<std::string> injecting = {"/S", "/tmp/a^/DELETEMSG"};
    const SwitchString refused = BuildCommandLinePrefix(injecting);
    EXPECT_EQ(refused.text, "");
    EXPECT_NE(refused.refused.find("\"/tmp/a^/DELETEMSG\" of the command-line argument"),
              std::string::npos);
}

TEST_F(SwitchStrings, LogonTestString) {
    // With no option enabled, the prefix passes through unchanged.
    EXPECT_EQ(BuildLogonTestString("/VLGUI^", table).text, "/VLGUI^");
    Enable("/B");
    Enable("/A", "");  // an empty value gives only the switch token
    Enable("/LD", "/var/log/velmora/");
    Enable("Not Applicable", "/GN Archive");
    const SwitchString built = BuildLogonTestString("/VLGUI^/S^/w^", table);
    EXPECT_TRUE(built.ok());
    // The enabled rows come out in catalogue order, /A before /B, although /B was enabled first.
    // The free-text switches follow last.
    EXPECT_EQ(built.text, "/VLGUI^/S^/w^/A^/B^/LD^/var/log/velmora/^/GN^Archive^");
    // No SSL row is enabled here, so the flag stays off.
    EXPECT_FALSE(built.ssl);
}

TEST_F(SwitchStrings, StartString) {
    Enable("/A");
    Enable("Not Applicable", "/GN x");
    const std::vector<std::string> args = {"/D", "/tmp/"};
    // Catalogue switches come first, then the arguments, then "/VLGUI^". Passing true appends
    // "/LAP^" after it.
    EXPECT_EQ(BuildStartString(table, args, false).text, "/A^/GN^x^/D^/tmp/^/VLGUI^");
    EXPECT_EQ(BuildStartString(table, {}, true).text, "/A^/GN^x^/VLGUI^/LAP^");
}

TEST_F(SwitchStrings, FolderListStringSubstitutesValuesAndNotesSsl) {
    Enable("/GN", "%USER%");
    Enable("/ssl");
    // The substitution is applied to each value before it is placed, as "%USER%" becoming "jdoe"
    // shows.
    const ValueSubstitution substitute = [](std::string_view value) {
        return value == "%USER%" ? std::string("jdoe") : std::string(value);
    };
    const SwitchString built = BuildFolderListString("/VLGUI^", table, substitute);
    EXPECT_EQ(built.text, "/VLGUI^/GN^jdoe^/ssl^");
    // The flag is set because the /ssl row is enabled.
    EXPECT_TRUE(built.ssl);

    // A caret that arrives through a batch variable is refused as well.
    const ValueSubstitution injects = [](std::string_view) { return std::string("x^/DELETEMSG"); };
    const SwitchString refused = BuildFolderListString("/VLGUI^", table, injects);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.text, "");
    // The caret check runs after substitution, and the refusal names the switch whose value
    // carried it.
    EXPECT_NE(refused.refused.find("of /GN contains '^'"), std::string::npos);
}

TEST_F(SwitchStrings, DisabledFreeTextRowAddsNothing) {
    const OptionRow* row = table.FreeTextRow();
    // A disabled free-text row adds nothing even when its text holds a known switch.
    ASSERT_EQ(table.SetOption(table.IndexOf(*row), false, "/A"), "");
    EXPECT_EQ(BuildFolderListString("/VLGUI^", table, [](std::string_view v) {
                  return std::string(v);
              }).text,
              "/VLGUI^");
}

}  // namespace
