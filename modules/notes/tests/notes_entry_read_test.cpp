// The calendar, contact and task readers over a seeded mail database: what
// each view entry becomes, the status it is reported with, the dates in UTC
// under a northern and a southern client zone, and the warnings for entries
// passed over at a limit.
#include "notes_cal_reader.h"
#include "notes_cal_series.h"
#include "notes_contact_reader.h"
#include "notes_entry_seed.h"
#include "notes_fixture.h"
#include "notes_folder_list.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_task_reader.h"
#include "process_zone.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using notes::testing::NewYork;
using notes::testing::NewYorkUtc;
using notes::testing::SeedNote;

// Joins the two 32-bit halves of a FILETIME into one count of 100-ns ticks, so two dates can be
// compared or subtracted directly. One minute is 600000000 ticks and one day is 1440 of those,
// 864000000000.
unsigned long long Ticks(const FILETIME& t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Copy of what the output callback received for one written entry, kept so the tests can inspect
// it after the converter has freed its own record.
struct Written {
    int objectType = 0;
    std::string title;
    unsigned long long start = 0, end = 0;
    int recurType = 0, interval = 0, daysOfWeek = 0, occurrences = 0, endType = 0, entryType = 0, percent = 0;
    int priority = 0, importance = 0, isPrivate = 0, reminder = 0, reminderPeriod = 0;
    std::string description, uid;
    std::vector<int> answers;  // of the attendees, in order
    // One pair per breakout, in the record's order: the start the occurrence now has, and the
    // start it replaced.
    std::vector<unsigned long long> breakoutStarts, breakoutOrigs;
    std::vector<std::string> members;  // "name <address>"
    // charset is the charset of the record's last part, and stays empty when the record has no
    // parts.
    std::string email, displayName, categories, charset;
    std::string homeStreet, homeStreet2;
};

// Everything the two callbacks collect during one Run, reset at the start of each Run.
struct EntriesSeen {
    std::vector<Written> written;
    // Count of each status code passed to CountStatus, except keepalive messages.
    std::map<int, int> statuses;
    // Status messages sent with no record and the text "keepalive", counted apart from the item
    // statuses.
    int keepAlives = 0;
    std::string refuse;  // the title the target does not write
};
// The callbacks have plain function-pointer signatures and cannot capture state, so they write
// through this pointer. SetUp points it at the fixture's seen_ and TearDown clears it, so a
// callback fired outside a test would dereference null.
EntriesSeen* gEntriesSeen = nullptr;

// Builds a Written record from the converter's output record. It reads the description only for
// appointments and tasks, collects the answers and members, and stores the copy in the shared
// EntriesSeen. It returns OUTPUT_NOT_WRITTEN only when a refusal title is set and this entry's
// title matches it, which the reader then reports as ITEM_SKIPPED.
int OutputEntry(mdat* r, const char*, const char* WorkDir, int) {
    Written w;
    w.uid = r->MessageId;
    w.importance = r->Importance, w.isPrivate = r->Private, w.reminder = r->Reminder;
    w.reminderPeriod = r->Reminder_Period;
    if (r->ObjectType == OBJ_APPT || r->ObjectType == OBJ_TASK) {
        // A 100000-byte buffer, large enough for the 40000-plus byte description in
        // LongDescriptionsAreReadWhole. Only the n bytes that com_ReadNotes reports are kept.
        std::string text(100000, '\0');
        const int n = com_ReadNotes(r, text.data(), text.size(), WorkDir);
        // A zero or negative count from com_ReadNotes leaves the description empty, not the
        // buffer's zero bytes.
        w.description = text.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // Organizer recipients are left out of answers, so answers[i] lines up with the i-th attendee.
    // members below keeps every recipient, organizer included.
    for (int i = 0; i < r->nrecip; ++i)
        if (r->RecipList[i]->RecipType != RECIP_ORGANIZER) w.answers.push_back(r->RecipList[i]->RecipStatus);
    w.objectType = r->ObjectType;
    w.title = r->ApptTitle;
    w.start = Ticks(r->StartDate);
    w.end = Ticks(r->EndDate);
    w.recurType = r->Recur_Type, w.interval = r->Interval, w.daysOfWeek = r->DaysOfWeek;
    w.occurrences = r->Occurrences, w.endType = r->EndType, w.entryType = r->entry_type, w.percent = r->percent;
    w.priority = r->Priority;
    for (int i = 0; i < r->breakouts; ++i) {
        w.breakoutStarts.push_back(Ticks(r->BreakoutList[i]->BoStart));
        w.breakoutOrigs.push_back(Ticks(r->BreakoutList[i]->BoOrig));
    }
    for (int i = 0; i < r->nrecip; ++i)
        w.members.push_back(std::string(r->RecipList[i]->RecipName) + " <" + r->RecipList[i]->RecipEmail + ">");
    w.email = r->Email, w.displayName = r->DisplayName, w.categories = r->Categories;
    w.homeStreet = r->HomeStreet, w.homeStreet2 = r->HomeStreet2;
    // The last part is used, so with several parts the earlier charsets are never compared.
    if (r->nparts > 0) w.charset = r->PartList[r->nparts - 1]->Charset;
    gEntriesSeen->written.push_back(w);
    // An empty refuse string never matches, so by default every entry reports as written.
    return !gEntriesSeen->refuse.empty() && w.title == gEntriesSeen->refuse ? OUTPUT_NOT_WRITTEN : 0;
}

// Status callback. A call with no record and the text "keepalive" is counted as a keepalive. Any
// other call, including one with no record and other text, adds one to that status's count. When a
// record is given, text is never read, because the && stops before it.
int CountStatus(mdat* r, const char* text, int status, int*, int*, int*) {
    if (!r && std::string(text) == "keepalive") ++gEntriesSeen->keepAlives;
    else ++gEntriesSeen->statuses[status];
    return 0;
}

// Runs each test against the seeded mail database from MailFixture. Globals are wired in SetUp and
// reset in TearDown so that no test sees another's session, settings or collected entries.
class NotesEntryReadTest : public notes::testing::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        // The readers take their database from the global session, not from an argument.
        gSession.db = db_;
        gEntriesSeen = &seen_;
        // Working directory for the converters and the job logs; the limits test reads its vllog
        // files from here.
        work_ = dir_ + "work/";
        std::filesystem::create_directories(work_);
        AllocateDescription();
    }
    void TearDown() override {
        FreeDescription();
        // Session and settings are reset after FreeDescription, in the reverse of the order SetUp
        // used. Flags a test sets, such as allDayCheck, d267 or upcomingOnly, therefore do not
        // carry over.
        gSession = NotesSession{};
        gNotes = NotesSettings{};
        gEntriesSeen = nullptr;
        MailFixture::TearDown();
    }

    using Converter = int (*)(int, mdat*, OutputMsgProc, int, const char*, int*, StatusMsgProc);
    // Runs one converter over the session database with the two callbacks and returns the count
    // the converter reports, which the tests compare with the number of converted entries. The
    // converter itself must return 0.
    int Run(Converter Convert, const std::string& Refuse = "") {
        // A fresh EntriesSeen, so a second Run in the same test counts only its own entries.
        seen_ = EntriesSeen{};
        seen_.refuse = Refuse;
        auto record = std::make_unique<mdat>();
        int count = 0;
        EXPECT_EQ(Convert(0, record.get(), OutputEntry, 0, work_.c_str(), &count, CountStatus), 0);
        // The record is handed back to com_Deallocate_All before the unique_ptr frees it, so the
        // converter's allocations hanging off it are released too.
        com_Deallocate_All(record.get(), work_.c_str());
        return count;
    }

    // Returns the Nth written entry with this title, counting from 0, or null if there are fewer.
    const Written* Find(const std::string& Title, size_t Nth = 0) const {
        for (const Written& w : seen_.written)
            if (w.title == Title && Nth-- == 0) return &w;
        return nullptr;
    }
    size_t CountOf(const std::string& Title) const {
        size_t n = 0;
        // Adds one per written entry whose title matches, since the bool converts to 0 or 1.
        for (const Written& w : seen_.written) n += w.title == Title;
        return n;
    }

    // Starts an appointment note with form, subject, series id and New York start and end zones,
    // and returns it unstored so callers can add dates and items. $CSFlags is written only when
    // Flags is not empty.
    SeedNote Appointment(const char* Title, const char* Flags, const char* SeriesId) {
        SeedNote note(db_);
        note.Text("Form", "Appointment").Text("Subject", Title).Text("ApptUNID", SeriesId);
        note.Text("StartTimeZone", notes::testing::kNewYorkZone).Text("EndTimeZone", notes::testing::kNewYorkZone);
        if (*Flags) note.Text("$CSFlags", Flags);
        return note;
    }

    // A series of occurrences at 10:00-11:00 New York on the given days.
    void Series(const char* Title, const char* SeriesId, const std::vector<std::array<int, 3>>& Days,
                const std::function<void(SeedNote&)>& Items) {
        // Each day yields a 10:00 start and an 11:00 end in New York. The first pair becomes the
        // note's own StartDateTime and EndDateTime; all starts become the repeat and calendar
        // dates.
        std::vector<notes::TIMEDATE> starts, ends;
        for (const auto& d : Days) {
            starts.push_back(NewYork(d[0], d[1], d[2], 10));
            ends.push_back(NewYork(d[0], d[1], d[2], 11));
        }
        // Flags "c" mark the series note; the instance note in the meetings test is stored with
        // "i" instead.
        SeedNote note = Appointment(Title, "c", SeriesId);
        note.Text("Repeats", "1").Times("RepeatDates", starts).Times("RepeatInstanceDates", starts);
        note.Times("RepeatEndDates", ends).Time("StartDateTime", starts[0]).Time("EndDateTime", ends[0]);
        note.Times("CalendarDateTime", starts);
        // Items runs before Store, so each caller adds its repeat rule to the same note.
        Items(note);
        note.Store();
    }

    EntriesSeen seen_;
    std::string work_;
};

