// libical and python3-icalendar read each calendar record the reader makes of
// a repeating Notes entry, as the codec writes it: the occurrences libical
// expands (the rule less its EXDATEs, moved ones where their overrides put
// them) are the note's instance dates in UTC, for every pattern, across a
// daylight-saving change, under a northern and a southern client zone.
#include "codec_options.h"
#include "filetime_ticks.h"
#include "notes_cal_reader.h"
#include "notes_entry_seed.h"
#include "notes_fixture.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "peer_process.h"
#include "process_zone.h"
#include "vcal_writer.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The interpreter that runs both the icalendar probe and the dump script.
constexpr const char* kPeerPython = "/usr/bin/python3";
constexpr long long kUnixEpochTicks = 116444736000000000LL;

// A process time zone, paired with the bias in minutes that the session uses (positive west of
// UTC, as 300 for New York) and the zone text stored in the note's StartTimeZone and EndTimeZone
// items.
struct ZoneCase {
    const char* tz;
    int bias;
    const char* zoneText;
};
const ZoneCase kZones[] = {
    {"America/New_York", 300, "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern"},
    {"Australia/Sydney", -600, "Z=-10$DO=1$DL=10 1 1 4 1 1$ZX=0$ZN=AUS Eastern"},
};

// Each written event's file, by title.
std::map<std::string, std::string>* gWritten = nullptr;
// The working directory, with a trailing slash, where WriteEvent puts each event's file.
std::string gDir;

// The writer callback given to ConvertNotesCalendar. It points the global gVCalFile at
// "<title>.ics", lets WriteVCalEvent fill it, and keeps the file's text under that title, so
// series titles must differ or a later series overwrites an earlier one.
int WriteEvent(mdat* r, const char*, const char*, int) {
    const std::string path = gDir + r->ApptTitle + ".ics";
    gVCalFile = std::fopen(path.c_str(), "wb");
    EXPECT_NE(gVCalFile, nullptr);
    WriteVCalEvent(r, gDir.c_str(), -1);
    EXPECT_EQ(std::fclose(gVCalFile), 0);
    // Clearing the global means no later write goes to the closed handle.
    gVCalFile = nullptr;
    (*gWritten)[r->ApptTitle] = notes::testing::ReadFile(path);
    return 0;
}

// A status callback that reports nothing and always answers 0.
int NoStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

long long UnixSeconds(icaltimetype t) {
    // A time with no zone (a floating time) is read as UTC.
    return static_cast<long long>(icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone()));
}

// The UTC starts (Unix seconds) of every occurrence libical expands from the
// calendar text: the master's rule from its DTSTART, less EXDATEs and the
// overridden ones, plus each override's own start.
std::set<long long> LibicalOccurrences(const std::string& Text, std::string* Error) {
    std::set<long long> out;
    icalcomponent* calendar = icalparser_parse_string(Text.c_str());
    // Text that cannot be parsed gives an empty set and the error "not parsed".
    if (!calendar) {
        *Error = "not parsed";
        return out;
    }
    std::set<long long> overridden, moved;
    icalcomponent* master = nullptr;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        // A VEVENT with a RECURRENCE-ID is an override: the RECURRENCE-ID names the occurrence it
        // replaces, and its DTSTART is where that occurrence now starts. Any other VEVENT is taken
        // as the master, and if there are several, the last one wins.
        if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
            overridden.insert(UnixSeconds(icalcomponent_get_recurrenceid(e)));
            moved.insert(UnixSeconds(icalcomponent_get_dtstart(e)));
        } else {
            master = e;
        }
    }
    if (!master) {
        *Error = "no master event";
        // The parsed calendar is freed on this early return as well.
        icalcomponent_free(calendar);
        return out;
    }
    const icaltimetype start = icalcomponent_get_dtstart(master);
    icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    if (!rule) {
        // Without an RRULE, the master's DTSTART is its only occurrence.
        out.insert(UnixSeconds(start));
    } else {
        icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        // The 1000 cap ends the expansion of a rule that has no COUNT or UNTIL.
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && out.size() < 1000;
             t = icalrecur_iterator_next(it)) {
            // An occurrence the iterator leaves without a zone takes the start's zone, so
            // wall-clock times convert in the event's zone. For New York, 10:00 on 2026-03-06 is
            // 15:00 UTC, and 10:00 on 2026-03-09 is 14:00 UTC.
            if (!t.zone) t.zone = start.zone;
            out.insert(UnixSeconds(t));
        }
        icalrecur_iterator_free(it);
    }
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        icaltimetype ex = icalproperty_get_exdate(p);
        // An EXDATE without a zone is likewise read in the start's zone, so it matches the
        // expanded occurrence's seconds exactly.
        if (!ex.zone) ex.zone = start.zone;
        out.erase(UnixSeconds(ex));
    }
    // Overridden occurrences are removed before the moved starts are added, so a move onto another
    // overridden date survives; in the reverse order it would be erased.
    for (long long t : overridden) out.erase(t);
    out.insert(moved.begin(), moved.end());
    icalcomponent_free(calendar);
    return out;
}

