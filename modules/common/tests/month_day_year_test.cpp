/*
 * Checks ReadMonthDayYear against a table of texts, comparing the parsed fields only where the
 * text is accepted.
 */
#include "month_day_year.h"

#include <gtest/gtest.h>

// Month/day/year texts as every contact target reads them: a two-digit year
// in the window a spreadsheet saves it in.
TEST(MonthDayYearTest, ReadsWholeDatesAndTwoDigitYears) {
    // The cases put two-digit years 00 to 29 in the 2000s and 30 to 99 in the 1900s, keep a
    // four-digit year such as 0084 as written, and reject ISO dates, a missing year, out-of-range
    // fields and trailing text.
    const struct {
        const char* text;
        bool ok;
        int month, day, year;
    } cases[] = {
        {"04/05/1980", true, 4, 5, 1980},  {"4/5/1980", true, 4, 5, 1980},  {"2/29/84", true, 2, 29, 1984},
        {"1/2/30", true, 1, 2, 1930},      {"12/31/29", true, 12, 31, 2029}, {"3/4/05", true, 3, 4, 2005},
        {"3/4/0084", true, 3, 4, 84},      {"1980-04-05", false, 0, 0, 0},   {"04/05", false, 0, 0, 0},
        {"13/05/1980", false, 0, 0, 0},    {"04/32/1980", false, 0, 0, 0},   {"04/05/1980x", false, 0, 0, 0},
        {"04/05/", false, 0, 0, 0},        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int month = 0, day = 0, year = 0;
        EXPECT_EQ(ReadMonthDayYear(c.text, month, day, year), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(month, c.month) << c.text;
            EXPECT_EQ(day, c.day) << c.text;
            EXPECT_EQ(year, c.year) << c.text;
        }
    }
}
