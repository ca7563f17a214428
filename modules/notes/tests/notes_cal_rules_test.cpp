// The pure rules of the calendar, contact and task readers: the daylight
// period of a zone text, the n-th weekday, a series' recurrence pattern from
// its repeat items, category codes, attendees and the name routines.
#include "notes_cal_dates.h"
#include "notes_cal_reader.h"
#include "notes_cal_repeat.h"
#include "notes_contact_names.h"
#include "notes_entry_parts.h"
#include "notes_session.h"
#include "process_zone.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

FILETIME At(int Year, int Month, int Day, int Hour, int Minute = 0) {
    FILETIME t{};
    com_Create_FileTime(Month, Day, Year, Hour, Minute, 0, &t);
    return t;
}

// Week 1 to 4 counts from the first such weekday and week 5 picks the last one. Weekday 1 is
// Sunday and 7 is Saturday. Trace: March 2026 begins on a Sunday, so its second Sunday is the 8th;
// February 2026 has four Saturdays, so week 5 gives the 28th.
TEST(NotesCalDates, NthWeekdayCountsFromTheFirstAndFiveIsTheLast) {
    struct Case {
        int year, month, week, weekday, day;
    } const cases[] = {
        {2026, 3, 2, 1, 8},    // second Sunday of March
        {2026, 11, 1, 1, 1},   // first Sunday of November
        {2026, 10, 5, 1, 25},  // last Sunday of October
        {2026, 2, 5, 7, 28},   // last Saturday of a four-Saturday month
        {2024, 2, 5, 5, 29},   // the leap day is a Thursday
    };
    for (const Case& c : cases) {
        FILETIME out{};
        ASSERT_TRUE(NthWeekdayOfMonth(&out, c.year, c.month, c.week, c.weekday));
        // The expected value is the same day at 02:00, so a found day compares equal only when its
        // time also lands at two in the morning.
        EXPECT_EQ(LocalMinutes(out), LocalMinutes(At(c.year, c.month, c.day, 2))) << c.month << "/" << c.week;
    }
    FILETIME out{};
    // Each triple breaks one limit: month 13, week 0, week 6, weekday 0 or weekday 8. So a valid
    // call needs month 1 to 12, week 1 to 5 and weekday 1 to 7.
    for (const auto& bad : {std::array<int, 3>{13, 1, 1}, {3, 0, 1}, {3, 6, 1}, {3, 2, 0}, {3, 2, 8}})
        EXPECT_FALSE(NthWeekdayOfMonth(&out, 2026, bad[0], bad[1], bad[2]));
}

// The zone text carries Z, DO (zero turns daylight time off) and DL, whose six numbers are the
// start month, week and weekday and then the end month, week and weekday. Week -1 is accepted as
// the last week: Berlin's period ends on the last Sunday of October 2026, the 25th, so the 26th is
// outside it. The US cases at 01:00 and 03:00 on 8 March straddle the switch.
TEST(NotesCalDates, ZoneRuleDaylightPeriods) {
    const char* us = "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern";
    const char* sydney = "Z=-10$DO=1$DL=10 1 1 4 1 1$ZX=0$ZN=AUS Eastern";
    const char* berlin = "Z=-1$DO=1$DL=3 -1 1 10 -1 1$ZX=0$ZN=W. Europe";
    struct Case {
        const char* text;
        FILETIME date;
        bool dst;
    } const cases[] = {
        {us, At(2026, 7, 20, 15), true},
        {us, At(2026, 1, 20, 15), false},
        {us, At(2026, 3, 8, 1), false},
        {us, At(2026, 3, 8, 3), true},
        {"Z=5$DO=0$DL=3 2 1 11 1 1", At(2026, 7, 20, 15), false},
        {"Z=5$DO=1", At(2026, 7, 20, 15), false},
        {"Z=5$DO=1$DL=3 9 1 11 1 1", At(2026, 7, 20, 15), false},  // week out of range: no rule
        {sydney, At(2026, 12, 20, 15), true},                        // the end lies in the next year
        {sydney, At(2026, 7, 20, 15), false},
        {sydney, At(2026, 3, 6, 10), true},  // in the period begun the October before
        {sydney, At(2026, 4, 5, 3), false},
        {berlin, At(2026, 7, 20, 15), true},
        {berlin, At(2026, 10, 26, 3), false},
    };
    // The year is passed apart from the date; the rule's start and end days are worked out in 2026
    // for every case.
    for (const Case& c : cases)
        EXPECT_EQ(IsZoneRuleDST(c.date, 2026, c.text), c.dst) << c.text << " " << LocalMinutes(c.date);
}

