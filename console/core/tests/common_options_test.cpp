// The Common Options window's model over a small catalogue: which rows each
// tab shows, the help topics and "All Options..." rows, and "&Save".
#include "common_options.h"
#include "common_options_fixture.h"

#include <gtest/gtest.h>


namespace {

std::vector<std::string> Names(const CommonOptionsTab& tab) {
    std::vector<std::string> names;
    for (const CommonOptionRow& row : tab.rows) names.push_back(row.name);
    return names;
}

class CommonOptions : public testing::Test {
protected:
    size_t Index(std::string_view switchText) const { return RowIndex(table_, switchText); }
    const OptionRow& Row(std::string_view switchText) const { return table_.rows()[Index(switchText)]; }

    OptionTable table_ = CommonOptionsTable();
};

// No common options: the message on the source and target tabs; the fixed
// tabs still list what the table holds of their switches.
TEST_F(CommonOptions, FixedTabsListTheirSwitchesWithoutCommonOptions) {
    const CommonOptionsModel model = FillCommonOptions(table_, 2, "", ";;");
    EXPECT_EQ(model.title, "Commonly Used Advanced Options For Calendar Migration");
    EXPECT_EQ(model.titleLeft, 55);
    for (const CommonTab tab : {kSourceTab, kTargetTab}) {
        const CommonOptionsTab& t = model.tabs[tab];
        EXPECT_EQ(t.message, "There are no common options defined for this system.");
        EXPECT_TRUE(t.rows.empty());
        EXPECT_EQ(t.helpTopic, 5010);
        EXPECT_EQ(t.allOptionsRow, 0u);
    }
    const CommonOptionsTab& filters = model.tabs[kFiltersTab];
    EXPECT_EQ(filters.message, "(Hold cursor over option for description)");
    EXPECT_EQ(Names(filters), (std::vector<std::string>{"Message dates", "Attachment limit", "Detach folder"}));
    // Fixed tabs keep the general help topic; "All Options..." follows the
    // last listed switch the table holds.
    EXPECT_EQ(filters.helpTopic, 5010);
    EXPECT_EQ(filters.allOptionsRow, Index("/DETACH"));
    EXPECT_EQ(Names(model.tabs[kLoggingTab]), (std::vector<std::string>{"Debug logging", "Transfer logging"}));
    EXPECT_EQ(Names(model.tabs[kGeneralTab]), std::vector<std::string>{"Calendar folder name"});
}

// Switches that do nothing here are never offered, on a fixed tab or as a
// module's common option.
TEST(CommonOptionsWithoutEffect, AreNotOffered) {
    std::istringstream in(Catalogue({
        Category("Filters"),
        Option("/MAXATTACHSIZE", 4, "Largest attachment kept", "", 14),
        Category("Accepted without effect"),
        Option("/MSGDATE", 1, "/MSGDATE (no effect here)", "No effect here: ignored.", 13),
        Option("/S1", 0, "/S1 (no effect here)", "No effect here: ignored.", 21),
        Option("/S2", 0, "Calendar rules", "Rules.", 22),
    }));
    OptionTable table;
    ASSERT_TRUE(table.Read(in).opened);
    const CommonOptionsModel model = FillCommonOptions(table, 0, "/S1;/S2", "");
    EXPECT_EQ(Names(model.tabs[kFiltersTab]), std::vector<std::string>{"Largest attachment kept"});
    EXPECT_EQ(Names(model.tabs[kSourceTab]), std::vector<std::string>{"Calendar rules"});
}

TEST_F(CommonOptions, EachPageHasItsTitleAndGeneralList) {
    const struct {
        int page;
        const char* title;
        int left;
        size_t generalRows;
    } cases[] = {
        {0, "Commonly Used Advanced Options For E-Mail Migration", 75, 1},
        {1, "Commonly Used Advanced Options For Addresss Book Migration", 25, 1},
        {2, "Commonly Used Advanced Options For Calendar Migration", 55, 1},
        {3, "Commonly Used Advanced Options For Task Migration", 80, 0},
    };
    for (const auto& c : cases) {
        const CommonOptionsModel model = FillCommonOptions(table_, c.page, "", "");
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.titleLeft, c.left);
        EXPECT_EQ(model.tabs[kGeneralTab].rows.size(), c.generalRows) << c.page;
        EXPECT_EQ(model.tabs[kGeneralTab].message,
                  c.generalRows ? kHoldCursorForDescription : kNoCommonOptions);
    }
}

