// The Custom Options window's logic over small catalogues: description
// lines, editing a row, the checks of "&OK", the help topic and the search.
#include "catalogue_fixture.h"
#include "custom_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Returns the table by value after checking that the catalogue bytes were read.
OptionTable LoadTable(const std::string& bytes) {
    std::istringstream in(bytes);
    OptionTable table;
    EXPECT_TRUE(table.Read(in).opened);
    return table;
}

// A description splits at its first two backslashes into three lines, and missing lines are empty.
// Two backslashes alone give three empty lines.
TEST(CustomOptions, DescriptionSplitsAtItsFirstTwoBackslashes) {
    using Lines = std::array<std::string, 3>;
    const struct {
        const char* desc;
        Lines lines;
    } cases[] = {
        {"", {"", "", ""}},
        {"One line", {"One line", "", ""}},
        {"First\\Second", {"First", "Second", ""}},
        {"First\\Second\\Third", {"First", "Second", "Third"}},
        // The third line keeps the third backslash and what follows it.
        {"First\\Second\\Third\\Fourth", {"First", "Second", "Third\\Fourth"}},
        {"\\\\", {"", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(DescriptionLines(c.desc), c.lines) << c.desc;
}

// Row 0 is the Console heading, then /HPW with no value, /CONCURRENT with a number and /LD with a
// folder at rows 1 to 3. Tests address rows by these indices.
class CustomOptionsTable : public testing::Test {
protected:
    void SetUp() override {
        table_ = LoadTable(Catalogue({Category("Console"), Option("/HPW", 0, "Hide passwords"),
                                 Option("/CONCURRENT", 4, "Concurrent jobs", "Number of jobs\\at once"),
                                 Option("/LD", 2, "Log folder")}));
    }
    const OptionRow& Row(size_t i) const { return table_.rows()[i]; }

    OptionTable table_;
};

// Typing a non-empty value enables the row, while typing an empty one leaves the enabled state
// alone. Unticking clears the value, and ticking keeps whatever value the row holds.
TEST_F(CustomOptionsTable, TypingAndTickingChangeTheRow) {
    enum Action { kType, kTick, kUntick };
    const struct {
        const char* what;
        Action action;
        size_t row;
        const char* text;
        bool enabled;
        const char* parmval;
    } steps[] = {
        {"a value typed for a disabled option enables it", kType, 2, "4", true, "4"},
        {"emptying the value leaves the row enabled", kType, 2, "", true, ""},
        {"typed again", kType, 2, "8", true, "8"},
        {"unticking empties the value", kUntick, 2, "", false, ""},
        {"an empty text does not enable a disabled row", kType, 3, "", false, ""},
        {"a value typed", kType, 3, "/var/log", true, "/var/log"},
        {"ticked again", kTick, 3, "", true, "/var/log"},
        {"unticked", kUntick, 3, "", false, ""},
    };
    for (const auto& step : steps) {
        if (step.action == kType) EXPECT_EQ(TypeOptionValue(table_, step.row, step.text), "") << step.what;
        else TickOption(table_, step.row, step.action == kTick);
        EXPECT_EQ(Row(step.row).enabled, step.enabled) << step.what;
        EXPECT_EQ(Row(step.row).parmval, step.parmval) << step.what;
    }
    // Ticking keeps a value the row holds while disabled.
    ASSERT_EQ(table_.SetOption(3, false, "/srv"), "");
    TickOption(table_, 3, true);
    EXPECT_TRUE(Row(3).enabled);
    EXPECT_EQ(Row(3).parmval, "/srv");
}

// A refused value returns the message and leaves the earlier value in place. 255 characters are
// accepted and 256 refused.
TEST_F(CustomOptionsTable, RefusedValueLeavesTheRowAsItWas) {
    ASSERT_EQ(TypeOptionValue(table_, 3, "/var"), "");
    EXPECT_EQ(TypeOptionValue(table_, 3, "/var^x"),
              "The value \"/var^x\" of /LD contains '^', which separates switches; remove it.");
    EXPECT_EQ(Row(3).parmval, "/var");
    EXPECT_NE(TypeOptionValue(table_, 3, std::string(256, 'a')), "");
    EXPECT_EQ(Row(3).parmval, "/var");
    EXPECT_EQ(TypeOptionValue(table_, 3, std::string(255, 'a')), "");
}

// Only an enabled option that takes a value but has none counts as missing. /HPW takes no value,
// so ticking it never counts.
TEST_F(CustomOptionsTable, MissingParameterOnlyForAnEnabledValueOptionWithoutValue) {
    EXPECT_FALSE(MissingParameter(table_));
    TickOption(table_, 1, true);  // takes no value
    EXPECT_FALSE(MissingParameter(table_));
    TickOption(table_, 2, true);
    EXPECT_TRUE(MissingParameter(table_));
    ASSERT_EQ(TypeOptionValue(table_, 2, "2"), "");
    EXPECT_FALSE(MissingParameter(table_));
    TickOption(table_, 3, true);
    EXPECT_TRUE(MissingParameter(table_));
    table_.ClearAll();
    EXPECT_FALSE(MissingParameter(table_));
}

// The rows are heading 0, /A 42, /B 0, /C 7, heading 4 and /D 0. Heading 4 takes /D's topic, which
// is 0, and only the last row falls back to the contents topic.
TEST(CustomOptions, HelpTopicIsTheRowsElseTheNextRows) {
    const OptionTable table =
        LoadTable(Catalogue({Category("Console"), Option("/A", 0, "A", "", 42), Option("/B", 0, "B", "", 0),
                        Option("/C", 0, "C", "", 7), Category("Last"), Option("/D", 0, "D", "", 0)}));
    const struct {
        size_t row;
        int topic;
    } cases[] = {
        {0, 42},  // a heading without a topic opens the next row's
        {1, 42},  // an option with its own
        {2, 7},   // an option without one takes the next row's
        {4, 0},   // the next row has none either
        {5, kHelpContentsTopic},  // the last row has no next row
    };
    for (const auto& c : cases) EXPECT_EQ(OptionHelpTopic(table, c.row), c.topic) << c.row;
}

// Matching ignores case. Repeating the same text goes on past the last match, reports
// kNoFurtherMatches once, and then starts again at the top. Each row's searched text is its
// description, with blanks for backslashes, followed by the switch and then the name, which is why
// "once /CONCURRENT concurrent" matches.
TEST(OptionSearch, FindsEachMatchInTurnAndStartsOver) {
    const OptionTable table = LoadTable(Catalogue({
        Category("Concurrency"),  // headings never match
        Option("/CONCURRENT", 4, "Concurrent jobs", "Number of jobs\\run at once"),
        Option("/MAXSTALL", 4, "Stall limit", "Seconds of silence"),
        Option("/LD", 2, "Log folder", "Folder\\for logs"),
    }));
    OptionSearch search;
    using Outcome = OptionSearch::Outcome;
    const struct {
        const char* text;
        Outcome outcome;
        size_t row;
        const char* count;
    } steps[] = {
        {"concurrent", Outcome::kFound, 1, "(1 of 1)"},
        {"CONCURRENT", Outcome::kNoFurtherMatches, 0, "(1 of 1)"},
        {"CONCURRENT", Outcome::kFound, 1, "(1 of 1)"},
        // Description lines are searched with blanks for the backslashes;
        // switch and name follow the description.
        {"JOBS RUN", Outcome::kFound, 1, "(1 of 1)"},
        {"once /CONCURRENT concurrent", Outcome::kFound, 1, "(1 of 1)"},
        // Two matches are counted; a new text starts from the top.
        {"s", Outcome::kFound, 1, "(1 of 3)"},
        {"s", Outcome::kFound, 2, "(2 of 3)"},
        {"s", Outcome::kFound, 3, "(3 of 3)"},
        {"s", Outcome::kNoFurtherMatches, 0, "(3 of 3)"},
        {"folder", Outcome::kFound, 3, "(1 of 1)"},
        {"nothing like it", Outcome::kNoMatches, 0, ""},
        {"", Outcome::kEmptyText, 0, ""},
    };
    // The row is checked only on kFound, because the other outcomes carry no row.
    for (const auto& step : steps) {
        const OptionSearch::Result result = search.Next(table, step.text);
        EXPECT_EQ(result.outcome, step.outcome) << step.text;
        if (step.outcome == Outcome::kFound) {
            EXPECT_EQ(result.row, step.row) << step.text;
        }
        EXPECT_EQ(search.countLabel(), step.count) << step.text;
    }
    EXPECT_EQ(SearchWarning(Outcome::kNoFurtherMatches), "No further matches were found");
    EXPECT_EQ(SearchWarning(Outcome::kNoMatches), "No matches were found");
    EXPECT_EQ(SearchWarning(Outcome::kFound), "");

    // Activation starts the same text afresh.
    ASSERT_EQ(search.Next(table, "s").row, 1u);
    // Reset clears the count label, so the same text starts again from the first match.
    search.Reset();
    EXPECT_EQ(search.countLabel(), "");
    EXPECT_EQ(search.Next(table, "s").row, 1u);
}

}  // namespace
