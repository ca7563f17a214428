// libical expands each repeating record's rule (velcore's RRULE of it, from
// its start in the process zone) to the same starts, in UTC, as the
// "RepeatDates" the recurring writer stores, for every pattern, across a
// daylight-saving change, under a northern and a southern zone.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_item_values.h"
#include "notes_cal_writer.h"
#include "notes_fixture.h"
#include "notes_note_probe.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "process_zone.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// The seconds from the FILETIME epoch (1601-01-01) to the Unix epoch, expressed in minutes:
// 194074560.
constexpr long long kUnixEpochMinutes = 11644473600LL / 60;

// FILETIME counts 100 ns ticks, and 600000000 ticks make one minute. The division truncates to
// whole minutes before the epoch offset is taken away and the result turned back into seconds, so
// any seconds are dropped on both sides of the comparison.
long long UnixSeconds(const FILETIME& t) {
    return (static_cast<long long>((static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 600000000ULL) -
            kUnixEpochMinutes) * 60;
}

// A UTC date from a wall-clock time of the process zone.
FILETIME Local(int y, int m, int d, int h) {
    // The wall time is first built as if it were UTC. The zone offset com_DateIsDST reports for it
    // is then removed, and one more hour is taken off if the resulting instant is in daylight
    // time.
    FILETIME wall{};
    com_Create_FileTime(m, d, y, h, 0, 0, &wall);
    int offset = 0;
    com_DateIsDST(&wall, &offset);
    FILETIME utc = wall;
    com_OffsetFileTimeVal(&utc, -offset);
    if (com_DateIsDST(&utc, nullptr)) com_OffsetFileTimeVal(&utc, -60);
    return utc;
}

// The day of its month of the N-th (5: the last) day whose weekday is in
// Mask.
int NthDay(int Year, int Month, int N, int Mask) {
    // Walks days 1 to 31 and stops at the first day com_Create_FileTime rejects, which is the
    // month's end. For N of 5 it keeps the last match; if fewer than N days match, the last match
    // is also returned. Example: March 2026 with mask 0x04 has Tuesdays on the 3rd and 10th, so
    // N=2 gives 10.
    int count = 0, found = 0;
    for (int day = 1; day <= 31; ++day) {
        FILETIME date{};
        if (!com_Create_FileTime(Month, day, Year, 12, 0, 0, &date)) break;
        if (!(Mask & (1 << FileTimeToSystemTime(date).wDayOfWeek))) continue;
        found = day;
        if (N != 5 && ++count == N) break;
    }
    return found;
}

// libical's starts (Unix seconds) of the record's rule from its start.
std::set<long long> LibicalStarts(const mdat* r) {
    // Builds a calendar holding velcore's VTIMEZONE, plus an event whose DTSTART is the record's
    // local start under that TZID and whose RRULE is velcore's. libical then walks that rule.
    char rule[512] = "", zone[8192] = "", tzid[128] = "";
    EXPECT_GT(com_Genrrule(r, rule, sizeof rule), 0);
    EXPECT_EQ(com_GetVTimeZone("", zone, sizeof zone, tzid, sizeof tzid), 1);
    FILETIME local{};
    com_TimeToLocal(&r->StartDate, &local);
    const SYSTEMTIME p = FileTimeToSystemTime(local);
    char start[32];
    // Seconds are written as 00, which matches the whole minutes UnixSeconds keeps.
    std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d00", p.wYear, p.wMonth, p.wDay, p.wHour, p.wMinute);
    const std::string text = std::string("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\n") + zone +
                             "BEGIN:VEVENT\nUID:peer\nDTSTAMP:20260101T000000Z\nDTSTART;TZID=" + tzid + ":" + start +
                             "\nRRULE:" + rule + "\nEND:VEVENT\nEND:VCALENDAR\n";
    std::set<long long> out;
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    if (!calendar) {
        ADD_FAILURE() << "libical could not parse:\n" << text;
        return out;
    }
    icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    const icaltimetype dtstart = icalcomponent_get_dtstart(event);
    icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), dtstart);
    // The 1000-start cap stops a rule with no end from looping forever. An iterator that runs out
    // returns the null time.
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && out.size() < 1000;
         t = icalrecur_iterator_next(it))
        out.insert(static_cast<long long>(icaltime_as_timet_with_zone(t, t.zone ? t.zone : dtstart.zone)));
    icalrecur_iterator_free(it);
    icalcomponent_free(calendar);
    return out;
}

