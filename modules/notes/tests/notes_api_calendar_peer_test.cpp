// libical and python3-icalendar read the calendar text of API calendar mode
// ("temp.vcs", LMBCS, turned into UTF-8 by uconv): start, end, rule, EXDATEs,
// attendees and changed occurrences equal the record's, under a northern and
// a southern zone and across a daylight-saving change.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filetime_ticks.h"
#include "notes_entry_write_fixture.h"
#include "peer_process.h"
#include "process_zone.h"

namespace {

constexpr const char* kPeerPython = "/usr/bin/python3";
// Seconds from the FILETIME epoch (1601) to the Unix epoch (1970).
constexpr long long kUnixEpochSeconds = 11644473600LL;

// Gives whole seconds since 1970: the tick count is divided down to seconds and the epoch gap
// subtracted, so a FILETIME at 1970-01-01 00:00 UTC gives 0.
long long UnixSeconds(const FILETIME& t) {
    return static_cast<long long>(FileTimeTicks(t) / kTicksPerSecond) - kUnixEpochSeconds;
}

// What a reader gives back: "start end|rule|exdates|attendees|changed",
// instants in seconds since 1970, each changed occurrence as
// "original>start end title".
const char* kPythonReader = R"(
import sys, icalendar, datetime
cal = icalendar.Calendar.from_ical(sys.stdin.read())
ev = next(c for c in cal.walk('VEVENT'))
def secs(v):
    d = v.dt
    if not isinstance(d, datetime.datetime):
        d = datetime.datetime(d.year, d.month, d.day).astimezone()
    return str(int(d.timestamp()))
rule = ev.get('RRULE')
rule = rule.to_ical().decode() if rule else ''
ex = ev.get('EXDATE')
ex = ex if isinstance(ex, list) else ([ex] if ex else [])
exdates = ','.join(secs(d) for e in ex for d in e.dts)
att = ev.get('ATTENDEE')
att = att if isinstance(att, list) else ([att] if att else [])
people = ','.join(str(a.params.get('CN')) + '=' + str(a)[7:] for a in att)
changed = ','.join(secs(c['RECURRENCE-ID']) + '>' + secs(c['DTSTART']) + ' ' + secs(c['DTEND']) + ' ' +
                   str(c['SUMMARY']) for c in cal.walk('VEVENT') if 'RECURRENCE-ID' in c)
print(secs(ev['DTSTART']) + ' ' + secs(ev['DTEND']) + '|' + rule + '|' + exdates + '|' + people + '|' + changed)
)";

// Gives the same five bar-separated fields as kPythonReader, read from the first VEVENT. It
// returns "unparsed" when libical cannot parse the text, and an empty string when the text holds
// no VEVENT.
std::string LibicalReading(const std::string& utf8) {
    icalcomponent* root = icalparser_parse_string(utf8.c_str());
    if (!root) return "unparsed";
    icalcomponent* ev = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    std::string out;
    if (ev) {
        // A date without a time is taken as local midnight through mktime, with tm_isdst at -1 so
        // the process zone picks the offset. This matches the Python reader's astimezone on a
        // plain date.
        auto secs = [](icaltimetype t) {
            if (t.is_date) {
                struct tm local {};
                local.tm_year = t.year - 1900, local.tm_mon = t.month - 1, local.tm_mday = t.day, local.tm_isdst = -1;
                return std::to_string(static_cast<long long>(mktime(&local)));
            }
            return std::to_string(static_cast<long long>(icaltime_as_timet_with_zone(t, t.zone)));
        };
        out = secs(icalcomponent_get_dtstart(ev)) + " " + secs(icalcomponent_get_dtend(ev)) + "|";
        // With no RRULE the field stays empty, giving two bars in a row.
        if (icalproperty* rule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY)) {
            icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
            out += icalrecurrencetype_as_string(&recurrence);
        }
        out += "|";
        std::string exdates;
        for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
            exdates += (exdates.empty() ? "" : ",") + secs(icalproperty_get_exdate(p));
        out += exdates + "|";
        std::string people;
        for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_ATTENDEE_PROPERTY); p;
             p = icalcomponent_get_next_property(ev, ICAL_ATTENDEE_PROPERTY)) {
            icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER);
            // A missing CN gives an empty name. substr(7) drops the seven characters of "mailto:",
            // as str(a)[7:] does in Python.
            people += (people.empty() ? "" : ",") + std::string(cn ? icalparameter_get_cn(cn) : "") + "=" +
                      std::string(icalproperty_get_attendee(p)).substr(7);
        }
        out += people + "|";
        std::string changed;
        // All VEVENTs are walked again, the master included; only those with a RECURRENCE-ID add a
        // changed occurrence.
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            icalproperty* id = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            if (!id) continue;
            icaltimetype original = icalproperty_get_recurrenceid(id);
            // A TZID on the RECURRENCE-ID is looked up among the text's own zones, so the original
            // instant converts with that zone's offset.
            if (icalparameter* tzid = icalproperty_get_first_parameter(id, ICAL_TZID_PARAMETER))
                original.zone = icalcomponent_get_timezone(root, icalparameter_get_tzid(tzid));
            changed += (changed.empty() ? "" : ",") + secs(original) + ">" + secs(icalcomponent_get_dtstart(c)) + " " +
                       secs(icalcomponent_get_dtend(c)) + " " + icalcomponent_get_summary(c);
        }
        out += changed;
    }
    // out holds copies of every string it needs, so the tree can be freed before returning.
    icalcomponent_free(root);
    return out;
}