// Converts a TIMEDATE to Unix seconds. The low 24 bits of Innards[1] are the Julian day, with
// 2440588 being 1970-01-01, and Innards[0] counts hundredths of a second since midnight UTC. For
// example, day 2440589 with Innards[0] of 360000 gives 86400 + 3600 = 90000.
long long UnixOf(const notes::TIMEDATE& t) {
    return (static_cast<long long>(t.Innards[1] & 0xFFFFFF) - 2440588) * 86400 + t.Innards[0] / 100;
}

class NotesCalPeerTest : public notes::testing::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        bool ok = false;
        // Running "import icalendar" fails when the module or the interpreter is missing, and that
        // fails the test.
        RunPeer(kPeerPython, {"-c", "import icalendar"}, "", ok);
        if (!ok) FAIL() << "python3-icalendar is absent (scripts/install-deps.sh installs it)";
        // The reader and writer work through these globals: the session's database, the notes
        // buffer, the UTF-8 and wrapper flags, and the map that WriteEvent fills. TearDown puts
        // each one back.
        gSession.db = db_;
        gDir = dir_ + "work/";
        std::filesystem::create_directories(gDir);
        AllocateDescription();
        // The buffer belongs to the fixture, so it stays valid for the whole test.
        gCalNotesBuf = notesBuffer_.data();
        gCalUtf8 = 1;
        gVCalWrapper = 1;
        gWritten = &written_;
    }
    void TearDown() override {
        gWritten = nullptr;
        gCalNotesBuf = nullptr;
        gVCalWrapper = 0;
        FreeDescription();
        // Resetting gSession and gNotes keeps settings such as d267 from reaching later tests.
        gSession = NotesSession{};
        gNotes = NotesSettings{};
        MailFixture::TearDown();
    }

    // A local wall-clock time of the process zone, through the client's own
    // text parser.
    static notes::TIMEDATE Local(int Year, int Month, int Day, int Hour) {
        char text[40];
        // The text gives the month first, then day, year and hour, and is handed to TextToTime.
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:00:00", Month, Day, Year, Hour);
        notes::TIMEDATE t{};
        // The text is parsed in the process zone, so ScopedProcessZone must already be in force
        // when this is called.
        EXPECT_EQ(notes::TextToTime(text, &t), notes::NOERROR) << text;
        return t;
    }

    // A repeating entry: its title, the dates of the original pattern, the instances as they stand
    // after deletes and moves, extra text items, and the RepeatAdjust list.
    struct Series {
        const char* title;
        std::vector<std::array<int, 3>> made;       // the dates the series was made with
        std::vector<std::array<int, 3>> instances;  // its instances now
        std::map<std::string, std::string> items;
        std::vector<std::string> adjust;
    };

    // Seeds the series at 10:00-11:00 local time; its instances' UTC starts.
    std::set<long long> Seed(const Series& S, const char* ZoneText) {
        std::vector<notes::TIMEDATE> made, starts, ends;
        // The pattern's dates become RepeatDates. The instances give RepeatInstanceDates,
        // CalendarDateTime and RepeatEndDates an hour later.
        for (const auto& d : S.made) made.push_back(Local(d[0], d[1], d[2], 10));
        for (const auto& d : S.instances) {
            starts.push_back(Local(d[0], d[1], d[2], 10));
            ends.push_back(Local(d[0], d[1], d[2], 11));
        }
        notes::testing::SeedNote note(db_);
        note.Text("Form", "Appointment").Text("Subject", S.title).Text("ApptUNID", std::string("ID-") + S.title);
        note.Text("$CSFlags", "c").Text("Repeats", "1").Text("StartTimeZone", ZoneText).Text("EndTimeZone", ZoneText);
        note.Times("RepeatDates", made).Times("RepeatInstanceDates", starts).Times("RepeatEndDates", ends);
        // made[0] and ends[0] need at least one made date and one instance date.
        note.Times("CalendarDateTime", starts).Time("StartDateTime", made[0]).Time("EndDateTime", ends[0]);
        note.Text("RepeatInterval", "1").Text("RepeatHow", "F");
        for (const auto& [name, value] : S.items) note.Text(name.c_str(), value);
        double repeatFor = 0;
        // RepeatFor is stored as a number taken from the item's text, or 0 when the item is
        // absent.
        if (S.items.count("RepeatFor")) repeatFor = std::stod(S.items.at("RepeatFor"));
        note.Number("RepeatFor", repeatFor);
        if (!S.adjust.empty()) note.Texts("RepeatAdjust", S.adjust);
        note.Store();
        std::set<long long> out;
        // The expected set comes from the instances, not the made dates, so a deleted date is
        // missing and a moved one appears on its new day.
        for (const notes::TIMEDATE& t : starts) out.insert(UnixOf(t));
        return out;
    }

    std::map<std::string, std::string> written_;
    std::vector<char> notesBuffer_ = std::vector<char>(CAL_NOTES_BUF_MIN);
};

