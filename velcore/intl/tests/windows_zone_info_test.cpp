// The process zone as Windows describes it, against the values Windows
// itself gives these zones, and UTC to a named zone's wall time.
#include "process_zone.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FILETIME Utc(int year, int month, int day, int hour, int minute) {
    FILETIME t{};
    com_Create_FileTime(month, day, year, hour, minute, 0, &t);
    return t;
}

bool Same(const WindowsZoneRule& a, const WindowsZoneRule& b) {
    return a.Month == b.Month && a.Week == b.Week && a.DayOfWeek == b.DayOfWeek && a.Hour == b.Hour &&
           a.Minute == b.Minute;
}

TEST(WindowsZoneInfoTest, ProcessZonesAsWindowsDescribesThem) {
    struct Case {
        const char* tz;
        const char* id;
        const char* display;
        int bias, daylightBias;
        WindowsZoneRule standard, daylight;
    } const cases[] = {
        {"America/New_York", "Eastern Standard Time", "(UTC-05:00) Eastern Time (US & Canada)", 300, -60,
         {11, 1, 0, 2, 0}, {3, 2, 0, 2, 0}},
        {"Europe/Berlin", "W. Europe Standard Time",
         "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", -60, -60, {10, 5, 0, 3, 0},
         {3, 5, 0, 2, 0}},
        {"Australia/Sydney", "AUS Eastern Standard Time", "(UTC+10:00) Canberra, Melbourne, Sydney", -600, -60,
         {4, 1, 0, 3, 0}, {10, 1, 0, 2, 0}},
        {"Asia/Kolkata", "India Standard Time", "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", -330, 0,
         {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    const FILETIME when = Utc(2025, 7, 1, 12, 0);
    for (const Case& c : cases) {
        ScopedProcessZone zone(c.tz);
        SCOPED_TRACE(c.tz);
        WindowsZoneInfo info;
        ASSERT_EQ(com_GetProcessZoneInfo(&info, &when), 1);
        EXPECT_STREQ(info.ZoneId, c.id);
        EXPECT_STREQ(info.StandardName, c.id);
        EXPECT_STREQ(info.DisplayName, c.display);
        EXPECT_EQ(info.Bias, c.bias);
        EXPECT_EQ(info.DaylightBias, c.daylightBias);
        EXPECT_TRUE(Same(info.StandardDate, c.standard));
        EXPECT_TRUE(Same(info.DaylightDate, c.daylight));
    }
}

TEST(WindowsZoneInfoTest, UtcToANamedZonesWallTime) {
    const FILETIME summer = Utc(2024, 7, 1, 12, 0);
    const FILETIME winter = Utc(2024, 1, 15, 12, 0);
    struct Case {
        const FILETIME* utc;
        const char* zone;
        FILETIME local;
    } const cases[] = {
        {&summer, "W. Europe Standard Time", Utc(2024, 7, 1, 14, 0)},
        {&winter, "W. Europe Standard Time", Utc(2024, 1, 15, 13, 0)},
        {&summer, "India Standard Time", Utc(2024, 7, 1, 17, 30)},
        {&summer, "America/Los_Angeles", Utc(2024, 7, 1, 5, 0)},
    };
    for (const Case& c : cases) {
        FILETIME local{};
        EXPECT_EQ(com_TZFileTimeToLocalFileTime(c.utc, c.zone, &local), 1) << c.zone;
        EXPECT_EQ(local.dwLowDateTime, c.local.dwLowDateTime) << c.zone;
        EXPECT_EQ(local.dwHighDateTime, c.local.dwHighDateTime) << c.zone;
    }
    FILETIME local{};
    EXPECT_EQ(com_TZFileTimeToLocalFileTime(&summer, "Nowhere Standard Time", &local), 0);
    EXPECT_EQ(local.dwLowDateTime, summer.dwLowDateTime);
}

// The process zone's wall time follows its daylight rule: Los Angeles is
// UTC-7 in July and UTC-8 in January, Tokyo UTC+9 all year; and back.
// Santiago leaves out the midnight its daylight time starts at: read with
// the winter offset, it is the instant the day begins (one way only), and
// New York's repeated 01:30 in November is its first, daylight one.
TEST(WindowsZoneInfoTest, UtcToTheProcessZonesWallTimeAndBack) {
    struct Case {
        const char* tz;
        FILETIME utc, local;
        bool toLocal;
    } const cases[] = {
        {"America/Los_Angeles", Utc(2016, 8, 23, 16, 0), Utc(2016, 8, 23, 9, 0), true},
        {"America/Los_Angeles", Utc(2016, 12, 1, 16, 0), Utc(2016, 12, 1, 8, 0), true},
        {"Asia/Tokyo", Utc(2023, 12, 31, 20, 0), Utc(2024, 1, 1, 5, 0), true},
        {"America/Santiago", Utc(2024, 9, 8, 4, 0), Utc(2024, 9, 8, 0, 0), false},
        {"America/New_York", Utc(2024, 11, 3, 5, 30), Utc(2024, 11, 3, 1, 30), true},
    };
    for (const Case& c : cases) {
        ScopedProcessZone zone(c.tz);
        FILETIME local{}, utc{};
        com_TimeToLocal(&c.utc, &local);
        if (c.toLocal) {
            EXPECT_EQ(local.dwLowDateTime, c.local.dwLowDateTime) << c.tz;
            EXPECT_EQ(local.dwHighDateTime, c.local.dwHighDateTime) << c.tz;
        }
        com_LocalToTime(&c.local, &utc);
        EXPECT_EQ(utc.dwLowDateTime, c.utc.dwLowDateTime) << c.tz;
        EXPECT_EQ(utc.dwHighDateTime, c.utc.dwHighDateTime) << c.tz;
    }
}

}  // namespace