// Every kind of meetings-view entry, read under a northern and a southern
// client zone: the dates come out as the same UTC instants.
TEST_F(NotesEntryReadTest, MeetingsViewEntriesUnderTwoClientZones) {
    // A single appointment, 9:00-10:00 New York. Its categories are given in short form and its
    // alarm is 15 minutes.
    SeedNote single = Appointment("Dentist", "", "SINGLE-1");
    single.Time("StartDateTime", NewYork(2026, 3, 10, 9)).Time("EndDateTime", NewYork(2026, 3, 10, 10));
    single.Text("Categories", "V; PC").Number("$AlarmOffset", -15);
    single.Store();
    SeedNote allDay = Appointment("Holiday", "", "ALLDAY-1");
    // All-day by AppointmentType "2": one New York midnight to the next.
    allDay.Text("AppointmentType", "2").Time("StartDateTime", NewYork(2026, 4, 3, 0)).Time("EndDateTime",
                                                                                           NewYork(2026, 4, 4, 0));
    allDay.Store();
    // Dates without time of day, the end day included: three days and one.
    for (const auto& [title, first, last] : {std::tuple{"Conference", "04/10/2026", "04/12/2026"},
                                             std::tuple{"Day off", "04/14/2026", "04/14/2026"}}) {
        notes::TIMEDATE from{}, to{};
        // Date-only TIMEDATEs, with no time of day. The reader counts the end day in, so 04/10 to
        // 04/12 spans three days.
        ASSERT_EQ(notes::TextToTimeStructured(first, notes::TEXT_STRUCT_DATE, &from), notes::NOERROR);
        ASSERT_EQ(notes::TextToTimeStructured(last, notes::TEXT_STRUCT_DATE, &to), notes::NOERROR);
        Appointment(title, "", title).Text("AppointmentType", "2").Time("StartDateTime", from)
            .Time("EndDateTime", to).Store();
    }
    // Weekly series of four Mondays, 2, 9, 16 and 23 March 2026.
    Series("Weekly", "SERIES-W", {{2026, 3, 2}, {2026, 3, 9}, {2026, 3, 16}, {2026, 3, 23}}, [](SeedNote& n) {
        n.Text("RepeatUnit", "W").Number("RepeatFor", 4).Text("RepeatForUnit", "W").Text("RepeatInterval", "1");
        n.Texts("RepeatAdjust", {"1"}).Text("RepeatHow", "F");
    });
    // The same series met again, and one of its instance notes.
    Series("Weekly", "SERIES-W", {{2026, 3, 2}}, [](SeedNote& n) {
        n.Text("RepeatUnit", "W").Number("RepeatFor", 4).Text("RepeatInterval", "1").Texts("RepeatAdjust", {"1"});
    });
    // Instance note ("i") of SERIES-W on 9 March; it is passed over as a duplicate of the series
    // already read.
    Appointment("Weekly", "i", "SERIES-W").Time("StartDateTime", NewYork(2026, 3, 9, 10)).Store();
    // No pattern form: every second year, and a weekday that does not exist.
    Series("Biennial", "SERIES-Y2", {{2026, 6, 1}, {2028, 6, 1}, {2030, 6, 1}}, [](SeedNote& n) {
        // A two-yearly series: the reader writes each of its three dates as an entry of its own.
        n.Text("RepeatUnit", "YD").Number("RepeatFor", 6).Text("RepeatForUnit", "Y").Text("RepeatInterval", "2");
    });
    Series("Bad weekday", "SERIES-BAD", {{2026, 5, 4}, {2026, 5, 11}}, [](SeedNote& n) {
        // A RepeatAdjust of "9" names no weekday, so this series too is written as two separate
        // entries.
        n.Text("RepeatUnit", "W").Number("RepeatFor", 2).Text("RepeatInterval", "1").Texts("RepeatAdjust", {"1", "9"});
    });

    // Each zone is paired with the gSession.bias value the test sets for it: 300 for New York,
    // -600 for Sydney. The process zone is also switched for the scope, so dates must come out the
    // same under both.
    for (const auto& zone : {std::make_pair("America/New_York", 300), std::make_pair("Australia/Sydney", -600)}) {
        ScopedProcessZone scoped(zone.first);
        gSession.bias = zone.second;
        // Seven entries converted: Dentist, Holiday, Conference, Day off, Weekly, Biennial and Bad
        // weekday. Ten written: one each for the first five, three for Biennial, two for Bad
        // weekday.
        EXPECT_EQ(Run(ConvertNotesCalendar), 7) << zone.first;
        ASSERT_EQ(seen_.written.size(), 10u) << zone.first;

        const Written* dentist = Find("Dentist");
        ASSERT_NE(dentist, nullptr);
        EXPECT_EQ(dentist->start, Ticks(NewYorkUtc(2026, 3, 10, 9))) << zone.first;
        EXPECT_EQ(dentist->end, Ticks(NewYorkUtc(2026, 3, 10, 10))) << zone.first;
        EXPECT_EQ(dentist->recurType, RECUR_NONE);
        // The short categories come back written out, each followed by ";".
        EXPECT_EQ(dentist->categories, "Vacation;Phone Call;");

        const Written* holiday = Find("Holiday");
        ASSERT_NE(holiday, nullptr);
        // A whole day: New York's 3 April on the job's clock, the job's midnight.
        FILETIME wall{}, midnight{};
        // 3 April 2026, 00:00 on the process's clock, converted to UTC. Under Sydney this gives a
        // different instant than under New York, so an all-day start follows the job's zone, not
        // the series' zone.
        com_Create_FileTime(4, 3, 2026, 0, 0, 0, &wall);
        com_LocalToTime(&wall, &midnight);
        EXPECT_EQ(holiday->start, Ticks(midnight)) << zone.first;

        for (const auto& [title, days] : {std::pair{"Conference", 3ULL}, std::pair{"Day off", 1ULL}}) {
            const Written* dates = Find(title);
            ASSERT_NE(dates, nullptr) << title;
            // Whole days of ticks: 3 × 864000000000 for Conference, one day for Day off.
            EXPECT_EQ(dates->end - dates->start, days * 1440 * 600000000ULL) << title << " " << zone.first;
        }
        const Written* weekly = Find("Weekly");
        ASSERT_NE(weekly, nullptr);
        EXPECT_EQ(CountOf("Weekly"), 1u);
        EXPECT_EQ(weekly->recurType, RECUR_WEEKLY);
        // One weekday: the start's on the series' own calendar (Monday in New
        // York), whatever the client's zone.
        EXPECT_EQ(weekly->daysOfWeek, 1 << 1) << zone.first;
        // 10:00 in New York on 2 March is 02:00 on Tuesday 3 March in Sydney. The expected bit 1
        // (Monday, counting Sunday as bit 0) shows the weekday is taken before any zone shift.
        EXPECT_EQ(weekly->occurrences, 4);
        EXPECT_EQ(weekly->start, Ticks(NewYorkUtc(2026, 3, 2, 10))) << zone.first;
        EXPECT_EQ(weekly->end, Ticks(NewYorkUtc(2026, 3, 2, 11))) << zone.first;

        // Biennial was not merged into one recurring entry, and its first occurrence has no
        // recurrence type.
        ASSERT_EQ(CountOf("Biennial"), 3u);
        EXPECT_EQ(Find("Biennial", 2)->start, Ticks(NewYorkUtc(2030, 6, 1, 10))) << zone.first;
        EXPECT_EQ(Find("Biennial", 2)->end, Ticks(NewYorkUtc(2030, 6, 1, 11))) << zone.first;
        EXPECT_EQ(Find("Biennial", 0)->recurType, RECUR_NONE);
        // Each an entry of its own with a UID of its own, made from the
        // series' and its start.
        EXPECT_EQ(Find("Biennial", 0)->uid, "SERIES-Y2-20260601T140000Z");
        // 10:00 New York on 1 June 2030 is daylight time, UTC-4, so the start part is 14:00Z. The
        // same rule gives 20260601T140000Z for the first occurrence.
        EXPECT_EQ(Find("Biennial", 2)->uid, "SERIES-Y2-20300601T140000Z");
        // A series written as one recurring entry keeps the series id alone as its UID.
        EXPECT_EQ(Find("Weekly")->uid, "SERIES-W");
        ASSERT_EQ(CountOf("Bad weekday"), 2u);
        // The second Bad weekday entry keeps its own date, one week after the first.
        EXPECT_EQ(Find("Bad weekday", 1)->start, Ticks(NewYorkUtc(2026, 5, 11, 10)));

        // Eight written from five entries; the second entry of the weekly series and its
        // instance note are passed over.
        EXPECT_EQ(seen_.statuses[ITEM_CONVERTED], 7) << zone.first;
        // The second SERIES-W note and its instance note.
        EXPECT_EQ(seen_.statuses[ITEM_DUPLICATE], 2) << zone.first;
    }
}

