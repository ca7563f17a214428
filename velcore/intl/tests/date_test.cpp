/*
 * Tests the velcore date services: building a FILETIME from calendar fields and rejecting invalid
 * ones, treating any instant in 1601 as no date, shifting and differencing in minutes, and
 * splitting local time into a standard offset plus a separate daylight flag. Ticks rebuilds the
 * 64-bit count of 100-nanosecond units since 1601 from the two FILETIME halves. Make fails the
 * test when creation does not return 1. The zone cases run under ScopedProcessZone, so the process
 * zone is set only for each case's scope.
 */
#include "process_zone.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int64_t Ticks(const FILETIME& date) {
    return static_cast<int64_t>((static_cast<uint64_t>(date.dwHighDateTime) << 32) |
                                date.dwLowDateTime);
}

FILETIME Make(int month, int day, int year, int hour = 0, int minute = 0, int second = 0) {
    FILETIME date;
    EXPECT_EQ(com_Create_FileTime(month, day, year, hour, minute, second, &date), 1);
    return date;
}

TEST(Dates, CalendarFieldsToFileTime) {
    // 116444736000000000 is the tick count at 1970-01-01, the Unix epoch.
    EXPECT_EQ(Ticks(Make(1, 1, 1970)), 116444736000000000LL);
    EXPECT_EQ(Ticks(Make(2, 29, 2024, 23, 59, 59)), 133537247990000000LL);
    EXPECT_EQ(Ticks(Make(1, 1, 1601)), 0);
    FILETIME date{1, 1};
    // 2023 is not a leap year, so creation fails, and the output seeded with {1,1} is reset to
    // zero.
    EXPECT_EQ(com_Create_FileTime(2, 29, 2023, 0, 0, 0, &date), 0);
    EXPECT_EQ(Ticks(date), 0);
    EXPECT_EQ(com_Create_FileTime(1, 1, 1600, 0, 0, 0, &date), 0);
    EXPECT_EQ(com_Create_FileTime(13, 1, 2024, 0, 0, 0, &date), 0);
    EXPECT_EQ(com_Create_FileTime(1, 1, 2024, 24, 0, 0, &date), 0);
}

TEST(Dates, TheYear1601IsNoDate) {
    const FILETIME zero{0, 0};
    EXPECT_NE(com_DateIsNull(&zero), 0);
    EXPECT_NE(com_DateIsNull(nullptr), 0);
    const FILETIME lastOf1601 = Make(12, 31, 1601, 23, 59, 59);
    // The last second of 1601 is still null; the rule covers the whole year and not only the zero
    // FILETIME.
    EXPECT_NE(com_DateIsNull(&lastOf1601), 0);
    const FILETIME firstOf1602 = Make(1, 1, 1602);
    EXPECT_EQ(com_DateIsNull(&firstOf1602), 0);
}

TEST(Dates, OffsetsAndDifferencesInMinutes) {
    FILETIME date = Make(3, 1, 2024, 0, 30);
    com_OffsetFileTimeVal(&date, -45);
    EXPECT_EQ(Ticks(date), Ticks(Make(2, 29, 2024, 23, 45)));
    const FILETIME later = Make(3, 2, 2024, 1, 15);
    // From 23:45 on Feb 29 to 01:15 on Mar 2 is 24 h + 1 h 30 m = 1530 minutes; the sign follows
    // the argument order.
    EXPECT_EQ(com_FTDifference(&date, &later), 1530);
    EXPECT_EQ(com_FTDifference(&later, &date), -1530);
    // Without a job offset the job shift changes nothing.
    const FILETIME before = date;
    com_OffsetFileTime(&date);
    EXPECT_EQ(Ticks(date), Ticks(before));
}

TEST(Dates, LocalTimeIsStandardTimeAndDaylightIsReportedApart) {
    struct Case {
        const char* zone;
        int standardOffset;
        bool summerIsDst;
    };
    const Case cases[] = {{"America/New_York", -300, true}, {"Asia/Kolkata", 330, false}};
    for (const Case& c : cases) {
        ScopedProcessZone zone(c.zone);
        SCOPED_TRACE(c.zone);
        for (const FILETIME utc : {Make(1, 15, 2024, 12), Make(7, 15, 2024, 12)}) {
            FILETIME local;
            com_FileTimeToLocalFileTime(&utc, &local);
            // Even in July the difference is the standard offset, so the local conversion leaves
            // daylight time out.
            EXPECT_EQ(com_FTDifference(&utc, &local), c.standardOffset);
        }
        const FILETIME winter = Make(1, 15, 2024, 12), summer = Make(7, 15, 2024, 12);
        int offset = 0;
        EXPECT_EQ(com_DateIsDST(&winter, &offset), 0);
        // com_DateIsDST reports the standard offset through its out parameter, for example -300
        // for New York.
        EXPECT_EQ(offset, c.standardOffset);
        EXPECT_EQ(com_DateIsDST(&summer, nullptr) != 0, c.summerIsDst);
    }
}

}  // namespace
