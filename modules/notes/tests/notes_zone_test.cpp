// The local zone as the client's zone items write it, and offset texts.
#include "notes_zone.h"
#include "process_zone.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case gives a zone name, the zone text expected for it and its display name.
TEST(NotesZoneTest, ZoneTextOfNorthernSouthernAndSteadyZones) {
    struct Case {
        const char* tz;
        const char* text;
        const char* display;
    } const cases[] = {
        {"America/New_York", "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern", "(UTC-05:00) Eastern Time (US & Canada)"},
        {"Europe/Berlin", "Z=-1$DO=1$DL=3 -1 1 10 -1 1$ZX=0$ZN=W. Europe",
         "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
        {"Australia/Sydney", "Z=-10$DO=1$DL=10 1 1 4 1 1$ZX=0$ZN=AUS Eastern",
         "(UTC+10:00) Canberra, Melbourne, Sydney"},
        {"Asia/Kolkata", "Z=-5$DO=0$ZX=0$ZN=India", "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi"},
    };
    // Z carries the UTC offset with its sign flipped and whole hours only: New York at UTC-5 gives
    // Z=5, and Kolkata at UTC+5:30 gives Z=-5. A zone without daylight time gets DO=0 and no DL
    // item.
    for (const Case& c : cases) {
        ScopedProcessZone zone(c.tz);
        std::string display;
        EXPECT_EQ(NotesZoneText(&display), c.text) << c.tz;
        EXPECT_EQ(display, c.display) << c.tz;
    }
}

TEST(NotesZoneTest, OffsetTextsFollowDaylightTime) {
    FILETIME summer{}, winter{};
    com_Create_FileTime(7, 1, 2024, 12, 0, 0, &summer);
    com_Create_FileTime(1, 15, 2024, 12, 0, 0, &winter);
    char text[16];
    {
        ScopedProcessZone zone("America/New_York");
        // The last argument chooses the form: 1 gives "-04:00" with a colon, and 0 gives "-0500".
        // The summer instant in New York is one hour nearer UTC.
        ZoneOffsetText(&summer, text, sizeof text, 1);
        EXPECT_STREQ(text, "-04:00");
        ZoneOffsetText(&winter, text, sizeof text, 0);
        EXPECT_STREQ(text, "-0500");
    }
    {
        ScopedProcessZone zone("Asia/Kolkata");
        // Kolkata keeps its half hour and has no daylight shift.
        ZoneOffsetText(&summer, text, sizeof text, 1);
        EXPECT_STREQ(text, "+05:30");
    }
}

}  // namespace