// With no zone text the answer comes from the process zone. gSession.bias is global, so it is set
// for the call and put back to zero for later tests.
TEST(NotesCalDates, EmptyZoneTextAsksTheProcessZone) {
    ScopedProcessZone zone("America/New_York");
    gSession.bias = 300;
    EXPECT_TRUE(IsZoneRuleDST(At(2026, 7, 20, 10), 2026, ""));
    EXPECT_FALSE(IsZoneRuleDST(At(2026, 1, 20, 10), 2026, ""));
    gSession.bias = 0;
}

// Hour -1 marks a date without a time of day and lands at noon. With hour 9 and minute -1 the
// result compares equal to 09:00, so the minute is read as zero and the 30 seconds do not move the
// compared minutes.
TEST(NotesCalDates, PartsWithoutTimeOfDay) {
    notes::TIME parts;
    parts.year = 2026, parts.month = 5, parts.day = 4, parts.hour = -1, parts.minute = -1;
    FILETIME out{};
    ASSERT_TRUE(PartsToFileTime(parts, &out));
    EXPECT_EQ(LocalMinutes(out), LocalMinutes(At(2026, 5, 4, 12)));
    parts.hour = 9, parts.minute = -1, parts.second = 30;
    ASSERT_TRUE(PartsToFileTime(parts, &out));
    EXPECT_EQ(LocalMinutes(out), LocalMinutes(At(2026, 5, 4, 9)));
}

// Rule fixes the series start at weekday 1, day 15 and month 6. The yearly case expects exactly
// these as Day and Month, and a one-entry weekly adjust list falls back to the start weekday.
RepeatRule Rule(const char* Unit, double For, const char* ForUnit, const char* Interval,
                std::vector<std::string> Adjust, const char* How = "F") {
    RepeatRule r;
    r.unit = Unit;
    r.repeatFor = For;
    r.forUnit = ForUnit;
    r.interval = Interval;
    r.adjust = std::move(Adjust);
    r.how = How;
    r.startWeekday = 1;
    r.startDay = 15;
    r.startMonth = 6;
    return r;
}

// In the first case adjust {"1","3"} sets DaysOfWeek bits 1 and 3, giving 2+8=10. Ten weeks at
// every second week gives five weeks of two days, so 10 occurrences. The second case expects days
// 2, the start weekday's bit, not bit 5. "2.3" is week 2, weekday 3: Index 2 and DaysOfWeek 8.
// Fourteen days every two days gives 7 occurrences. Two years of months gives 24. How "U" ends by
// date with no count.
TEST(NotesCalRepeat, PatternsFromRepeatItems) {
    struct Case {
        const char* name;
        RepeatRule rule;
        short type;
        int interval, days, day, index, month, endType, occurrences;
    } const cases[] = {
        {"weekly Mon+Wed every 2 weeks for 10", Rule("W", 10, "W", "2", {"1", "3"}), RECUR_WEEKLY, 2, 10, 0, 0, 0,
         RECUR_END_AFTER, 10},
        {"weekly one day: the start's weekday", Rule("W", 4, "W", "1", {"5"}), RECUR_WEEKLY, 1, 2, 0, 0, 0,
         RECUR_END_AFTER, 4},
        {"weekly for 2 months", Rule("W", 2, "M", "1", {"1"}), RECUR_WEEKLY, 1, 2, 0, 0, 0, RECUR_END_AFTER, 9},
        {"monthly on the 15th for 2 years", Rule("MD", 2, "Y", "1", {"15"}), RECUR_MONTHLY, 1, 0, 15, 0, 0,
         RECUR_END_AFTER, 24},
        {"monthly by position week 2 weekday 3", Rule("MP", 6, "M", "1", {"2.3"}), RECUR_MONTHLY_NTH, 1, 8, 0, 2, 0,
         RECUR_END_AFTER, 6},
        {"daily for 2 weeks every 2 days", Rule("D", 14, "D", "2", {}), RECUR_DAILY, 2, 0, 0, 0, 0, RECUR_END_AFTER,
         7},
        {"daily for 1 week", Rule("D", 1, "W", "1", {}), RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_AFTER, 7},
        {"yearly until a date", Rule("YD", 5, "Y", "1", {}, "U"), RECUR_YEARLY, 1, 0, 15, 0, 6, RECUR_END_BY_DATE, 0},
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<mdat>();
        ASSERT_TRUE(ApplyRepeatPattern(c.rule, r.get())) << c.name;
        EXPECT_EQ(r->Recur_Type, c.type) << c.name;
        EXPECT_EQ(r->Interval, c.interval) << c.name;
        EXPECT_EQ(r->DaysOfWeek, c.days) << c.name;
        EXPECT_EQ(r->Day, c.day) << c.name;
        EXPECT_EQ(r->Index, c.index) << c.name;
        EXPECT_EQ(r->Month, c.month) << c.name;
        EXPECT_EQ(r->EndType, c.endType) << c.name;
        EXPECT_EQ(r->Occurrences, c.occurrences) << c.name;
    }
}

