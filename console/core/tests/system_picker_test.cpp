/*
 * Tests how system-table rows map to picker list positions and back, and how a code is found per
 * data type. It also covers the picker's markup for display names, the chosen system and help
 * topic for a row, and the readiness marks on page buttons. Each table opens with a heading row. A
 * heading maps to a position whose item is -1, and the items under a heading count from 0.
 */
#include "page_readiness.h"
#include "system_picker.h"
#include "system_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemPicker, RowIndexesAndListPositionsGoBothWays) {
    const struct {
        int dataType;
        int row;
        ListPosition position;
    } cases[] = {
        {0, 0, {0, -1}},  // the first heading: no system
        {0, 1, {0, 0}},
        {0, 5, {0, 4}},   // OUTLOOK in the e-mail source table
        {0, 10, {1, -1}}, // the Google heading
        {0, 11, {1, 0}},
        {1, 4, {0, 3}},   // OUTLOOK in the e-mail target table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ListPositionOfRow(c.dataType, c.row), c.position);
        // Headings have no item, so only item rows are checked for the way back.
        if (c.position.item >= 0) {
            EXPECT_EQ(RowOfListPosition(c.dataType, c.position), c.row);
        }
    }
    // An item or group past the end, or a heading position, gives -1 rather than a row.
    EXPECT_EQ(RowOfListPosition(0, {0, 99}), -1);
    EXPECT_EQ(RowOfListPosition(0, {99, 0}), -1);
    EXPECT_EQ(RowOfListPosition(0, {0, -1}), -1) << "a heading is no item";
    // Every item of every table finds its way back.
    for (int dt = 0; dt < kSystemTableCount; ++dt)
        for (int row = 1; row < static_cast<int>(SystemTable(dt).size()); ++row)
            if (!IsHeading(SystemTable(dt)[row])) {
                // ASSERT stops at the first broken row so one fault does not flood the log.
                ASSERT_EQ(RowOfListPosition(dt, ListPositionOfRow(dt, row)), row) << dt << ' ' << row;
            }
}

TEST(SystemPicker, TheSameCodeStandsAtDifferentRows) {
    // The same code stands at row 5 in table 0 and row 4 in table 1, so a row index is only
    // meaningful together with its data type.
    EXPECT_EQ(FindSystemRow(0, "OUTLOOK"), 5);
    EXPECT_EQ(FindSystemRow(1, "OUTLOOK"), 4);
    EXPECT_EQ(ChosenSystemOfRow(0, 5).code, "OUTLOOK");
    EXPECT_EQ(ChosenSystemOfRow(1, 4).code, "OUTLOOK");
    EXPECT_NE(ChosenSystemOfRow(1, 5).code, "OUTLOOK");
}

TEST(SystemPicker, ItemMarkupAndShownText) {
    const struct {
        const char* display;
        const char* markup;
        const char* shown;
    } cases[] = {
        {"Outlook PST", "Outlook PST", "Outlook PST"},
        {"Microsoft 365 (via Graph API)", "Microsoft 365 <i>(via Graph API) </i>",
         "Microsoft 365 (via Graph API) "},
        {"A (b) (c)", "A <i>(b) (c) </i>", "A (b) (c) "},  // italics from the first '('
    };
    for (const auto& c : cases) {
        // The markup italicises from the first '(' to the end and adds a blank before "</i>".
        // ShownText strips the tags but keeps that trailing blank.
        EXPECT_EQ(PickerItemMarkup(c.display), c.markup);
        EXPECT_EQ(ShownText(c.markup), c.shown);
    }
    EXPECT_EQ(ShownText("<b><font size=\"10\">Google</b></font>"), "Google");
    // An unclosed tag drops everything from its '<' on.
    EXPECT_EQ(ShownText("a<unclosed"), "a");
}