// What the writers keep of an entry is read back: importance (none given is
// normal), confidentiality, an alarm before, at or after the start (an
// offset without the alarm switched on is none), the attendees' answers
// from the response notes that name the entry, and the description as it
// was written (no line wrapped, none added at its end).
TEST_F(NotesEntryReadTest, WhatTheWritersKeepIsReadBack) {
    // importanceRead and priorityRead are what the reader sets for the given Importance item.
    // reminder and reminderPeriod are what it makes of $Alarm and $AlarmOffset.
    struct Case {
        const char* title;
        const char* importance;  // the item; null: none
        bool confidential;
        std::vector<double> alarm;  // $Alarm, $AlarmOffset
        int importanceRead, priorityRead, reminder, reminderPeriod;
    } const cases[] = {
        {"High", "1", true, {1, 30}, IMPORTANCE_HIGH, PRIORITY_URGENT, 1, -30},
        {"Low", "3", false, {1, -15}, IMPORTANCE_LOW, PRIORITY_LOW, 1, 15},
        {"Normal", "2", false, {1, 0}, IMPORTANCE_NORMAL, PRIORITY_NORMAL, 1, 0},
        {"None given", nullptr, false, {0, -15}, IMPORTANCE_NORMAL, PRIORITY_NORMAL, 0, 0},
    };
    // A line longer than 120 characters, so any line wrapping on read would show up in the
    // description.
    const std::string longLine(120, 'x');
    for (const Case& c : cases) {
        SeedNote note = Appointment(c.title, "", c.title);
        note.Time("StartDateTime", NewYork(2026, 3, 10, 9)).Time("EndDateTime", NewYork(2026, 3, 10, 10));
        if (c.importance) note.Text("Importance", c.importance);
        if (c.confidential) note.Text("OrgConfidential", "1");
        // Both alarm items are always written, so the no-alarm case still carries an offset.
        note.Number("$Alarm", c.alarm[0]).Number("$AlarmOffset", c.alarm[1]);
        note.Text("Body", "First line\nsecond " + longLine);
        // Three required attendees, then one optional one. The expected answers follow this order:
        // Ann, Bob, Dan, Cay.
        note.Texts("RequiredAttendees", {"Ann Lee", "Bob Ray", "Dan Orr"});
        note.Texts("INetRequiredNames", {"ann@acme.example", "bob@example.org", "dan@example.org"});
        note.Texts("OptionalAttendees", {"Cay Fox"}).Texts("INetOptionalNames", {"cay@example.org"});
        const notes::NOTEID entry = note.Store();
        // Answer notices linked to this entry. Ann's address differs from the attendee item only
        // in case and still matches her. Bob declines, Cay is tentative, and Dan answers only the
        // Other entry.
        for (const auto& [invitee, answer] : {std::pair{"Ann@Acme.Example", "A"}, std::pair{"bob@example.org", "R"},
                                              std::pair{"cay@example.org", "P"}})
            SeedNote(db_).Text("Form", "Notice").Text("NoticeType", answer).Text("InviteeName", invitee)
                .Reference(db_, entry).Store();
    }
    // An answer to another entry is none of these.
    const notes::NOTEID other = Appointment("Other", "", "OTHER").Time("StartDateTime", NewYork(2026, 3, 11, 9))
                                    .Time("EndDateTime", NewYork(2026, 3, 11, 10)).Store();
    SeedNote(db_).Text("Form", "Notice").Text("NoticeType", "A").Text("InviteeName", "dan@example.org")
        .Reference(db_, other).Store();

    // The four cases and Other; the notices are not counted as entries.
    EXPECT_EQ(Run(ConvertNotesCalendar), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Written* w = Find(c.title);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->importance, c.importanceRead);
        EXPECT_EQ(w->priority, c.priorityRead);
        EXPECT_EQ(w->isPrivate, c.confidential ? 1 : 0);
        EXPECT_EQ(w->reminder, c.reminder);
        EXPECT_EQ(w->reminderPeriod, c.reminderPeriod);
        // Each "\n" in the body comes back as "\r\n", with the long line whole and nothing
        // appended.
        EXPECT_EQ(w->description, "First line\r\nsecond " + longLine);
        // A, R and P map to accepted, declined and tentative; Dan has no notice for this entry and
        // reads RESP_NONE.
        EXPECT_EQ(w->answers, (std::vector<int>{RESP_ACCEPTED, RESP_DECLINED, RESP_NONE, RESP_TENTATIVE}));
    }
}

