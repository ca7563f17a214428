/*
 * Checks the fixed system tables: the row count of each data type, a heading first and an
 * "UNLISTED" row with system -1 last, and codes resolving to their rows and system numbers. It
 * also covers address-book format numbers per code and the messages UnknownSystemTagProblem gives
 * for a tag that a page's table lacks or that is mistyped.
 */
#include "system_tables.h"

#include "served_systems.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemTables, EachTableHasItsRowsWithAHeadingFirst) {
    // One count per data type; adding or removing a system from a table must change its count
    // here.
    const size_t rows[kSystemTableCount] = {66, 58, 41, 31, 37, 27, 35, 26};
    for (int dt = 0; dt < kSystemTableCount; ++dt) {
        SCOPED_TRACE(dt);
        const auto table = SystemTable(dt);
        EXPECT_EQ(table.size(), rows[dt]);
        ASSERT_FALSE(table.empty());
        EXPECT_TRUE(IsHeading(table.front()));
        EXPECT_STREQ(table.back().code, "UNLISTED");
        EXPECT_EQ(table.back().system, -1);
    }
}

TEST(SystemTables, CodesFindTheirRowsAndSystems) {
    const struct {
        int dataType;
        const char* code;
        int system;
    } cases[] = {
        {0, "DUMMY", 39}, {0, "CCARCHIVE", 0}, {0, "OUTLOOK", 6},   {1, "HTML", 12},
        {0, "EINATIVE", 10}, {0, "EWSAMZ", 49}, {2, "NAB", 0},     {5, "VCS", 16},
        {0, "NOTES", 5},  {0, "GROUPWISE", 8}, {0, "OE", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const int row = FindSystemRow(c.dataType, c.code);
        ASSERT_GT(row, 0);
        EXPECT_EQ(SystemTable(c.dataType)[row].system, c.system);
    }
    // FindSystemRow gives 0 for no match, the same index as the heading row. That is why the
    // lookups above assert a row greater than 0.
    EXPECT_EQ(FindSystemRow(1, "DUMMY"), 0) << "the test system is no mail target";
    EXPECT_EQ(FindSystemRow(0, "UNSELECTED"), 0);
    // A heading's code is never matched, so 0 here cannot mean the heading itself was found.
    EXPECT_EQ(FindSystemRow(0, "SECTION"), 0) << "headings never match";
}

TEST(SystemTables, AddressBookFormatNumbers) {
    EXPECT_EQ(AdrTypeOfCode("CONTACTS"), 1);
    EXPECT_EQ(AdrTypeOfCode("NAB"), 8);
    EXPECT_EQ(AdrTypeOfCode("GAPPS"), 18);
    // "OUTLOOK" and "CONTACTS" share format number 1.
    EXPECT_EQ(AdrTypeOfCode("OUTLOOK"), 1);
}

// A tag of the other side's table is named with the page that offers it,
// and its article.
TEST(SystemTables, ATagOfTheOtherSideIsNamedWithItsPage) {
    const struct {
        int page;
        const char* tag;
        const char* offered;
    } cases[] = {
        {1, "DUMMY", "only as an e-mail source;"},
        {5, "DUMMY", "only as a calendar source;"},
        {7, "DUMMY", "only as a task source;"},
        // GoDaddy reads calendars only.
        {6, "VCSG", "(GoDaddy), which the console offers not as a task source but only as a calendar source;"},
    };
    // Each message must name the page that does offer the tag. The whole message is printed on
    // failure.
    for (const auto& c : cases)
        EXPECT_NE(UnknownSystemTagProblem(c.page, c.tag).find(c.offered), std::string::npos)
            << UnknownSystemTagProblem(c.page, c.tag);
}

// A mistyped tag is offered the tags near it, every one of them, and with
// the modules known only those a module serves.
TEST(SystemTables, AMistypedTagIsOfferedTheServedTagsNearIt) {
    const std::string problem = UnknownSystemTagProblem(4, "VSC");
    EXPECT_NE(problem.find("VCS (vCalendar VCS/ICS)"), std::string::npos) << problem;
    EXPECT_NE(problem.find("which no system has"), std::string::npos) << problem;
    const std::string nearMsg = UnknownSystemTagProblem(0, "MSGX");
    EXPECT_NE(nearMsg.find("MSG (Outlook MSG)"), std::string::npos) << nearMsg;
    // The callback returns nullptr for system 24, which makes that system unserved. With it the
    // "MSG" suggestion disappears, so here only served systems are offered.
    const std::string served = UnknownSystemTagProblem(0, "MSGX", [](int system) -> const char* {
        return system == 24 ? nullptr : "module";
    });
    EXPECT_EQ(served.find("MSG (Outlook MSG)"), std::string::npos) << served;
}

}  // namespace