class NotesRecurPeerTest : public notes::testing::MailFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gSession.notesUser = gSession.logonUser = "CN=Jane Doe/O=Acme";
        SetTextDirection(TextDirection::Write);
        gNotes.d127 = true;
    }
    void TearDown() override {
        gSession = NotesSession{};
        gNotes = NotesSettings{};
        MailFixture::TearDown();
    }

    // The starts of the parent's "RepeatDates" (Unix seconds).
    std::set<long long> WrittenStarts(const char* title) {
        // Scans every document for the one whose Subject is `title` with $CSFlags "c". Each
        // RepeatDates TIMEDATE is split by TimeToParts, rebuilt as a FILETIME from those fields,
        // and turned into Unix seconds. Notes that fail to open are skipped.
        std::set<long long> out;
        for (notes::NOTEID id : notes_probe::DocumentIds(db_)) {
            notes::NOTEHANDLE note = nullptr;
            if (notes::NSFNoteOpen(db_, id, 0, &note)) continue;
            if (notes_probe::Text(note, "Subject") == title && notes_probe::Text(note, "$CSFlags") == "c")
                for (const notes::TIMEDATE& d : notes_probe::Times(note, "RepeatDates")) {
                    notes::TIME parts;
                    parts.GM = d;
                    notes::TimeToParts(&parts);
                    FILETIME utc{};
                    com_Create_FileTime(parts.month, parts.day, parts.year, parts.hour, parts.minute, 0, &utc);
                    out.insert(UnixSeconds(utc));
                }
            notes::NSFNoteClose(note);
        }
        return out;
    }
};

TEST_P(NotesRecurPeerTest, RepeatDatesEqualLibicalsExpansion) {
    ScopedProcessZone zone(GetParam());
    // New York starts daylight time in March and Sydney ends it in April, so each zone starts its
    // series in the month before its own change.
    const bool south = std::strcmp(GetParam(), "Australia/Sydney") == 0;
    // Each series starts in the month before the zone's clock changes.
    const int month = south ? 3 : 2, year = 2026;
    struct Case {
        const char* title;
        int type, interval, index, days, day, occurrences;
        int startDay;
    } const cases[] = {
        {"daily", RECUR_DAILY, 3, 0, 0, 0, 20, 20},
        {"weekly", RECUR_WEEKLY, 1, 0, 0x2A, 0, 15, 2},
        {"fortnightly", RECUR_WEEKLY, 2, 0, 0x12, 0, 8, 2},
        {"working days", RECUR_WEEKDAYS, 1, 0, 0x3E, 0, 30, 2},
        {"monthly 31", RECUR_MONTHLY, 1, 0, 0, 31, 14, 28},
        {"monthly second Tuesday", RECUR_MONTHLY_NTH, 1, 2, 0x04, 0, 6, 10},
        {"monthly last Friday", RECUR_MONTHLY_NTH, 1, 5, 0x20, 0, 6, 27},
        {"yearly", RECUR_YEARLY, 1, 0, 0, 15, 5, 15},
        {"yearly first Sunday", RECUR_YEARLY_NTH, 1, 1, 0x01, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto record = std::make_unique<mdat>();
        mdat* r = record.get();
        com_ResetObject(r);
        std::snprintf(r->ApptTitle, sizeof r->ApptTitle, "%s", c.title);
        r->ObjectType = OBJ_APPT;
        r->Recur_Type = static_cast<short>(c.type);
        r->Interval = c.interval;
        r->Index = c.index;
        r->DaysOfWeek = c.days;
        r->Day = c.day;
        r->EndType = RECUR_END_AFTER;
        r->Occurrences = c.occurrences;
        int startDay = c.startDay;
        // A day-31 series begins on the month's last day: 28 February in 2026 or 31 March.
        if (c.type == RECUR_MONTHLY) startDay = month == 2 ? 28 : 31;
        // Nth patterns begin on their own first matching day, for example the second Tuesday of
        // February 2026 is the 10th, so the start is itself an occurrence.
        if (c.type == RECUR_MONTHLY_NTH || c.type == RECUR_YEARLY_NTH) startDay = NthDay(year, month, c.index, c.days);
        r->StartDate = Local(year, month, startDay, 9);
        FILETIME local{};
        com_TimeToLocal(&r->StartDate, &local);
        // Month, and for the yearly pattern Day too, are taken from the local start, so the yearly
        // rule falls on the start's own date.
        r->Month = FileTimeToSystemTime(local).wMonth;
        if (c.type == RECUR_YEARLY) r->Day = FileTimeToSystemTime(local).wDay;
        r->EndDate = r->StartDate;
        com_OffsetFileTimeVal(&r->EndDate, 45);
        // libical's expansion is taken from the record before the writer runs.
        const std::set<long long> expected = LibicalStarts(r);
        ASSERT_EQ(WriteNotesCal(r, dir_.c_str()), 0);
        EXPECT_EQ(WrittenStarts(c.title), expected);
        // This guards against a match that happens because libical stopped early.
        EXPECT_EQ(expected.size(), static_cast<size_t>(c.occurrences)) << "the series runs its whole count";
        com_Deallocate_All(r, dir_.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, NotesRecurPeerTest, ::testing::Values("America/New_York", "Australia/Sydney"));

}  // namespace