// Each check writes the record with Write, then compares what libical and python3-icalendar read
// from temp.vcs with the same expected string.
class NotesApiCalendarPeerTest : public notes::testing::EntryWriteFixture {
protected:
    // The record written; both readers' view of "temp.vcs".
    void Check(const std::string& expected) {
        // Write must succeed before temp.vcs can be read.
        ASSERT_EQ(Write(), 0);
        bool ok = false;
        // uconv converts the file from LMBCS-1 to UTF-8, and that text is what both readers get.
        const std::string utf8 = RunPeer("/usr/bin/uconv", {"-f", "LMBCS-1", "-t", "utf-8", dir_ + "temp.vcs"}, "", ok);
        ASSERT_TRUE(ok) << "uconv cannot read the calendar text";
        EXPECT_EQ(LibicalReading(utf8), expected) << utf8;
        std::string python = RunPeer(kPeerPython, {"-c", kPythonReader}, utf8, ok);
        ASSERT_TRUE(ok) << python;
        while (!python.empty() && python.back() == '\n') python.pop_back();
        // python3-icalendar orders the rule's parts its own way: the rule is
        // compared by libical above.
        const auto Strip = [](const std::string& s) {
            // Cuts out the second field: a and b are the first two bars, so "1 2|FREQ=DAILY|3"
            // becomes "1 2|3".
            const size_t a = s.find('|'), b = s.find('|', a + 1);
            return s.substr(0, a) + s.substr(b);
        };
        EXPECT_EQ(Strip(python), Strip(expected)) << utf8;
    }
};

TEST_F(NotesApiCalendarPeerTest, EntriesReadBackEqualToTheirRecords) {
    // One zone north and one south of the equator, so the daylight-saving changes fall in
    // different months.
    for (const char* tz : {"America/New_York", "Australia/Sydney"}) {
        SCOPED_TRACE(tz);
        ScopedProcessZone zone(tz);
        // A meeting with a quoted attendee name and a CN that needs quoting.
        Meeting("Budget; review", 3, 10, 2026, 13);
        // The comma and colon in the names need quoting, and the mixed-case address is expected
        // back lower-cased.
        Attendee(RECIP_TO, "Lee, Ann", "Ann@Acme.Example", RESP_ACCEPTED);
        Attendee(RECIP_CC, "Bob: Roe", "bob@acme.example", RESP_NONE);
        std::string start = std::to_string(UnixSeconds(record_->StartDate));
        std::string end = std::to_string(UnixSeconds(record_->EndDate));
        // With no rule, no EXDATE and no changed occurrence, the second, third and fifth fields
        // are empty.
        Check(start + " " + end + "||" + "|Lee, Ann=ann@acme.example,Bob: Roe=bob@acme.example|");

        // Weekly across the March change (New York) or the April one
        // (Sydney), its third occurrence deleted and its fourth moved.
        Weekly(6);
        Deleted(3, 16, 2026, 15);
        mdat_breakout* moved = com_AllocBreakout(record_.get());
        moved->BoType = BO_CHANGED;
        com_Create_FileTime(3, 23, 2026, 15, 0, 0, &moved->BoOrig);
        com_Create_FileTime(3, 24, 2026, 16, 0, 0, &moved->BoStart);
        com_Create_FileTime(3, 24, 2026, 17, 30, 0, &moved->BoEnd);
        std::snprintf(moved->BoSubject, sizeof moved->BoSubject, "Moved, once");
        ++record_->breakouts;
        start = std::to_string(UnixSeconds(record_->StartDate));
        end = std::to_string(UnixSeconds(record_->EndDate));
        // BreakoutList[0] is the breakout Deleted added, the first one allocated; its original
        // instant is the expected EXDATE.
        const std::string exdate = std::to_string(UnixSeconds(record_->BreakoutList[0]->BoOrig));
        // The moved occurrence reads back as original>start end title, with the comma in its title
        // kept.
        const std::string change = std::to_string(UnixSeconds(moved->BoOrig)) + ">" +
                                   std::to_string(UnixSeconds(moved->BoStart)) + " " +
                                   std::to_string(UnixSeconds(moved->BoEnd)) + " Moved, once";
        // The weekly rule reads back as six Mondays, with one EXDATE, no attendees and one changed
        // occurrence.
        Check(start + " " + end + "|FREQ=WEEKLY;COUNT=6;BYDAY=MO|" + exdate + "||" + change);
    }
}

}  // namespace