TEST_F(NotesCalPeerTest, ExpandedOccurrencesAreTheInstanceDates) {
    for (const ZoneCase& zone : kZones) {
        SCOPED_TRACE(zone.tz);
        // The process zone stays set for this whole pass, so both Local and the reader see it.
        ScopedProcessZone scoped(zone.tz);
        gSession.bias = zone.bias;
        // Each series crosses the zone's change of clock (March and April).
        const std::vector<Series> series = {
            {"daily", {{2026, 3, 6}, {2026, 3, 7}, {2026, 3, 8}, {2026, 3, 9}, {2026, 3, 10}},
             {{2026, 3, 6}, {2026, 3, 7}, {2026, 3, 9}, {2026, 3, 10}},  // the 8th deleted
             {{"RepeatUnit", "D"}, {"RepeatFor", "5"}, {"RepeatForUnit", "D"}}, {}},
            {"weekly",
             {{2026, 3, 2}, {2026, 3, 4}, {2026, 3, 9}, {2026, 3, 11}, {2026, 4, 6}, {2026, 4, 8}},
             {{2026, 3, 2}, {2026, 3, 4}, {2026, 3, 9}, {2026, 3, 12}, {2026, 4, 6}, {2026, 4, 8}},  // the 11th moved
             {{"RepeatUnit", "W"}, {"RepeatFor", "3"}, {"RepeatForUnit", "W"}}, {"1", "3"}},
            {"monthly by date", {{2026, 2, 15}, {2026, 3, 15}, {2026, 4, 15}, {2026, 5, 15}},
             {{2026, 2, 15}, {2026, 3, 16}, {2026, 4, 15}, {2026, 5, 15}},
             {{"RepeatUnit", "MD"}, {"RepeatFor", "4"}, {"RepeatForUnit", "M"}}, {"15"}},
            {"monthly by position", {{2026, 2, 10}, {2026, 3, 10}, {2026, 4, 14}, {2026, 5, 12}},
             {{2026, 2, 10}, {2026, 3, 10}, {2026, 4, 14}, {2026, 5, 12}},
             {{"RepeatUnit", "MP"}, {"RepeatFor", "4"}, {"RepeatForUnit", "M"}}, {"2.2"}},
            {"yearly", {{2026, 3, 20}, {2027, 3, 20}, {2028, 3, 20}},
             {{2026, 3, 20}, {2028, 3, 20}},
             {{"RepeatUnit", "YD"}, {"RepeatFor", "3"}, {"RepeatForUnit", "Y"}}, {}},
        };
        std::map<std::string, std::set<long long>> expected;
        // Every series is seeded before a single conversion reads the whole database.
        for (const Series& s : series) expected[s.title] = Seed(s, zone.zoneText);
        written_.clear();
        auto record = std::make_unique<mdat>();
        int count = 0;
        // One pass converts every seeded entry and calls WriteEvent once per event record.
        ConvertNotesCalendar(0, record.get(), WriteEvent, 0, gDir.c_str(), &count, NoStatus);
        com_Deallocate_All(record.get(), gDir.c_str());
        // Each series must yield exactly one file.
        ASSERT_EQ(written_.size(), series.size());
        for (const auto& [title, text] : written_) {
            SCOPED_TRACE(title + "\n" + text);
            // Each series must come out as a rule rather than as separate dated events.
            EXPECT_NE(text.find("RRULE:"), std::string::npos);
            std::string error;
            // libical's expansion must equal the instance starts exactly. In the daily series
            // March 8 must be gone, and in the weekly series March 11 must come back as March 12.
            EXPECT_EQ(LibicalOccurrences(text, &error), expected[title]);
            EXPECT_EQ(error, "");
            const std::string path = gDir + title + ".ics";
            bool ok = false;
            const std::string dump =
                RunPeer(kPeerPython, {std::string(VELMORA_SOURCE_DIR) + "/codec/tests/ics_dump.py", path}, "", ok);
            EXPECT_TRUE(ok);
            EXPECT_NE(dump.find("FREQ="), std::string::npos) << dump;
        }
        // The next zone starts from an empty database.
        notes::DatabaseClose(db_);
        std::filesystem::remove(dir_ + "mail.nsf");
        // Recreating the database stops the next zone's seeds from joining this zone's entries
        // under the same titles.
        CreateDatabase("mail.nsf", true);
        db_ = Open("mail.nsf");
        // db_ now names a new handle, so the session is pointed at it.
        gSession.db = db_;
    }
}