// Each rule here has no pattern this reader can express, or it holds an index out of range.
// Weekday 7 is refused for a weekly rule, day 32 and week 6 are refused, and an interval that is
// zero or empty is refused.
TEST(NotesCalRepeat, RulesWithoutPatternOrWithBadIndexes) {
    RepeatRule weekends = Rule("D", 5, "D", "1", {});
    weekends.weekends = "N";
    RepeatRule fromEnd = Rule("MD", 5, "M", "1", {"15"});
    fromEnd.fromEnd = "1";
    struct Case {
        const char* name;
        RepeatRule rule;
    } const cases[] = {
        {"yearly every 2 years", Rule("YD", 4, "Y", "2", {})},
        {"custom dates", Rule("C", 3, "D", "1", {})},
        {"unknown unit", Rule("Q", 3, "D", "1", {})},
        {"weekends left out", weekends},
        {"monthly from the end", fromEnd},
        {"monthly on two days", Rule("MD", 5, "M", "1", {"1", "15"})},
        {"weekday 7", Rule("W", 5, "W", "1", {"1", "7"})},
        {"weekday not a number", Rule("W", 5, "W", "1", {"1", "x"})},
        {"day 32", Rule("MD", 5, "M", "1", {"32"})},
        {"week 6", Rule("MP", 5, "M", "1", {"6.1"})},
        {"weekday 9 by position", Rule("MP", 5, "M", "1", {"2.9"})},
        {"position without weekday", Rule("MP", 5, "M", "1", {"2"})},
        {"interval 0", Rule("D", 5, "D", "0", {})},
        {"interval empty", Rule("W", 5, "W", "", {"1"})},
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<mdat>();
        EXPECT_FALSE(ApplyRepeatPattern(c.rule, r.get())) << c.name;
    }
}