// Descriptions longer than the 16 KB they were once cut to arrive whole,
// from a calendar entry and from a task alike.
TEST_F(NotesEntryReadTest, LongDescriptionsAreReadWhole) {
    // 800 lines of about 50 bytes each. The expected text uses "\r\n" between lines, as the reader
    // returns them.
    std::string body, expected;
    for (int i = 0; i < 800; ++i) {
        const std::string line = "line " + std::to_string(i) + " " + std::string(40, 'd');
        body += (i ? "\n" : "") + line;
        expected += (i ? "\r\n" : "") + line;
    }
    ASSERT_GT(expected.size(), 40000u);
    Appointment("Long entry", "", "LONG").Time("StartDateTime", NewYork(2026, 3, 10, 9))
        .Time("EndDateTime", NewYork(2026, 3, 10, 10)).Text("Body", body).Store();
    SeedNote(db_).Text("Form", "Task").Text("Subject", "Long task").Time("StartDateTime", NewYork(2026, 3, 10, 9))
        .Text("Body", body).Store();
    // The same body is read through the calendar reader and then through the task reader, each in
    // its own Run.
    for (const auto& [convert, title] : {std::pair<Converter, const char*>{ConvertNotesCalendar, "Long entry"},
                                         std::pair<Converter, const char*>{ConvertNotesTasks, "Long task"}}) {
        EXPECT_EQ(Run(convert), 1);
        const Written* w = Find(title);
        ASSERT_NE(w, nullptr) << title;
        EXPECT_EQ(w->description, expected) << title;
    }
}