// Dates without a pattern form a daily series whose occurrences overrides
// move to the dates; libical finds the dates again, across the change of
// clock.
TEST_F(NotesCalPeerTest, CustomDatesExpandToTheInstanceDates) {
    // This is set for this test alone; TearDown resets gNotes afterwards.
    gNotes.d267 = true;
    for (const ZoneCase& zone : kZones) {
        SCOPED_TRACE(zone.tz);
        ScopedProcessZone scoped(zone.tz);
        gSession.bias = zone.bias;
        const std::vector<std::array<int, 3>> days = {{2026, 3, 3}, {2026, 3, 19}, {2026, 4, 2}, {2026, 4, 23}};
        // The same four days serve as both pattern and instances, so nothing is deleted and the
        // expected set is the four 10:00 starts.
        const std::set<long long> expected =
            Seed({"custom", days, days, {{"RepeatUnit", "C"}, {"RepeatFor", "4"}}, {}}, zone.zoneText);
        written_.clear();
        auto record = std::make_unique<mdat>();
        int count = 0;
        ConvertNotesCalendar(0, record.get(), WriteEvent, 0, gDir.c_str(), &count, NoStatus);
        com_Deallocate_All(record.get(), gDir.c_str());
        // Exactly one event titled "custom" must be written.
        ASSERT_EQ(written_.count("custom"), 1u);
        SCOPED_TRACE(written_["custom"]);
        std::string error;
        EXPECT_EQ(LibicalOccurrences(written_["custom"], &error), expected);
        EXPECT_EQ(error, "");
        // The same reset as in the test above, so the next zone starts with an empty database.
        notes::DatabaseClose(db_);
        std::filesystem::remove(dir_ + "mail.nsf");
        CreateDatabase("mail.nsf", true);
        db_ = Open("mail.nsf");
        gSession.db = db_;
    }
}

}  // namespace