// Eight switches show six rows; help and "All Options..." follow the eighth.
// Switches compare without regard to case; unknown ones and empty pieces are
// left out.
TEST_F(CommonOptions, EightSwitchesShowSixRowsAndFollowTheEighth) {
    const CommonOptionsModel model =
        FillCommonOptions(table_, 0, "/s1;/S2;;/NOSUCH;/S3;/S4;/S5;/S6;/S7;/S8", "/S7;/NOSUCH");
    const CommonOptionsTab& source = model.tabs[kSourceTab];
    EXPECT_EQ(Names(source),
              (std::vector<std::string>{"Calendar rules", "Calendar rules", "Three", "Four", "Five", "Six"}));
    EXPECT_EQ(source.allOptionsRow, Index("/S8"));
    EXPECT_EQ(source.helpTopic, 0);  // /S8's, though it has none
    // The last switch the table holds counts.
    const CommonOptionsTab& target = model.tabs[kTargetTab];
    EXPECT_EQ(Names(target), std::vector<std::string>{"Seven"});
    EXPECT_EQ(target.allOptionsRow, Index("/S7"));
    EXPECT_EQ(target.helpTopic, 27);

    // Rows keep the row they were filled from and its editor kind.
    const struct {
        size_t row;
        const char* switchText;
        OptionParm editor;
    } rows[] = {{0, "/S1", kParmNone}, {1, "/S2", kParmFolder}, {2, "/S3", kParmFile},
                {3, "/S4", kParmNumber}, {4, "/S5", kParmText}};
    for (const auto& r : rows) {
        EXPECT_EQ(source.rows[r.row].option, Index(r.switchText)) << r.switchText;
        EXPECT_EQ(source.rows[r.row].editor, r.editor) << r.switchText;
    }
}

TEST_F(CommonOptions, RowsShowStateValueAndHint) {
    ASSERT_EQ(table_.SetOption(Index("/MSGDATE"), true, "2020/01/01"), "");
    ASSERT_EQ(table_.SetOption(Index("/MAXATTACHSIZE"), false, "500"), "");
    const CommonOptionsModel model = FillCommonOptions(table_, 0, "", "");
    const CommonOptionsTab& filters = model.tabs[kFiltersTab];
    ASSERT_EQ(filters.rows.size(), 3u);
    EXPECT_TRUE(filters.rows[0].ticked);
    EXPECT_EQ(filters.rows[0].value, "2020/01/01");
    EXPECT_FALSE(filters.rows[1].ticked);
    EXPECT_EQ(filters.rows[1].value, "500");
    EXPECT_EQ(model.tabs[kLoggingTab].rows[0].hint, "(/DEBUG): Debug lines\nin the job logs");
    EXPECT_EQ(model.tabs[kLoggingTab].rows[1].hint, "(/CURLDEBUG): ");
}

// "&Save" writes into the row each entry was filled from: of two options of
// one name only the shown one changes.
TEST_F(CommonOptions, SaveWritesTheRowFilledFrom) {
    ASSERT_EQ(table_.SetOption(Index("/S1"), true, ""), "");
    const CommonOptionEntry entries[] = {{Index("/S2"), true, "/data"}, {Index("/DEBUG"), false, ""}};
    const CommonOptionsSave save = SaveCommonOptions(table_, entries);
    EXPECT_EQ(save.refused, "");
    EXPECT_FALSE(save.missingValue);
    EXPECT_TRUE(Row("/S1").enabled);
    EXPECT_TRUE(Row("/S2").enabled);
    EXPECT_EQ(Row("/S2").parmval, "/data");
}

TEST_F(CommonOptions, SaveOutcomes) {
    const size_t msgdate = Index("/MSGDATE");
    const size_t attach = Index("/MAXATTACHSIZE");
    const struct {
        const char* what;
        std::vector<CommonOptionEntry> entries;
        bool missing;
        bool msgdateEnabled;
        std::string msgdateValue;
    } cases[] = {
        {"a ticked value option without value", {{msgdate, true, ""}}, true, true, ""},
        {"a ticked option without value that takes none", {{Index("/DEBUG"), true, ""}}, false, false, "old"},
        {"unticked empties the value", {{msgdate, false, "typed"}}, false, false, ""},
        // The later entry wins: the filters tab is saved last.
        {"one option on two tabs", {{msgdate, true, "new"}, {msgdate, false, "new"}}, false, false, ""},
        {"the other way round", {{msgdate, false, ""}, {msgdate, true, "new"}}, false, true, "new"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(table_.SetOption(msgdate, false, "old"), "");
        const CommonOptionsSave save = SaveCommonOptions(table_, c.entries);
        EXPECT_EQ(save.refused, "") << c.what;
        EXPECT_EQ(save.missingValue, c.missing) << c.what;
        EXPECT_EQ(Row("/MSGDATE").enabled, c.msgdateEnabled) << c.what;
        EXPECT_EQ(Row("/MSGDATE").parmval, c.msgdateValue) << c.what;
    }

    // A refused value changes no row at all, not even the ones before it.
    ASSERT_EQ(table_.SetOption(attach, false, ""), "");
    ASSERT_EQ(table_.SetOption(msgdate, false, "old"), "");
    const CommonOptionEntry refused[] = {{attach, true, "5"}, {msgdate, true, "a^b"}};
    const CommonOptionsSave save = SaveCommonOptions(table_, refused);
    EXPECT_EQ(save.refused, "The value \"a^b\" of /MSGDATE contains '^', which separates switches; remove it.");
    EXPECT_FALSE(Row("/MAXATTACHSIZE").enabled);
    EXPECT_EQ(Row("/MSGDATE").parmval, "old");
}

}  // namespace