// An all-day entry met again right after itself (its series' id and its
// day) is passed over; entries of one series on other days (a calendar
// file's changed occurrences without their series) are read each.
TEST_F(NotesEntryReadTest, AnAllDayEntryMetAgainIsPassedOverOtherDaysOfItsSeriesAreNot) {
    // Turns on the check that passes over an all-day entry met again.
    gNotes.allDayCheck = true;
    // Three all-day notes of one series: 7 April twice in a row, then 14 April.
    for (const int day : {7, 7, 14})
        Appointment("Day", "", "ORPHANS").Text("AppointmentType", "2").Time("StartDateTime", NewYork(2025, 4, day, 0))
            .Time("EndDateTime", NewYork(2025, 4, day + 1, 0)).Store();
    EXPECT_EQ(Run(ConvertNotesCalendar), 2);
    ASSERT_EQ(CountOf("Day"), 2u);
    // The two kept entries are exactly seven days apart, so the 14 April note was not taken for a
    // repeat of 7 April.
    EXPECT_EQ(Find("Day", 1)->start - Find("Day", 0)->start, 7 * 1440 * 600000000ULL);
}

// An entry the target did not write is reported skipped, not converted.
TEST_F(NotesEntryReadTest, AnEntryTheTargetRefusesIsReportedSkipped) {
    // OutputEntry refuses this title in the Run below; the other entry is written normally.
    Appointment("Refused", "", "R-1").Time("StartDateTime", NewYork(2026, 3, 10, 9)).Time("EndDateTime",
                                                                                         NewYork(2026, 3, 10, 10)).Store();
    Appointment("Taken", "", "T-1").Time("StartDateTime", NewYork(2026, 3, 11, 9)).Time("EndDateTime",
                                                                                       NewYork(2026, 3, 11, 10)).Store();
    // The returned count includes only converted entries, so the refused one is not in it.
    EXPECT_EQ(Run(ConvertNotesCalendar, "Refused"), 1);
    EXPECT_EQ(seen_.statuses[ITEM_SKIPPED], 1);
    EXPECT_EQ(seen_.statuses[ITEM_CONVERTED], 1);
}

// A mail file of an older template has no "$Meetings" but a
// "$MeetingsAllByDate2" view: the folder list counts the calendar through
// it and the reader reads the same entries, in either order.
TEST_F(NotesEntryReadTest, WithoutAMeetingsViewTheCalendarIsReadThroughTheOlderOne) {
    notes::NOTEID view = 0;
    ASSERT_EQ(notes::NIFFindDesignNote(db_, "$Meetings", notes::NOTE_CLASS_VIEW, &view), notes::NOERROR);
    notes::NOTEHANDLE note = nullptr;
    ASSERT_EQ(notes::NSFNoteOpen(db_, view, 0, &note), notes::NOERROR);
    // Renames the $Meetings view's title to the older view's name and alias, so that $Meetings can
    // no longer be found.
    const std::string title = "($MeetingsAllByDate2)|$MeetingsAllByDate2";
    notes::NSFItemSetText(note, "$TITLE", title.data(), static_cast<notes::WORD>(title.size()));
    ASSERT_EQ(notes::NSFNoteUpdate(note, 0), notes::NOERROR);
    notes::NSFNoteClose(note);
    Appointment("Dentist", "", "SINGLE-1").Time("StartDateTime", NewYork(2026, 3, 10, 9))
        .Time("EndDateTime", NewYork(2026, 3, 10, 10)).Store();
    for (const bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "folder list first" : "reader first");
        // Cleared on each pass, so each order has to look the view up again rather than reuse the
        // name found before.
        gSession.meetingsView.clear();
        if (listFirst) {
            // The folder list is built, checked and freed before the reader runs, so the reader
            // must not depend on it still being there.
            BuildFolderTable(nullptr);
            const auto& folders = FolderTable();
            const auto calendar = std::find_if(folders.begin(), folders.end(),
                                               [](const NotesFolder& f) { return f.fclass == FCLASS_CALENDAR; });
            ASSERT_NE(calendar, folders.end());
            EXPECT_EQ(calendar->count, 1);
            FreeFolderTable();
        }
        EXPECT_EQ(Run(ConvertNotesCalendar), 1);
        EXPECT_EQ(seen_.statuses[ITEM_CONVERTED], 1);
        // Whichever ran first, the session records the older view's name.
        EXPECT_EQ(gSession.meetingsView, "$MeetingsAllByDate2");
    }
}

TEST_F(NotesEntryReadTest, CustomDatesBecomeADailySeriesWithBreakouts) {
    ScopedProcessZone scoped("America/New_York");
    gSession.bias = 300;
    // With d267 set, custom dates are read as a daily series with breakouts instead of separate
    // entries.
    gNotes.d267 = true;
    // Custom dates: 6 January 2020, then 5 and 12 March 2026.
    Series("Custom", "SERIES-C", {{2020, 1, 6}, {2026, 3, 5}, {2026, 3, 12}}, [](SeedNote& n) {
        n.Text("RepeatUnit", "C").Number("RepeatFor", 3).Text("RepeatInterval", "1");
    });
    // Past entries left out: the logon is in 2025.
    gSession.upcomingOnly = true;
    // With upcomingOnly, dates before the logon time are dropped. Month, day and year order: 1
    // January 2025. This drops the 2020 date.
    com_Create_FileTime(1, 1, 2025, 0, 0, 0, &gSession.logonTime);
    EXPECT_EQ(Run(ConvertNotesCalendar), 1);
    ASSERT_EQ(seen_.written.size(), 1u);
    const Written& w = seen_.written[0];
    EXPECT_EQ(w.recurType, RECUR_DAILY);
    // Two occurrences remain after the 2020 date is dropped.
    EXPECT_EQ(w.occurrences, 2);
    ASSERT_EQ(w.breakoutStarts.size(), 2u);
    EXPECT_EQ(w.breakoutStarts[0], Ticks(NewYorkUtc(2026, 3, 5, 10)));
    EXPECT_EQ(w.breakoutStarts[1], Ticks(NewYorkUtc(2026, 3, 12, 10)));
    // The original starts lie one day apart (864000000000 ticks), while the actual starts are a
    // week apart. Each breakout moves one day of the daily series to its custom date.
    EXPECT_EQ(w.breakoutOrigs[1] - w.breakoutOrigs[0], 864000000000ULL);
    // The daily series begins at the first kept original date.
    EXPECT_EQ(w.breakoutOrigs[0], w.start);
}

