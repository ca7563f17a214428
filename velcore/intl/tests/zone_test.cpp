/*
 * Tests of velcore's time zone lookups and calendar zones. Names in many spellings must resolve to
 * a zone with the right bias in minutes west of UTC: Windows ids, old and new display texts, IANA
 * ids and others. An empty name stands for the process zone, and unknown names return failure and
 * clear the outputs. VTIMEZONE blocks from calendar files become zones of their own only when
 * their rules differ from their name's, and those zones are compared with named zones and listed
 * as clock changes. A zone of one yearly rule is encoded in its name, so a process that never
 * defined it can still read it.
 */
#include "process_zone.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every zone name the calendar readers and writers hand to velcore: Windows
// ids old and new, display-text places, IANA ids and the other spellings
// found in stored calendars.
const char* const kZoneNamesInUse[] = {
    "Dateline Standard Time", "Samoa Standard Time", "Hawaiian Standard Time",
    "Alaskan Standard Time", "Pacific Standard Time", "Mountain Standard Time",
    "Mexico Standard Time 2", "US Mountain Standard Time", "Central Standard Time",
    "Canada Central Standard Time", "Central Standard Time (Mexico)",
    "Central America Standard Time", "Eastern Standard Time", "US Eastern Standard Time",
    "SA Pacific Standard Time", "Atlantic Standard Time", "SA Western Standard Time",
    "Pacific SA Standard Time", "Newfoundland Standard Time", "E. South America Standard Time",
    "SA Eastern Standard Time", "Greenland Standard Time", "Mid-Atlantic Standard Time",
    "Azores Standard Time", "Cape Verde Standard Time", "GMT Standard Time",
    "Greenwich Standard Time", "Central Europe Standard Time", "Central European Standard Time",
    "Romance Standard Time", "W. Europe Standard Time", "W. Central Africa Standard Time",
    "E. Europe Standard Time", "Egypt Standard Time", "FLE Standard Time", "GTB Standard Time",
    "Israel Standard Time", "South Africa Standard Time", "Russian Standard Time",
    "Arab Standard Time", "E. Africa Standard Time", "Arabic Standard Time",
    "Iran Standard Time", "Arabian Standard Time", "Caucasus Standard Time",
    "Transitional Islamic State of Afghanistan Standard Time", "Ekaterinburg Standard Time",
    "West Asia Standard Time", "India Standard Time", "Nepal Standard Time",
    "Central Asia Standard Time", "Sri Lanka Standard Time", "N. Central Asia Standard Time",
    "Myanmar Standard Time", "SE Asia Standard Time", "North Asia Standard Time",
    "China Standard Time", "Singapore Standard Time", "Taipei Standard Time",
    "W. Australia Standard Time", "North Asia East Standard Time", "Korea Standard Time",
    "Tokyo Standard Time", "Yakutsk Standard Time", "AUS Central Standard Time",
    "Cen. Australia Standard Time", "AUS Eastern Standard Time", "E. Australia Standard Time",
    "Tasmania Standard Time", "Vladivostok Standard Time", "West Pacific Standard Time",
    "Central Pacific Standard Time", "Fiji Islands Standard Time", "New Zealand Standard Time",
    "Tonga Standard Time", "Pacific Standard Time (Mexico)", "Yukon Standard Time",
    "Easter Island Standard Time", "Eastern Standard Time (Mexico)", "Haiti Standard Time",
    "Cuba Standard Time", "Paraguay Standard Time", "Venezuela Standard Time",
    "Central Brazilian Standard Time", "Argentina Standard Time", "Montevideo Standard Time",
    "Magallanes Standard Time", "Saint Pierre Standard Time", "Bahia Standard Time", "UTC",
    "Morocco Standard Time", "Jordan Standard Time", "Middle East Standard Time",
    "Syria Standard Time", "West Bank Standard Time", "Turkey Standard Time",
    "Belarus Standard Time", "Pakistan Standard Time", "America/Los_Angeles", "America/Tijuana",
    "America/Bosie", "America/Chicago", "America/Denver", "America/Phoenix", "America/New_York",
    "America/Indiana/Indianapolis", "America/Detroit", "America/Montreal", "America/Rio_Branco",
    "America/Mexico_City", "Guadalajara", "Mexico City", "Monterrey", "America/Bogata",
    "America/Bogota", "America/Argentina/Buenos_Aires", "Argentina", "Buenos_Aires",
    "Montevideo", "America/Buenos_Aires", "America/Lima", "America/Puerto_Rico",
    "America/Edmonton", "America/Yellowknife", "America/Dawson_Creek", "America/Vancouver",
    "America/Whitehorse", "America/Toronto", "America/Iqaluit", "America/Regina",
    "America/Winnipeg", "America/Halifax", "America/St_Johns", "America/Anchorage",
    "America/Sao_Paulo", "Pacific/Honolulu", "Pacific/Guam", "Pacific/Auckland",
    "Canada/Pacific", "Canada/Mountain", "Canada/Central", "Canada/Eastern", "Atlantic/Azores",
    "Atlantic/Reykjavik", "Europe", "Europe/London", "Europe/Athens", "Europe/Helsinki",
    "Europe/Amsterdam", "Europe/Berlin", "Europe/Prague", "Europe/Belgrade", "Europe/Brussels",
    "Europe/Budapest", "Europe/Madrid", "Europe/Lisbon", "Europe/Dublin", "Europe/Edinburgh",
    "Europe/Reykjavik", "Europe/Paris", "Europe/Rome", "Europe/Vienna", "Europe/Stockholm",
    "Europe/Oslo", "Europe/Copenhagen", "Europe/Zurich", "Western/Central Europe", "Paris",
    "Madrid", "US/Eastern", "US/Central", "US/Mountain", "US/Pacific", "NorthAmerica/Eastern",
    "NorthAmerica/Central", "NorthAmerica/Mountain", "NorthAmerica/Pacific",
    "S.A. Western Standard Time", "S.A. Pacific Standard Time", "S.A. Eastern Standard Time",
    "Kaliningrad Standard Time", "US Pacific Standard Time", "US Central Standard Time",
    "Eastern Time", "Central Time", "Mountain Time", "Pacific Time", "Arizona", "US/Arizona",
    "Dublin", "Greenwich", "Australia/Adelaide", "Australia/Darwin", "Australia/Brisbane",
    "Australia/Canberra", "Australia/Melbourne", "Australia/Sydney", "Australia/Perth",
    "Adelaide", "Darwin", "Brisbane", "Canberra", "Melbourne", "Sydney", "Perth",
    "Canberra, Melbourne, Sydney", "Arabian", "Arab/E. Africa/Russian",
    "West Asia/Ekaterinburg", "Mauritius Standard Time", "Asia/Dubai", "Asia/Kuwait",
    "Asia/Riyadh", "Asia/Muscat", "Asia/Shanghai", "Asia/Hong_Kong", "Asia/Taipei",
    "Asia/Seoul", "Asia/Singapore", "Asia/Kuala_Lumpur", "Asia/Bangkok", "Asia/Ho_Chi_Minh",
    "Asia/Yangon", "Asia/Hanoi", "Asia/Phnom_Penh", "Asia/Krasnoyarsk", "Asia/Chongqing",
    "Asia/Jakarta", "Asia/Tokyo", "Asia/Calcutta", "Asia/Kolkata", "Asia/Jerusalem",
    "Africa/Johannesburg", "Africa/Cairo", "Africa/Ceuta", "Africa/Nairobi",
    "W. Central Africa Time", "S.E. Asia Standard Time", "Malay Peninsula Standard Time",
};

