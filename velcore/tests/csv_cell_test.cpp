// The spreadsheet guard of the CSV cells the system writes, and its removal
// by the readers of those files.
#include "csv_cell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velcore::SpreadsheetSafeCell;
using velcore::SpreadsheetUnguardedCell;

TEST(SpreadsheetSafeCell, GuardsWhatCouldRunAndComesBackOnce) {
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a=b", "a=b"},
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-2+3", "'-2+3"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "'\r=1+1"},
        {" =1+1", "' =1+1"},
        {"  @A1", "'  @A1"},
        // International phone numbers can run nothing and stay as they are.
        {"+1 555 0100", "+1 555 0100"},
        {"+44 (20) 7946-0958", "+44 (20) 7946-0958"},
        {"+49 89/123.456", "+49 89/123.456"},
        {" +1 555", " +1 555"},
        // Anything else after the '+' can.
        {"+", "'+"},
        {"+ ()", "'+ ()"},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"+1 555 0100 ext 2", "'+1 555 0100 ext 2"},
        {"+1\t555", "'+1\t555"},
        // Apostrophes of the value itself stay, one more marks the guard.
        {"'+1 555 0100", "''+1 555 0100"},
        {"'=1", "''=1"},
        {"''@x", "'''@x"},
        {"'quoted'", "'quoted'"},
        {"' plain", "' plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpreadsheetSafeCell(c.cell), c.written) << c.cell;
        EXPECT_EQ(SpreadsheetUnguardedCell(c.written), c.cell) << c.written;
    }
}

TEST(SpreadsheetUnguardedCell, TakesOffTheGuardOfEarlierFiles) {
    // Files written before phone numbers went unguarded.
    EXPECT_EQ(SpreadsheetUnguardedCell("'+1 555 0100"), "+1 555 0100");
    EXPECT_EQ(SpreadsheetUnguardedCell("'plain"), "'plain");
}

}  // namespace