TEST_F(NotesEntryReadTest, PersonsCompaniesAndGroupMembers) {
    // FirstName has a trailing space; the display name still reads "Ann Lee".
    SeedNote(db_).Text("Form", "Person").Text("Type", "Person").Text("FirstName", "Ann ").Text("LastName", "Lee")
        .Text("FullName", "Ann Lee").Text("MailAddress", "CN=Ann Lee/O=Acme").Text("InternetAddress", "ann@acme.example")
        .Text("Comment", "Likes \x82t\x82").Store();
    SeedNote(db_).Text("Form", "Person").Text("Type", "Company").Text("CompanyName", "Acme Ltd")
        .Text("FullName", "Acme Ltd; Acme").Text("MailAddress", "no address").Store();
    SeedNote(db_).Text("Form", "Group").Text("ListName", "CN=Team")
        .Texts("Members", {"Ann Lee", "Bob Roe <bob@example.org>", "Nobody Known"}).Store();
    // This group is reported as ITEM_DUPLICATE and not written.
    SeedNote(db_).Text("Form", "Group").Text("ListName", "LocalDomainServers").Texts("Members", {"x"}).Store();
    // Three written: Ann, the company and Team, in the order they were seeded.
    EXPECT_EQ(Run(ConvertNotesContacts), 3);
    ASSERT_EQ(seen_.written.size(), 3u);
    const Written& ann = seen_.written[0];
    EXPECT_EQ(ann.email, "ann@acme.example");
    EXPECT_EQ(ann.displayName, "Ann Lee");
    EXPECT_EQ(ann.charset, "CP850");  // no group byte: code page 850, not 437
    const Written& company = seen_.written[1];
    EXPECT_EQ(company.email, "");
    EXPECT_EQ(company.displayName, "Acme");
    const Written& team = seen_.written[2];
    // The CN= prefix is dropped from the list name.
    EXPECT_EQ(team.title, "Team");
    EXPECT_EQ(team.entryType, ENTRY_DISTLIST);
    // A plain name found among the persons gets that person's address. A name with an address in
    // angle brackets is kept as given. A name matching nobody uses the name itself as the address.
    EXPECT_EQ(team.members, (std::vector<std::string>{"Ann Lee <ann@acme.example>", "Bob Roe <bob@example.org>",
                                                      "Nobody Known <Nobody Known>"}));
    EXPECT_EQ(seen_.statuses[ITEM_CONVERTED], 3);
    EXPECT_EQ(seen_.statuses[ITEM_DUPLICATE], 1);
}

// A member naming a group of the folder is that list: its name with no
// address, whether the group comes before or after the one naming it, by
// the groups view or by /INOTES's contacts view, and with a name
// conversion that would build an address for any name. Persons and
// addresses keep theirs; a name that is nobody's is kept as before.
TEST_F(NotesEntryReadTest, AGroupAmongTheMembersIsThatListWithoutAnAddress) {
    // outer is the expected member list of the Outer group for each mode: the /INOTES flag and a
    // misc name conversion.
    const struct {
        bool inotes;
        const char* misc;
        std::vector<std::string> outer;
    } cases[] = {
        {false, "",
         {"Leads <>", "Cy Doe <cy@acme.example>", "dee@example.org <dee@example.org>", "Helpers <>",
          "Nobody Known <Nobody Known>"}},
        {true, "",
         {"Leads <>", "Cy Doe <cy@acme.example>", "dee@example.org <dee@example.org>", "Helpers <>",
          "Nobody Known <Nobody Known>"}},
        {false, "/fn./ln@acme.example",
         {"Leads <>", "Cy Doe <cy.doe@acme.example>", "dee@example.org <dee@example.org>", "Helpers <>",
          "Nobody Known <nobody.known@acme.example>"}},
    };
    SeedNote(db_).Text("Form", "Person").Text("Type", "Person").Text("FullName", "Cy Doe")
        .Text("InternetAddress", "cy@acme.example").Store();
    SeedNote(db_).Text("Form", "Group").Text("ListName", "Helpers").Texts("Members", {"fay@example.org"}).Store();
    // Outer names Leads in hierarchical form, Cy Doe, a plain address, Helpers in quotes, and an
    // unknown name. Leads is seeded after Outer.
    SeedNote(db_).Text("Form", "Group").Text("ListName", "Outer")
        .Texts("Members", {"CN=Leads/O=Acme", "CN=Cy Doe/O=Acme", "dee@example.org", "\"Helpers\"", "Nobody Known"})
        .Store();
    // Leads names Outer back, so each group names one seeded on the other side of it.
    SeedNote(db_).Text("Form", "Group").Text("ListName", "CN=Leads").Texts("Members", {"Cy Doe", "Outer"}).Store();
    // Groups that are not converted are no lists to name.
    SeedNote(db_).Text("Form", "Group").Text("ListName", "Nobody Known").Store();
    SeedNote(db_).Text("Form", "Group").Text("ListName", "LocalDomainServers").Texts("Members", {"x"}).Store();
    // Each case reruns the contacts reader over the same notes, with only the mode changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inotes ? "/INOTES " : "") + c.misc);
        gNotes.inotes = c.inotes;
        gSession.misc = c.misc;
        // Four converted: Cy Doe, Helpers, Outer and Leads. The empty "Nobody Known" group and
        // LocalDomainServers are not among them.
        EXPECT_EQ(Run(ConvertNotesContacts), 4);
        const Written* outer = Find("Outer");
        const Written* leads = Find("Leads");
        ASSERT_TRUE(outer && leads);
        EXPECT_EQ(outer->members, c.outer);
        // Outer comes before Leads in the database and is still read as a list with no address.
        EXPECT_EQ(leads->members[1], "Outer <>");
        EXPECT_EQ(Find("Helpers")->members, std::vector<std::string>{"fay@example.org <fay@example.org>"});
    }
}