TEST(WindowsZones, EveryNameInUseResolves) {
    for (const char* name : kZoneNamesInUse) {
        int bias = 0, daylightBias = 0;
        // Only the return value is checked here, 1 meaning the name is known.
        EXPECT_EQ(com_GetTZInfo(name, &bias, &daylightBias, nullptr, nullptr), 1) << name;
    }
}

TEST(WindowsZones, DisplayTextsOldAndNewNameTheirZone) {
    struct Case {
        const char* name;
        int bias;
    };
    // Bias is minutes west of UTC, so UTC-08:00 gives 480 and UTC+05:45 gives -345. One zone is
    // found from a display text with a UTC or GMT prefix and from a lowercased Windows id.
    const Case cases[] = {
        {"(UTC-08:00) Pacific Time (US & Canada)", 480},
        {"(GMT-08:00) Pacific Time (US & Canada)", 480},
        {"pacific standard time", 480},
        {"(UTC-03:30) Newfoundland", 210},
        {"(UTC+05:45) Kathmandu", -345},
        {"(UTC) Coordinated Universal Time", 0},
        {"Transitional Islamic State of Afghanistan Standard Time", -270},
        {"Asia/Kolkata", -330},
    };
    FILETIME winter;
    // A mid-January date, so the Pacific and Newfoundland cases get their standard bias.
    com_Create_FileTime(1, 15, 2024, 0, 0, 0, &winter);
    for (const Case& c : cases) {
        int bias = 0;
        // Outputs that are not wanted may be passed as null.
        EXPECT_EQ(com_GetTZInfo(c.name, &bias, nullptr, nullptr, &winter), 1) << c.name;
        EXPECT_EQ(bias, c.bias) << c.name;
    }
}