TEST(NotesCalFields, CategoryCodesAndAttendees) {
    // Codes expand to their names, a leading space is trimmed (" X" becomes "X"), unknown codes
    // pass through, and each entry gets a closing ';'.
    EXPECT_EQ(ExpandCategoryCodes("V;PC; X"), "Vacation;Phone Call;X;");
    EXPECT_EQ(ExpandCategoryCodes("H;P;T;C"), "Holiday;Projects;Travel;Clients;");
    // 300 bytes of input come back capped at 256.
    EXPECT_EQ(ExpandCategoryCodes(std::string(300, 'a')).size(), 256u);

    auto r = std::make_unique<mdat>();
    // Four calls store three recipients. The call with no name and only an address adds nothing. A
    // "CN=" name is shortened to its common name and the full text is kept as the address. An
    // address of "." is stored empty. The fourth argument true turns Carl into RECIP_ORGANIZER
    // despite RECIP_TO.
    AddAttendee(r.get(), "CN=Ann Lee/O=Acme", "", false, 0, RECIP_TO);
    AddAttendee(r.get(), "Bob Roe", ".", false, 0, RECIP_CC);
    AddAttendee(r.get(), "", "x@example.org", false, 0, RECIP_CC);
    AddAttendee(r.get(), "Carl", "carl@example.org", true, 0, RECIP_TO);
    ASSERT_EQ(r->nrecip, 3);
    EXPECT_STREQ(r->RecipList[0]->RecipName, "Ann Lee");
    EXPECT_STREQ(r->RecipList[0]->RecipEmail, "CN=Ann Lee/O=Acme");
    EXPECT_STREQ(r->RecipList[1]->RecipName, "Bob Roe");
    EXPECT_STREQ(r->RecipList[1]->RecipEmail, "");
    EXPECT_EQ(r->RecipList[1]->RecipType, RECIP_CC);
    EXPECT_EQ(r->RecipList[2]->RecipType, RECIP_ORGANIZER);
    com_ResetObject(r.get());
}

TEST(NotesContactNames, NameRoutines) {
    // The CN=, OU= and O= labels are dropped in either case, and a trailing "@Acme" domain is
    // kept.
    EXPECT_EQ(ShortenNotesName("CN=Ann Lee/OU=Sales/O=Acme"), "Ann Lee/Sales/Acme");
    EXPECT_EQ(ShortenNotesName("CN=Ann Lee/ou=Sales/o=Acme@Acme"), "Ann Lee/Sales/Acme@Acme");
    // Only the first ';' piece is used, cut at '/', and "Dr." keeps its period. The single-letter
    // piece "x" yields an empty result.
    EXPECT_EQ(PickDisplayPart("Ann Lee/Acme; Ann Lee; ann"), "Ann Lee");
    EXPECT_EQ(PickDisplayPart("Dr. Ann Lee/Acme"), "Dr. Ann Lee");
    EXPECT_EQ(PickDisplayPart("x;"), "");
    // Apostrophes and hyphens are part of a name; so is every byte of a
    // group character, a '\\' or '[' after a Japanese group byte included.
    EXPECT_EQ(PickDisplayPart("Ann O'Brien/Acme"), "Ann O'Brien");
    // The cut falls at '<', so the space before the address stays in the result.
    EXPECT_EQ(PickDisplayPart("J\x81rgen M\x81ller-L\x81" "denscheidt <j@acme.example>"),
              "J\x81rgen M\x81ller-L\x81" "denscheidt ");
    const std::string sony = "\x10\x83\x5C\x10\x83\x6A\x10\x81\x5B \x10\x91\xBE\x10\x98\x59";
    EXPECT_EQ(PickDisplayPart(sony + "/Acme"), sony);
    // Only the text inside the first pair of quotes is kept; text without quotes is returned
    // unchanged.
    EXPECT_EQ(StripQuotes("\"Ann Lee\" extra"), "Ann Lee");
    EXPECT_EQ(StripQuotes("Ann"), "Ann");
    std::string list;
    // Names are trimmed and a repeat of "Work" is skipped.
    AddMasterCategories(list, "Work; Home;Work", 2048);
    EXPECT_EQ(list, "Work;Home;");
    // "Work;Home;" is 10 bytes and "Travel;" would add 7, making 17, which is over the 12-byte
    // limit, so nothing is added.
    AddMasterCategories(list, "Travel", 12);
    EXPECT_EQ(list, "Work;Home;");
}

TEST(NotesEntryParts, CutsOnACharacterBoundary) {
    // "\x10\x82\x01" and the like are one character of three bytes; a cut
    // that would split one leaves it out.
    const std::string text("ab\x14\x00\xe9", 5);
    // Bytes 2 to 4 form one three-byte character, so a cut at 4 drops all of it and leaves "ab"; a
    // cut at 5 keeps the whole text.
    EXPECT_EQ(CutOnCharacter(text, 4), "ab");
    EXPECT_EQ(CutOnCharacter(text, 5), text);
    EXPECT_EQ(CutOnCharacter("abc", 2), "ab");
}

}  // namespace