TEST(SystemPicker, ChosenSystemsAndHelpTopics) {
    const int groupwise = FindSystemRow(2, "GROUPWISE");
    const int outlook = FindSystemRow(2, "OUTLOOK");
    ASSERT_GT(groupwise, 0);
    ASSERT_GT(outlook, 0);
    // The address-book format number follows the chosen row: 7 for GroupWise and 1 for Outlook in
    // table 2, 0 in table 0, and 99 and 100 for the test system in tables 4 and 6.
    EXPECT_EQ(ChosenSystemOfRow(2, groupwise).adrType, 7);
    EXPECT_EQ(ChosenSystemOfRow(2, outlook).adrType, 1);
    EXPECT_EQ(ChosenSystemOfRow(0, 5).adrType, 0);
    EXPECT_EQ(ChosenSystemOfRow(4, FindSystemRow(4, "DUMMY")).adrType, 99);
    EXPECT_EQ(ChosenSystemOfRow(6, FindSystemRow(6, "DUMMY")).adrType, 100);

    const ChosenSystem outlookPst = ChosenSystemOfRow(0, 5);
    EXPECT_EQ(outlookPst.system, 6);
    EXPECT_FALSE(outlookPst.moreInformation);
    EXPECT_EQ(SystemHelpTopic(0, 5), 220);

    for (int dt = 0; dt < kSystemTableCount; ++dt) {
        SCOPED_TRACE(dt);
        EXPECT_EQ(ChosenSystemOfRow(dt, 0).system, -1);
        EXPECT_EQ(ChosenSystemOfRow(dt, 0).code, "");
        // Row 0's topic steps by ten every two tables. Tables 0 and 1 give 100, tables 2 and 3
        // give 110, and so on.
        EXPECT_EQ(SystemHelpTopic(dt, 0), 100 + 10 * (dt / 2));
        // The last row of every table is the unlisted entry, which chooses no system and asks for
        // more information instead.
        const int unlisted = static_cast<int>(SystemTable(dt).size()) - 1;
        const ChosenSystem more = ChosenSystemOfRow(dt, unlisted);
        EXPECT_TRUE(more.moreInformation);
        EXPECT_EQ(more.system, -1);
        EXPECT_EQ(more.code, "");
    }
    EXPECT_EQ(kMoreInformationTopic, 810);
    // A heading row and a row past the end both give system -1.
    EXPECT_EQ(ChosenSystemOfRow(0, 10).system, -1) << "a heading is no system";
    EXPECT_EQ(ChosenSystemOfRow(0, 999).system, -1);
}

TEST(PageReadiness, MarksFollowBothSidesAndTheEnableBox) {
    const struct {
        bool marked;
        int source, target;
        bool enabled;
        ReadinessChange change;
    } cases[] = {
        {false, 5, 4, true, ReadinessChange::kMark},
        {false, 5, 0, true, ReadinessChange::kNone},
        {false, 5, 4, false, ReadinessChange::kNone},
        {true, 5, 4, false, ReadinessChange::kUnmark},  // "Enable Migration" unticked
        {true, 0, 4, true, ReadinessChange::kUnmark},
        {true, 5, 4, true, ReadinessChange::kNone},
    };
    // A page is marked only when both sides are nonzero and migration is enabled. A marked page is
    // unmarked as soon as one of these fails, and nothing changes when the mark already fits.
    for (const auto& c : cases)
        EXPECT_EQ(UpdateReadiness(c.marked, c.source, c.target, c.enabled), c.change)
            << c.marked << c.source << c.target << c.enabled;
    // The picture is the page's base name with "_CHECK" when marked and "_NORMAL" when not.
    EXPECT_EQ(PageButtonPicture(0, false), "MAIL_NORMAL");
    EXPECT_EQ(PageButtonPicture(1, true), "ADDRESSBOOK_CHECK");
    EXPECT_EQ(PageButtonPicture(2, true), "TIMEDATE_CHECK");
    EXPECT_EQ(PageButtonPicture(3, false), "TASKLIST_NORMAL");
}

}  // namespace