TEST(WindowsZones, UnknownNamesAreSaidToBe) {
    FILETIME date;
    com_Create_FileTime(7, 1, 2024, 12, 0, 0, &date);
    // The outputs start at values the calls would not produce, showing which ones each call
    // writes.
    int shift = 77, known = 1;
    // For an unknown zone the call returns 0, clears known and leaves shift untouched.
    EXPECT_EQ(com_TZDateIsDST(&date, "Nowhere/Atlantis", &shift, &known), 0);
    EXPECT_EQ(known, 0);
    EXPECT_EQ(shift, 77);
    int bias = 5;
    // com_GetTZInfo returns 0 and sets bias to 0.
    EXPECT_EQ(com_GetTZInfo("Nowhere/Atlantis", &bias, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(bias, 0);
    char block[64] = "x", tzid[8] = "x";
    // com_GetVTimeZone returns 0 and empties both buffers.
    EXPECT_EQ(com_GetVTimeZone("Nowhere/Atlantis", block, sizeof block, tzid, sizeof tzid), 0);
    EXPECT_STREQ(block, "");
    EXPECT_STREQ(tzid, "");
}

TEST(WindowsZones, EmptyNameIsTheProcessZone) {
    struct Case {
        const char* zone;
        int bias;
        int daylightBias;
    };
    const Case cases[] = {{"America/New_York", 300, -60}, {"Asia/Kolkata", -330, 0}};
    for (const Case& c : cases) {
        // With an empty name the zone set through ScopedProcessZone is used. New York's 300 and
        // -60 differ from Kolkata's -330 and 0, since Kolkata has no daylight time.
        ScopedProcessZone zone(c.zone);
        int bias = 0, daylightBias = 0;
        EXPECT_EQ(com_GetTZInfo("", &bias, &daylightBias, nullptr, nullptr), 1);
        EXPECT_EQ(bias, c.bias) << c.zone;
        EXPECT_EQ(daylightBias, c.daylightBias) << c.zone;
        char block[4096], tzid[64];
        ASSERT_EQ(com_GetVTimeZone("", block, sizeof block, tzid, sizeof tzid), 1);
        // The TZID written for the process zone is its Windows id.
        EXPECT_STREQ(tzid, c.bias == 300 ? "Eastern Standard Time" : "India Standard Time");
    }
}

TEST(WindowsZones, VTimeZoneBlockForAWindowsId) {
    char block[4096], tzid[64];
    ASSERT_EQ(com_GetVTimeZone("W. Europe Standard Time", block, sizeof block, tzid, sizeof tzid), 1);
    EXPECT_STREQ(tzid, "W. Europe Standard Time");
    const std::string text = block;
    // The block uses bare LF line ends and starts with the TZID line. It carries a +0200 daylight
    // offset and a last-Sunday-of-March rule, and its final 14 characters are exactly
    // "END:VTIMEZONE\n".
    EXPECT_EQ(text.rfind("BEGIN:VTIMEZONE\nTZID:W. Europe Standard Time\n", 0), 0u) << text;
    EXPECT_NE(text.find("BEGIN:DAYLIGHT\n"), std::string::npos);
    EXPECT_NE(text.find("TZOFFSETTO:+0200\n"), std::string::npos);
    EXPECT_NE(text.find("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 14), "END:VTIMEZONE\n");

    // A block too large for the buffer is not cut: the caller gets nothing.
    char small[64];
    // For a buffer too small the call returns 0 and an empty string.
    EXPECT_EQ(com_GetVTimeZone("W. Europe Standard Time", small, sizeof small, tzid, sizeof tzid), 0);
    EXPECT_STREQ(small, "");
}

// A calendar file's zone that keeps the United States' rules of 1987-2006
// in every year, under the name of a zone whose rules changed in 2007.
constexpr char kDenver2006[] =
    "BEGIN:VTIMEZONE\r\nTZID:America/Denver\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0700\r\nTZOFFSETTO:-0600\r\nDTSTART:19870405T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0600\r\nTZOFFSETTO:-0700\r\nDTSTART:19671029T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

TEST(FileZones, AZoneWithRulesOfItsOwnIsKnownUnderANameOfItsOwn) {
    char name[100];
    // The block's rules differ from today's Denver rules, so it becomes a zone of its own named
    // "America/Denver~" plus a suffix.
    ASSERT_EQ(com_DefineFileZone(kDenver2006, "America/Denver", name, sizeof name), 1);
    EXPECT_EQ(std::string(name).rfind("America/Denver~", 0), 0u) << name;
    // The same block is the same zone; the name of the zone stays as it was.
    char again[100];
    ASSERT_EQ(com_DefineFileZone(kDenver2006, "America/Denver", again, sizeof again), 1);
    EXPECT_STREQ(again, name);

    // 15 March and 29 October 2007, 16:00 UTC: standard time by the file's
    // rules, daylight time by today's rules of the name.
    for (const int month : {3, 10}) {
        FILETIME at{};
        ASSERT_TRUE(com_Create_FileTime(month, month == 3 ? 15 : 29, 2007, 16, 0, 0, &at));
        int shift = 0, known = 0;
        EXPECT_EQ(com_TZDateIsDST(&at, name, &shift, &known), 0) << month;
        EXPECT_EQ(known, 1);
        EXPECT_NE(com_TZDateIsDST(&at, "America/Denver", &shift, &known), 0) << month;
        FILETIME wall{};
        ASSERT_EQ(com_TZFileTimeToLocalFileTime(&at, name, &wall), 1);
        // In standard time at -0700, wall time and UTC are 420 minutes apart.
        EXPECT_EQ(com_FTDifference(&wall, &at), 7 * 60);
    }

    // Written out, the zone keeps its own rules and name.
    char block[4096], tzid[128];
    ASSERT_EQ(com_GetVTimeZone(name, block, sizeof block, tzid, sizeof tzid), 1);
    EXPECT_STREQ(tzid, name);
    const std::string text = block;
    EXPECT_EQ(text.rfind(std::string("BEGIN:VTIMEZONE\nTZID:") + name + "\n", 0), 0u) << text;
    // Written back, the block holds the file's April and October rules rather than today's.
    EXPECT_NE(text.find("BYMONTH=4;BYDAY=1SU"), std::string::npos) << text;
    EXPECT_NE(text.find("BYMONTH=10;BYDAY=-1SU"), std::string::npos) << text;
}

TEST(FileZones, ABlockWithTheRulesOfItsNameOrUnreadableDefinesNothing) {
    constexpr char kLosAngeles[] =
        "BEGIN:VTIMEZONE\nTZID:America/Los_Angeles\nBEGIN:DAYLIGHT\nTZOFFSETFROM:-0800\nTZOFFSETTO:-0700\n"
        "DTSTART:20070311T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\nBEGIN:STANDARD\n"
        "TZOFFSETFROM:-0700\nTZOFFSETTO:-0800\nDTSTART:20071104T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
        "END:STANDARD\nEND:VTIMEZONE\n";
    char name[100] = "x";
    // A block whose rules match its name's zone defines nothing: it returns 0 with an empty name.
    // A block with no parts, one without TZOFFSETFROM and a null block also return 0.
    EXPECT_EQ(com_DefineFileZone(kLosAngeles, "America/Los_Angeles", name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(com_DefineFileZone("BEGIN:VTIMEZONE\nTZID:X\nEND:VTIMEZONE\n", "X", name, sizeof name), 0);
    // A part without TZOFFSETFROM.
    EXPECT_EQ(com_DefineFileZone("BEGIN:VTIMEZONE\nTZID:X\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                                 "TZOFFSETTO:-0330\nEND:STANDARD\nEND:VTIMEZONE\n",
                                 "X", name, sizeof name),
              0);
    EXPECT_EQ(com_DefineFileZone(nullptr, "X", name, sizeof name), 0);
}

// Hour and minute default to 0, giving midnight UTC.
FILETIME UtcAt(int year, int month, int day, int hour = 0, int minute = 0) {
    FILETIME at{};
    com_Create_FileTime(month, day, year, hour, minute, 0, &at);
    return at;
}

// A block as Google writes New York: today's rules from 1970 on.
constexpr char kGoogleNewYork[] =
    "BEGIN:VTIMEZONE\nTZID:America/New_York\nX-LIC-LOCATION:America/New_York\nBEGIN:DAYLIGHT\n"
    "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nTZNAME:EDT\nDTSTART:19700308T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\nBEGIN:STANDARD\nTZOFFSETFROM:-0400\n"
    "TZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:19701101T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
    "END:STANDARD\nEND:VTIMEZONE\n";

// A file's zone that differs from its name's in some years keeps the same
// clock in others: over those it is that zone.
TEST(FileZones, AZoneOfItsOwnAgreesWithItsNamesZoneOverSomeYears) {
    char name[100];
    // Defined under the Windows id, the block still differs from Eastern time before 2007, so a
    // zone of its own is made.
    ASSERT_EQ(com_DefineFileZone(kGoogleNewYork, "Eastern Standard Time", name, sizeof name), 1);
    const FILETIME from2024 = UtcAt(2024, 1, 1), until2037 = UtcAt(2037, 12, 31);
    // Returns 1 when both zones change the clock at the same moments over the span: from 2024 the
    // block's rules equal today's, under the Windows id or the IANA id. In 2006 the block uses
    // March and November while the real zone used April and October, so 0. Chicago has another
    // offset, and an unknown name also gives 0.
    EXPECT_EQ(com_SameZoneChanges(name, "Eastern Standard Time", &from2024, &until2037), 1);
    EXPECT_EQ(com_SameZoneChanges(name, "America/New_York", &from2024, &until2037), 1);
    const FILETIME from2006 = UtcAt(2006, 1, 1), until2006 = UtcAt(2006, 12, 31);
    EXPECT_EQ(com_SameZoneChanges(name, "Eastern Standard Time", &from2006, &until2006), 0);
    EXPECT_EQ(com_SameZoneChanges(name, "America/Chicago", &from2024, &until2037), 0);
    EXPECT_EQ(com_SameZoneChanges(name, "No/Such_Zone", &from2024, &until2037), 0);

    ZoneClockChange changes[4];
    const FILETIME until2024 = UtcAt(2024, 12, 31);
    // With room for 4, the year 2024 holds 2 changes.
    ASSERT_EQ(com_GetZoneChanges(name, &from2024, &until2024, changes, 4), 2);
    // 02:00 at -0500 on 10 March is 07:00 UTC, and the offset becomes -240 minutes, 60 of them
    // daylight.
    const FILETIME spring = UtcAt(2024, 3, 10, 7);
    EXPECT_EQ(com_FTDifference(&spring, &changes[0].At), 0);
    EXPECT_EQ(changes[0].OffsetMinutes, -240);
    EXPECT_EQ(changes[0].DaylightMinutes, 60);
    // 02:00 at -0400 on 3 November is 06:00 UTC, and the offset goes back to -300 with no daylight
    // part.
    const FILETIME autumn = UtcAt(2024, 11, 3, 6);
    EXPECT_EQ(com_FTDifference(&autumn, &changes[1].At), 0);
    EXPECT_EQ(changes[1].OffsetMinutes, -300);
    EXPECT_EQ(changes[1].DaylightMinutes, 0);
    // An unknown zone returns -1 rather than 0.
    EXPECT_EQ(com_GetZoneChanges("No/Such_Zone", &from2024, &until2024, changes, 4), -1);
}

// A zone of one yearly rule is named by its rule, so that a process that
// never defined it knows it by that name.
TEST(FileZones, AZoneOfOneRuleIsKnownByItsNameAlone) {
    char name[100];
    const FILETIME toStandard = UtcAt(2006, 10, 29, 2), toDaylight = UtcAt(2006, 4, 2, 2);
    // Bias 420 and daylight bias -60 give offset -0700 and daylight +60. 2 April and 29 October
    // 2006 are the first and fifth Sundays of their months, giving 4.1.0.0200 and 10.5.0.0200 as
    // month, week, weekday and time. The given suffix after '~' is replaced.
    ASSERT_EQ(com_DefineRuleZone("America/Denver~0123abcd", 420, -60, &toStandard, &toDaylight, name, sizeof name), 1);
    EXPECT_STREQ(name, "America/Denver~-0700+60/4.1.0.0200/10.5.0.0200");

    // Never defined here: the first Sunday of April and the last of October,
    // in 2007 too.
    const char* const elsewhere = "Mountain~-0700+60/4.1.0.0200/10.5.0.0200";
    int shift = 0, known = 0;
    const FILETIME march2007 = UtcAt(2007, 3, 15, 16), april2007 = UtcAt(2007, 4, 9, 16), november2007 = UtcAt(2007, 11, 1, 16);
    // 15 March 2007 is before the April start, so standard time. 9 April is daylight with a shift
    // of 60, and 1 November is past the 28 October end, so standard again.
    EXPECT_EQ(com_TZDateIsDST(&march2007, elsewhere, &shift, &known), 0);
    EXPECT_EQ(known, 1);
    EXPECT_NE(com_TZDateIsDST(&april2007, elsewhere, &shift, &known), 0);
    EXPECT_EQ(shift, 60);
    EXPECT_EQ(com_TZDateIsDST(&november2007, elsewhere, &shift, &known), 0);
    const FILETIME from = UtcAt(2003, 1, 1), until = UtcAt(2006, 12, 31);
    // Denver kept this same rule from 2003 to 2006, so the clock changes match over those years.
    EXPECT_EQ(com_SameZoneChanges(elsewhere, "America/Denver", &from, &until), 1);
    // Written out, its VTIMEZONE holds the rule under the name.
    char block[4096], tzid[128];
    ASSERT_EQ(com_GetVTimeZone(elsewhere, block, sizeof block, tzid, sizeof tzid), 1);
    EXPECT_STREQ(tzid, elsewhere);
    // The VTIMEZONE holds the April rule read from the name.
    EXPECT_NE(std::string(block).find("BYMONTH=4;BYDAY=1SU"), std::string::npos) << block;

    // A zone without daylight time; names that describe no rule.
    int bias = 0;
    // With no daylight part the name gives only its offset: +0530 is a bias of -330.
    EXPECT_EQ(com_GetTZInfo("Somewhere~+0530", &bias, nullptr, nullptr, &march2007), 1);
    EXPECT_EQ(bias, -330);
    // Each of these is rejected: a suffix that is no rule, month 13, a single transition, zero
    // daylight minutes, a two-digit offset, a trailing blank and +1500.
    for (const char* bad : {"X~0123abcd", "X~-0700+60/13.1.0.0200/10.5.0.0200", "X~-0700+60/4.1.0.0200",
                            "X~-0700+0/4.1.0.0200/10.5.0.0200", "X~-07", "X~-0700 ", "X~+1500"})
        EXPECT_EQ(com_GetTZInfo(bad, nullptr, nullptr, nullptr, &march2007), 0) << bad;
}

}  // namespace