// The home street's lines are read as lines of a street, whatever they
// begin with; only the city line of an address text composed of the
// address items (its city, state and zip code, which have items of their
// own) ends them.
TEST_F(NotesEntryReadTest, HomeStreetLinesAreReadByWhatTheyAre) {
    // street and street2 are the expected first and second home street lines for lines stored
    // under item, with the City, State and Zip items given.
    struct Case {
        const char* name;
        const char* item;  // "StreetAddress" or the composed "HomeAddress"
        std::vector<std::string> lines;
        const char *city, *state, *zip;
        const char *street, *street2;
    } const cases[] = {
        {"second line named after the city", "StreetAddress", {"Ring 5", "Wiener Str. 3"}, "Wien", "Wien", "1010",
         "Ring 5", "Wiener Str. 3"},
        {"first line named after the city", "StreetAddress", {"Wienerbergstr. 5", "Stiege 2"}, "Wien", "", "",
         "Wienerbergstr. 5", "Stiege 2"},
        {"written as one text of two lines", "StreetAddress", {std::string("Ring 5\0Wiener Str. 3", 20)}, "wien",
         "", "", "Ring 5", "Wiener Str. 3"},
        {"composed, with its city line", "HomeAddress", {"12 Oak Ave", "Apt 4", "Springfield, IL 62701", "USA"},
         "Springfield", "IL", "62701", "12 Oak Ave", "Apt 4"},
        {"composed, a street named after the city", "HomeAddress", {"Springfield Rd 1", "springfield 62701"},
         "Springfield", "", "62701", "Springfield Rd 1", ""},
        {"a city line without a city item is a line", "StreetAddress", {"Ring 5", "1010 Wien"}, "", "", "",
         "Ring 5", "1010 Wien"},
    };
    for (const Case& c : cases) {
        SeedNote note(db_);
        note.Text("Form", "Person").Text("Type", "Person").Text("FullName", c.name);
        // All three address items are written even when empty, so each case has the same items.
        note.Texts(c.item, c.lines).Text("City", c.city).Text("State", c.state).Text("Zip", c.zip).Store();
    }
    Run(ConvertNotesContacts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is found by its display name, which is its FullName, so the order of writing
        // does not matter.
        const auto read = std::find_if(seen_.written.begin(), seen_.written.end(),
                                       [&](const Written& w) { return w.displayName == c.name; });
        ASSERT_NE(read, seen_.written.end());
        EXPECT_EQ(read->homeStreet, c.street);
        EXPECT_EQ(read->homeStreet2, c.street2);
    }
}

TEST_F(NotesEntryReadTest, TasksPlainAndRepeating) {
    ScopedProcessZone scoped("America/New_York");
    gSession.bias = 300;
    // Importance "99" lies outside the values used elsewhere and reads as PRIORITY_LOW. DueState 1
    // reads as in progress at 50 percent.
    SeedNote(db_).Text("Form", "Task").Text("Subject", "Report").Number("DueState", 1).Text("Importance", "99")
        .Time("StartDateTime", NewYork(2026, 2, 1, 9)).Store();
    std::vector<notes::TIMEDATE> dates;
    // Daily 08:00 New York dates, 1 to 25 May 2026, all in daylight time.
    for (int d = 1; d <= 25; ++d) dates.push_back(NewYork(2026, 5, d, 8));
    SeedNote(db_).Text("Form", "Task").Text("Subject", "Standup").Text("Repeats", "1").Text("ApptUNID", "TASK-R")
        .Number("DueState", 3).Times("RepeatDates", dates).Store();
    // Two tasks converted, but 26 written: Report, then one entry for each of Standup's 25 dates.
    EXPECT_EQ(Run(ConvertNotesTasks), 2);
    ASSERT_EQ(seen_.written.size(), 26u);
    const Written& report = seen_.written[0];
    EXPECT_EQ(report.entryType, TASK_IN_PROGRESS);
    EXPECT_EQ(report.percent, 50);
    EXPECT_EQ(report.priority, PRIORITY_LOW);
    // Dates in UTC, as the writers take them: standard and daylight time.
    EXPECT_EQ(report.start, Ticks(NewYorkUtc(2026, 2, 1, 9)));
    // 525600 minutes is 365 days: the task with no due date ends a year after its start.
    EXPECT_EQ(report.end - report.start, 525600ULL * 600000000ULL);  // due a year after the start
    // 08:00 New York in May is daylight time, while Report's February start was standard time.
    EXPECT_EQ(seen_.written[1].start, Ticks(NewYorkUtc(2026, 5, 1, 8)));
    // Standup's last occurrence has DueState 3 and reads as complete.
    EXPECT_EQ(seen_.written[25].entryType, TASK_COMPLETE);
    // Two keepalive messages arrived during this Run.
    EXPECT_EQ(seen_.keepAlives, 2);
}

