#include "process_zone.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int64_t Ticks(const FILETIME& Date) {
    return static_cast<int64_t>((static_cast<uint64_t>(Date.dwHighDateTime) << 32) |
                                Date.dwLowDateTime);
}

FILETIME Make(int Month, int Day, int Year, int Hour = 0, int Minute = 0, int Second = 0) {
    FILETIME Date;
    EXPECT_EQ(com_Create_FileTime(Month, Day, Year, Hour, Minute, Second, &Date), 1);
    return Date;
}

TEST(Dates, CalendarFieldsToFileTime) {
    EXPECT_EQ(Ticks(Make(1, 1, 1970)), 116444736000000000LL);
    EXPECT_EQ(Ticks(Make(2, 29, 2024, 23, 59, 59)), 133537247990000000LL);
    EXPECT_EQ(Ticks(Make(1, 1, 1601)), 0);
    FILETIME Date{1, 1};
    EXPECT_EQ(com_Create_FileTime(2, 29, 2023, 0, 0, 0, &Date), 0);
    EXPECT_EQ(Ticks(Date), 0);
    EXPECT_EQ(com_Create_FileTime(1, 1, 1600, 0, 0, 0, &Date), 0);
    EXPECT_EQ(com_Create_FileTime(13, 1, 2024, 0, 0, 0, &Date), 0);
    EXPECT_EQ(com_Create_FileTime(1, 1, 2024, 24, 0, 0, &Date), 0);
}

TEST(Dates, TheYear1601IsNoDate) {
    const FILETIME Zero{0, 0};
    EXPECT_NE(com_DateIsNull(&Zero), 0);
    EXPECT_NE(com_DateIsNull(nullptr), 0);
    const FILETIME LastOf1601 = Make(12, 31, 1601, 23, 59, 59);
    EXPECT_NE(com_DateIsNull(&LastOf1601), 0);
    const FILETIME FirstOf1602 = Make(1, 1, 1602);
    EXPECT_EQ(com_DateIsNull(&FirstOf1602), 0);
}

TEST(Dates, OffsetsAndDifferencesInMinutes) {
    FILETIME Date = Make(3, 1, 2024, 0, 30);
    com_OffsetFileTimeVal(&Date, -45);
    EXPECT_EQ(Ticks(Date), Ticks(Make(2, 29, 2024, 23, 45)));
    const FILETIME Later = Make(3, 2, 2024, 1, 15);
    EXPECT_EQ(com_FTDifference(&Date, &Later), 1530);
    EXPECT_EQ(com_FTDifference(&Later, &Date), -1530);
    // Without a job offset the job shift changes nothing.
    const FILETIME Before = Date;
    com_OffsetFileTime(&Date);
    EXPECT_EQ(Ticks(Date), Ticks(Before));
}

TEST(Dates, LocalTimeIsStandardTimeAndDaylightIsReportedApart) {
    struct Case {
        const char* Zone;
        int StandardOffset;
        bool SummerIsDst;
    };
    const Case Cases[] = {{"America/New_York", -300, true}, {"Asia/Kolkata", 330, false}};
    for (const Case& C : Cases) {
        ScopedProcessZone Zone(C.Zone);
        SCOPED_TRACE(C.Zone);
        for (const FILETIME Utc : {Make(1, 15, 2024, 12), Make(7, 15, 2024, 12)}) {
            FILETIME Local;
            com_FileTimeToLocalFileTime(&Utc, &Local);
            EXPECT_EQ(com_FTDifference(&Utc, &Local), C.StandardOffset);
        }
        const FILETIME Winter = Make(1, 15, 2024, 12), Summer = Make(7, 15, 2024, 12);
        int Offset = 0;
        EXPECT_EQ(com_DateIsDST(&Winter, &Offset), 0);
        EXPECT_EQ(Offset, C.StandardOffset);
        EXPECT_EQ(com_DateIsDST(&Summer, nullptr) != 0, C.SummerIsDst);
    }
}

}  // namespace