// Entries passed over for a full series table or a recurrence cap, and
// occurrences past a limit, are logged as warnings without /DEBUG; each case
// reads a database of its own.
TEST_F(NotesEntryReadTest, EntriesPassedOverForALimitAreLoggedAsWarnings) {
    ScopedProcessZone scoped("America/New_York");
    gSession.bias = 300;
    // An instance note of a series of two occurrences, 2 and 9 March.
    const auto instance = [](notes::DBHANDLE Db, const char* Title, const char* SeriesId) {
        // Two occurrences, 2 and 9 March at 10:00. The times are stored straight in StartDateTime,
        // with no Repeats item.
        const std::vector<notes::TIMEDATE> starts = {NewYork(2026, 3, 2, 10), NewYork(2026, 3, 9, 10)};
        SeedNote note(Db);
        note.Text("Form", "Appointment").Text("Subject", Title).Text("ApptUNID", SeriesId);
        note.Times("StartDateTime", starts).Times("RepeatInstanceDates", starts);
        note.Times("EndDateTime", {NewYork(2026, 3, 2, 11), NewYork(2026, 3, 9, 11)});
        note.Store();
    };
    // A repeating task with one 08:00 date for each of the first Count days of May 2026.
    const auto repeatingTask = [](notes::DBHANDLE Db, int Count) {
        std::vector<notes::TIMEDATE> dates;
        for (int d = 1; d <= Count; ++d) dates.push_back(NewYork(2026, 5, d, 8));
        SeedNote(Db).Text("Form", "Task").Text("Subject", "Chores").Text("Repeats", "1").Text("ApptUNID", "TASK-R")
            .Times("RepeatDates", dates).Store();
    };
    const auto fillSeriesTable = [] {
        // Fills every one of the kMaxRepeatSeries slots, so the next series the reader tries to
        // add finds no room.
        for (size_t i = 0; i < kMaxRepeatSeries; ++i) ASSERT_NE(AddRepeatSeries("FILL-" + std::to_string(i), 60), nullptr);
    };
    // seed writes the case's notes and sets its flags, written is how many entries the output
    // callback must see, and warning is text that must appear in the job log.
    struct Case {
        const char* name;
        std::function<void(notes::DBHANDLE)> seed;
        Converter convert;
        size_t written;
        const char* warning;
    } const cases[] = {
        {"instances past the recurrence-day cap",
         [&](notes::DBHANDLE db) {
             // A cap of one: the second CAP instance note is not converted.
             gNotes.maxRecurDays = 1;
             instance(db, "Capped", "CAP");
             instance(db, "Capped", "CAP");
         },
         ConvertNotesCalendar, 1, "VL Warning: skipping calendar, exceeds MaxRecurDays (/D41)"},
        {"an instance of a series the full table cannot take",
         [&](notes::DBHANDLE db) {
             instance(db, "Late series", "LATE");
             // The table is filled after seeding, so it is already full when Run reads the
             // instance.
             fillSeriesTable();
         },
         ConvertNotesCalendar, 0, "VL Warning: skipping calendar, too many repeat instances (1)"},
        {"a date range the full table cannot take",
         [&](notes::DBHANDLE db) {
             SeedNote note(db);
             note.Text("Form", "Appointment").Text("Subject", "Range").Text("ApptUNID", "RANGE");
             note.Time("StartDateTime", NewYork(2026, 3, 2, 10)).Time("EndDateTime", NewYork(2026, 3, 2, 11));
             // Two calendar dates on one note form a date range needing a series slot, which the
             // full table refuses.
             note.Times("CalendarDateTime", {NewYork(2026, 3, 2, 10), NewYork(2026, 3, 3, 10)});
             note.Store();
             fillSeriesTable();
         },
         ConvertNotesCalendar, 0, "VL Warning: skipping calendar, too many repeat instances (2)"},
        {"custom dates past the breakout limit",
         [&](notes::DBHANDLE db) {
             gNotes.d267 = true;
             std::vector<notes::TIMEDATE> starts;
             // MAX_BREAKOUTS + 2 custom dates; the two past the limit must be reported, while the
             // series is still written once.
             for (int d = 0; d < MAX_BREAKOUTS + 2; ++d) starts.push_back(NewYork(2027, 1, 1, 10));
             for (int d = 0; d < MAX_BREAKOUTS + 2; ++d) starts[d].Innards[1] += d;  // one a day on
             SeedNote note(db);
             note.Text("Form", "Appointment").Text("Subject", "Daily").Text("ApptUNID", "DAILY").Text("$CSFlags", "c");
             note.Text("StartTimeZone", notes::testing::kNewYorkZone);
             note.Text("Repeats", "1").Times("RepeatDates", starts).Times("RepeatInstanceDates", starts);
             note.Time("StartDateTime", starts[0]).Time("EndDateTime", NewYork(2027, 1, 1, 11));
             // RepeatUnit "C" with d267 set makes a daily series with breakouts, as in
             // CustomDatesBecomeADailySeriesWithBreakouts.
             note.Text("RepeatUnit", "C").Number("RepeatFor", MAX_BREAKOUTS + 2).Text("RepeatInterval", "1");
             note.Store();
         },
         ConvertNotesCalendar, 1, "VL Warning: recurring calendar entry 'Daily': 2 occurrences past 512 not converted"},
        {"a conflict contact under /D305",
         [&](notes::DBHANDLE db) {
             // d305 is set with a $Conflict contact; the log must show a conflict-document line
             // and nothing is written.
             gNotes.d305 = true;
             SeedNote note(db);
             note.Text("Form", "Person").Text("Type", "Person").Text("LastName", "Clash").Text("$Conflict", "1");
             note.Store();
         },
         ConvertNotesContacts, 0, "VL Info: conflict document "},
        {"a conflict task under /D305",
         [&](notes::DBHANDLE db) {
             gNotes.d305 = true;
             SeedNote note(db);
             note.Text("Form", "Task").Text("Subject", "Clash").Text("$Conflict", "1");
             note.Store();
         },
         ConvertNotesTasks, 0, "skipped (/D305): Clash"},
        {"to-do instances past the recurrence-day cap",
         [&](notes::DBHANDLE db) {
             // A cap of two over three dates: two task entries written and one reported.
             gNotes.maxRecurDays = 2;
             repeatingTask(db, 3);
         },
         ConvertNotesTasks, 2, "VL Warning: task 'Chores': 1 instances past 2 not converted"},
        {"a repeating to-do the full table cannot remember",
         [&](notes::DBHANDLE db) {
             repeatingTask(db, 3);
             // With the table full, all three dates are still written, and only the note that the
             // series was not remembered is logged.
             fillSeriesTable();
         },
         ConvertNotesTasks, 3, "VL Warning: repeating task 'Chores' not remembered, too many repeating tasks"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are reset before seed runs, so each case's flags apply only to that case.
        gNotes = NotesSettings{};
        const std::string name = "limits-" + std::to_string(++row) + ".nsf";
        // A database and a job log of their own for each case. The row number names both,
        // limits-N.nsf and vllog-N.txt, so one case's entries and warnings cannot show up in
        // another's.
        CreateDatabase(name, true);
        notes::DBHANDLE db = Open(name);
        ASSERT_NE(db, nullptr);
        gSession.db = db;
        ASSERT_TRUE(com_OpenJobLog(work_.c_str(), row, 0));
        c.seed(db);
        // The count is not checked here; written and the log text carry each case's result.
        Run(c.convert);
        notes::DatabaseClose(db);
        gSession.db = db_;
        // Empties the series table after each case, so a table filled by one case does not carry
        // over to the next.
        FreeRepeatSeries();
        EXPECT_EQ(seen_.written.size(), c.written);
        const std::string log = notes::testing::ReadFile(work_ + "vllog-" + std::to_string(row) + ".txt");
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        // No debug line in the log: the warnings are written without debug output turned on.
        EXPECT_EQ(log.find("debug: "), std::string::npos) << log;
    }
}

}  // namespace
