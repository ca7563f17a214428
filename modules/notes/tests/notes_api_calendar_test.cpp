// API calendar mode: the calendar text of a record, long series moved to
// today, and the entry the client's calendar interface creates from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_item_values.h"
#include "notes_entry_write_fixture.h"
#include "notes_note_probe.h"
#include "process_zone.h"

namespace {

using notes::testing::EntryWriteFixture;

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }
// Counts the starts of piece, overlaps included, since each search resumes one past the last
// match: "aa" in "aaa" counts 2.
size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class NotesApiCalendarTest : public EntryWriteFixture {
protected:
    // Opens the note and reads one item as text with '|' between list entries, so Categories
    // "Work;Travel" reads "Work|Travel". It then closes the note and keeps the n characters
    // ItemAsText reports.
    std::string Item(notes::NOTEID id, const char* item) {
        notes::NOTEHANDLE note = nullptr;
        EXPECT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
        char text[4096] = "";
        const notes::WORD n = notes::ItemAsText(note, item, '|', text, sizeof text);
        notes::NSFNoteClose(note);
        return std::string(text, n);
    }
    // The times of a time list item, as UTC texts.
    std::vector<std::string> UtcTexts(notes::NOTEID id, const char* item) {
        // Uses the same open, read and close order as Item, but each time value goes through
        // notes_probe::UtcText.
        notes::NOTEHANDLE note = nullptr;
        EXPECT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
        std::vector<std::string> texts;
        for (const notes::TIMEDATE& t : notes_probe::Times(note, item)) texts.push_back(notes_probe::UtcText(t));
        notes::NSFNoteClose(note);
        return texts;
    }
};

// Three cases vary the attendee answers and gNotes.vcsOrganizer. The text is TRANSPARENT only in
// the case whose attendees are all tentative, and the ORGANIZER line appears only when
// vcsOrganizer is set.
TEST_F(NotesApiCalendarTest, AttendeesOrganizerAndTransparency) {
    struct Case {
        std::vector<int> statuses;
        bool organizerLine;
        bool transparent;
    } const cases[] = {
        {{RESP_TENTATIVE}, true, true},
        {{RESP_TENTATIVE, RESP_ACCEPTED}, true, false},
        {{RESP_ACCEPTED}, false, false},  // /D323
    };
    for (const Case& c : cases) {
        Meeting("Review", 3, 10, 2026, 15);
        // A mixed-case organizer address; the ORGANIZER line carries it lower-cased.
        std::snprintf(record_->OrganizerEmail, sizeof record_->OrganizerEmail, "Jane@Acme.Example");
        // "before" marks OnBehalfOf, so the test sees it replaced by the organizer address only
        // when the ORGANIZER line is written.
        std::snprintf(record_->OnBehalfOf, sizeof record_->OnBehalfOf, "before");
        // The first attendee goes as To (REQ-PARTICIPANT), and any later one as CC
        // (OPT-PARTICIPANT).
        for (size_t i = 0; i < c.statuses.size(); ++i)
            Attendee(i ? RECIP_CC : RECIP_TO, i ? "Lee, Ann" : "Bob", i ? "Ann@Acme.Example" : "bob@acme.example",
                     c.statuses[i]);
        gNotes.vcsOrganizer = c.organizerLine;
        const std::string text = VCal();
        SCOPED_TRACE(text);
        EXPECT_EQ(Has(text, "TRANSP:TRANSPARENT"), c.transparent);
        EXPECT_EQ(Has(text, "ORGANIZER;ROLE=CHAIR:mailto:jane@acme.example\n"), c.organizerLine);
        EXPECT_STREQ(record_->OnBehalfOf, c.organizerLine ? "jane@acme.example" : "before");
        EXPECT_TRUE(Has(text, "ATTENDEE;CN=\"Bob\";ROLE=REQ-PARTICIPANT;PARTSTAT="));
        if (c.statuses.size() > 1) {
            EXPECT_TRUE(Has(text, "ATTENDEE;CN=\"Lee, Ann\";ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=FALSE:"
                                  "mailto:ann@acme.example\n"));
            // The recipient's address in the record is lower-cased too, not only the text.
            EXPECT_STREQ(record_->RecipList[1]->RecipEmail, "ann@acme.example");
        }
    }
}

// Titles keep only their first line, with ; and , escaped by a backslash. A newline inside the
// location is written as backslash-n, so its second line cannot start its own DESCRIPTION
// property, leaving one DESCRIPTION in all.
TEST_F(NotesApiCalendarTest, TextsAreEscapedAndTheTitleCut) {
    Meeting("Budget; Q3, final\r\nsecond line", 3, 10, 2026, 15);
    std::snprintf(record_->Location, sizeof record_->Location, "Room 1\nDESCRIPTION:forged");
    std::snprintf(record_->UNID, sizeof record_->UNID, "UNID-1234");
    const std::string text = VCal();
    EXPECT_TRUE(Has(text, "\nSUMMARY:Budget\\; Q3\\, final\n")) << text;
    EXPECT_TRUE(Has(text, "\nLOCATION:Room 1\\nDESCRIPTION:forged\n")) << text;
    EXPECT_EQ(Count(text, "\nDESCRIPTION:"), 1u) << text;
    EXPECT_TRUE(Has(text, "\nUID:UNID-1234\n")) << text;
    // The start is written in UTC with the Z suffix.
    EXPECT_TRUE(Has(text, "\nDTSTART:20260310T150000Z\n")) << text;
}

// Every Monday of March 2026 at 10:00 New York (15:00 UTC, 14:00 from the
// change of the clock on 8 March), its occurrences changed or deleted: the
// calendar text holds an event per changed occurrence, and the entry lists
// the occurrences left at their own times, the rule's at the rule's.
TEST_F(NotesApiCalendarTest, ChangedOccurrencesAreListedAtTheirOwnTimes) {
    ScopedProcessZone zone("America/New_York");
    struct Change {
        int origDay, origHour, day, hour, endHour;
        const char* subject;
    };
    // Each case lists its changed and deleted occurrences and the instance starts and ends the
    // entry should hold. In "naming no occurrence" the change names 11 March, a Wednesday, so
    // every Monday stays where it was.
    struct Case {
        const char* name;
        std::vector<Change> changed;
        std::vector<int> deletedDays;  // at 14:00 UTC
        std::vector<std::string> instances, instanceEnds;
    } const cases[] = {
        {"moved and retitled",
         {{9, 14, 10, 16, 18, "Moved sync"}},
         {},
         {"2026-03-02 15:00:00", "2026-03-10 16:00:00", "2026-03-16 14:00:00", "2026-03-23 14:00:00"},
         {"2026-03-02 16:00:00", "2026-03-10 18:00:00", "2026-03-16 15:00:00", "2026-03-23 15:00:00"}},
        {"moved earlier, one deleted",
         {{23, 14, 20, 13, 14, ""}},
         {16},
         {"2026-03-02 15:00:00", "2026-03-09 14:00:00", "2026-03-20 13:00:00"},
         {"2026-03-02 16:00:00", "2026-03-09 15:00:00", "2026-03-20 14:00:00"}},
        {"naming no occurrence",
         {{11, 14, 12, 14, 15, ""}},
         {},
         {"2026-03-02 15:00:00", "2026-03-09 14:00:00", "2026-03-16 14:00:00", "2026-03-23 14:00:00"},
         {"2026-03-02 16:00:00", "2026-03-09 15:00:00", "2026-03-16 15:00:00", "2026-03-23 15:00:00"}},
    };
    // The series' own dates, the same in every case: 15:00 UTC on 2 March, and 14:00 UTC after the
    // clock change.
    const std::vector<std::string> made = {"2026-03-02 15:00:00", "2026-03-09 14:00:00", "2026-03-16 14:00:00",
                                           "2026-03-23 14:00:00"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every stored note is purged so each case starts with an empty database.
        for (const notes::NOTEID id : Documents()) notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        Weekly(4);
        for (const Change& change : c.changed) {
            mdat_breakout* b = com_AllocBreakout(record_.get());
            b->BoType = BO_CHANGED;
            com_Create_FileTime(3, change.origDay, 2026, change.origHour, 0, 0, &b->BoOrig);
            com_Create_FileTime(3, change.day, 2026, change.hour, 0, 0, &b->BoStart);
            com_Create_FileTime(3, change.day, 2026, change.endHour, 0, 0, &b->BoEnd);
            std::snprintf(b->BoSubject, sizeof b->BoSubject, "%s", change.subject);
            ++record_->breakouts;
        }
        for (const int day : c.deletedDays) Deleted(3, day, 2026, 14);
        ASSERT_EQ(Write(), 0);
        // Write leaves the record's breakout count at 0.
        EXPECT_EQ(record_->breakouts, 0);
        const std::string text = notes::testing::ReadFile(dir_ + "temp.vcs");
        // There is one VEVENT for the series and one per changed occurrence, each with a
        // RECURRENCE-ID. Each deleted occurrence is one EXDATE.
        EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 1 + c.changed.size()) << text;
        EXPECT_EQ(Count(text, "\nRECURRENCE-ID;TZID="), c.changed.size()) << text;
        EXPECT_EQ(Count(text, "\nEXDATE:"), c.deletedDays.size()) << text;
        // Only the retitled change writes its own SUMMARY; changes with an empty subject write
        // none.
        EXPECT_EQ(Count(text, "\nSUMMARY:Moved sync\n"), std::string(c.changed[0].subject).empty() ? 0u : 1u) << text;

        std::vector<notes::NOTEID> ids = Documents();
        // An occurrence with a title of its own is an instance note of its
        // date with that title, stored first and named by the parent.
        const bool retitled = *c.changed[0].subject;
        // There are three notes when an occurrence is retitled, else two.
        ASSERT_EQ(ids.size(), retitled ? 3u : 2u);
        if (retitled) {
            EXPECT_EQ(Item(ids[0], "Subject"), c.changed[0].subject);
            EXPECT_EQ(UtcTexts(ids[0], "RepeatInstanceDates"), std::vector<std::string>{c.instances[1]});
            EXPECT_EQ(UtcTexts(ids[0], "RepeatEndDates"), std::vector<std::string>{c.instanceEnds[1]});
            // The parent names the instance through RepeatIds, here 32 characters long.
            EXPECT_EQ(Item(ids[1], "RepeatIds").size(), 32u);
            // Dropping the instance note lets the remaining checks index the parent and second
            // note the same way in every case.
            ids.erase(ids.begin());
        }
        // RepeatDates keeps the rule's dates, while RepeatInstanceDates holds the times the
        // occurrences are actually at. In "moved earlier, one deleted", 16 March is gone and 23
        // March becomes 20 March 13:00.
        EXPECT_EQ(UtcTexts(ids[0], "RepeatDates"), made);
        EXPECT_EQ(UtcTexts(ids[0], "RepeatInstanceDates"), c.instances);
        EXPECT_EQ(UtcTexts(ids[1], "RepeatInstanceDates"), c.instances);
        EXPECT_EQ(UtcTexts(ids[1], "RepeatEndDates"), c.instanceEnds);
        // RepeatHow F with RepeatFor 4 keeps the count of the Weekly(4) series.
        EXPECT_EQ(Item(ids[0], "RepeatHow"), "F");
        EXPECT_EQ(Item(ids[0], "RepeatFor"), "4");
    }
}

// A rule's COUNT is kept as the span "RepeatFor" counts in its unit, where
// that span gives the count back; else the series ends on its last date.
TEST_F(NotesApiCalendarTest, ACountIsKeptAsTheSpanItLasts) {
    ScopedProcessZone zone("America/New_York");
    // These are the RepeatHow, RepeatFor and RepeatForUnit values expected for each rule. Every
    // other day 10 times spans 20 days, and Monday and Wednesday 4 times span 2 weeks. Every 3
    // weeks 6 times spans 3 cycles of 3, or 9 weeks, and every other month 3 times spans 6 months.
    // Five Monday and Wednesday occurrences fill no whole weeks, so that case gets "U".
    struct Case {
        const char* name;
        short recur;
        int interval, days, endType, occurrences;
        const char* how;
        const char* repeatFor;
        const char* forUnit;
    } const cases[] = {
        {"daily every other day, 10 times", RECUR_DAILY, 2, 0, RECUR_END_AFTER, 10, "F", "20", "D"},
        {"Monday and Wednesday, 4 times", RECUR_WEEKLY, 1, (1 << 1) | (1 << 3), RECUR_END_AFTER, 4, "F", "2", "W"},
        {"Monday and Wednesday every 3 weeks, 6 times", RECUR_WEEKLY, 3, (1 << 1) | (1 << 3), RECUR_END_AFTER, 6, "F",
         "9", "W"},
        {"Monday and Wednesday, 5 times", RECUR_WEEKLY, 1, (1 << 1) | (1 << 3), RECUR_END_AFTER, 5, "U", "5", "D"},
        {"monthly on the 2nd every other month, 3 times", RECUR_MONTHLY, 2, 0, RECUR_END_AFTER, 3, "F", "6", "M"},
        {"daily to a date", RECUR_DAILY, 1, 0, RECUR_END_BY_DATE, 0, "U", "7", "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const notes::NOTEID id : Documents()) notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        Meeting("Series", 3, 2, 2026, 15);
        record_->Recur_Type = c.recur;
        record_->Interval = c.interval;
        // Bit 1 is Monday and bit 3 Wednesday, as the case names show.
        record_->DaysOfWeek = c.days;
        // Day 2 is the "2nd" of the monthly case.
        record_->Day = 2;
        record_->EndType = c.endType;
        record_->Occurrences = c.occurrences;
        // RecurEnd, 8 March, is the end for the end-by-date case: 2 to 8 March inclusive gives
        // RepeatFor 7 days.
        com_Create_FileTime(3, 8, 2026, 15, 0, 0, &record_->RecurEnd);
        ASSERT_EQ(Write(), 0);
        const std::vector<notes::NOTEID> ids = Documents();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(Item(ids[0], "RepeatHow"), c.how);
        EXPECT_EQ(Item(ids[0], "RepeatFor"), c.repeatFor);
        EXPECT_EQ(Item(ids[0], "RepeatForUnit"), c.forUnit);
    }
}

TEST_F(NotesApiCalendarTest, LongSeriesMovedToToday) {
    ScopedProcessZone zone("America/New_York");
    // logon and now are both 13 December 2026, 14:00 UTC.
    FILETIME logon{}, now{};
    com_Create_FileTime(12, 13, 2026, 14, 0, 0, &logon);
    now = logon;
    // A series moves when it never ends and began in the past, or when 400 occurrences fall on two
    // weekdays. One weekday 400 times, 299 daily occurrences and a start next year all stay put.
    struct Case {
        const char* name;
        short recur;
        int days;
        int endType;
        int occurrences;
        int startYear;
        bool moved;
    } const cases[] = {
        {"daily without end, two years back", RECUR_DAILY, 0, RECUR_END_NEVER, 0, 2024, true},
        {"weekly on one weekday, 400 times", RECUR_WEEKLY, 1 << 1, RECUR_END_AFTER, 400, 2024, false},
        {"weekly on two weekdays, 400 times", RECUR_WEEKLY, (1 << 1) | (1 << 3), RECUR_END_AFTER, 400, 2024, true},
        {"daily, 299 times", RECUR_DAILY, 0, RECUR_END_AFTER, 299, 2024, false},
        {"daily without end, from next year", RECUR_DAILY, 0, RECUR_END_NEVER, 0, 2027, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting("Series", 1, 6, c.startYear, 15);  // 10:00 New York, standard time
        record_->Recur_Type = c.recur;
        record_->DaysOfWeek = c.days;
        record_->EndType = c.endType;
        record_->Occurrences = c.occurrences;
        EXPECT_EQ(MoveLongSeriesToToday(record_.get(), logon, now), c.moved);
        FILETIME start{};
        // A moved series starts on the logon day at 15:00 UTC, which is 10:00 New York standard
        // time, the same wall time as its original start.
        if (c.moved) com_Create_FileTime(12, 13, 2026, 15, 0, 0, &start);
        else com_Create_FileTime(1, 6, c.startYear, 15, 0, 0, &start);
        EXPECT_EQ(com_FTDifference(&start, &record_->StartDate), 0);
        // The one-hour length survives, as 60 from com_FTDifference.
        EXPECT_EQ(com_FTDifference(&record_->StartDate, &record_->EndDate), 60);
    }
}

// A Los Angeles series begun at 05:00 in summer restarts today (in winter)
// at 05:00 Los Angeles time, whatever zone the job runs in.
TEST_F(NotesApiCalendarTest, ALongSeriesKeepsItsOwnZonesWallTimeWhenMovedToToday) {
    // The expected 13:00 UTC is 05:00 under Pacific standard time (UTC-8). The July start, 12:00
    // UTC, is 05:00 under daylight time (UTC-7), so the UTC hour shifts by one to keep the wall
    // time.
    FILETIME logon{}, expected{};
    com_Create_FileTime(12, 13, 2026, 14, 0, 0, &logon);
    com_Create_FileTime(12, 13, 2026, 13, 0, 0, &expected);  // 05:00 standard time
    for (const char* job : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(job);
        ScopedProcessZone zone(job);
        Meeting("Series", 7, 1, 2024, 12);  // 05:00 Los Angeles, daylight time
        // The record's own zone name decides the wall time, not the process zone, so all three job
        // zones give the same result.
        std::snprintf(record_->TimeZoneName, sizeof record_->TimeZoneName, "Pacific Standard Time");
        record_->Recur_Type = RECUR_DAILY;
        record_->EndType = RECUR_END_NEVER;
        ASSERT_TRUE(MoveLongSeriesToToday(record_.get(), logon, logon));
        EXPECT_EQ(com_FTDifference(&expected, &record_->StartDate), 0);
        EXPECT_EQ(com_FTDifference(&record_->StartDate, &record_->EndDate), 60);
    }
}

TEST_F(NotesApiCalendarTest, ShortUserNames) {
    // Gives the first name part after its "=" with spaces removed; a name with no "=" gives an
    // empty result.
    EXPECT_EQ(ShortUserName("CN=Jane Doe/O=Acme"), "JaneDoe");
    EXPECT_EQ(ShortUserName("O=Acme Corp"), "AcmeCorp");
    EXPECT_EQ(ShortUserName("jane"), "");
}

// A single meeting comes first, then a weekly series written without purging, so the notes of both
// Writes stay in the database.
TEST_F(NotesApiCalendarTest, SingleAndRepeatingEntriesAreCreated) {
    ScopedProcessZone zone("America/New_York");
    Meeting("Dentist", 3, 10, 2026, 13);
    Attendee(RECIP_TO, "Ann Lee", "ann@acme.example", RESP_ACCEPTED);
    std::snprintf(record_->OrganizerEmail, sizeof record_->OrganizerEmail, "jane@acme.example");
    // A 15-minute reminder becomes $AlarmOffset -15, before the start.
    record_->Reminder = 1;
    record_->Reminder_Period = 15;
    ASSERT_EQ(Write(), 0);
    std::vector<notes::NOTEID> ids = Documents();
    // The entry and a response note of Ann's answer.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Item(ids[0], "Subject"), "Dentist");
    EXPECT_EQ(Item(ids[0], "RequiredAttendees"), "Ann Lee");
    EXPECT_EQ(Item(ids[0], "INetRequiredNames"), "ann@acme.example");
    EXPECT_EQ(Item(ids[0], "CHAIR"), "jane@acme.example");
    EXPECT_EQ(Item(ids[0], "$AlarmOffset"), "-15");
    EXPECT_EQ(Item(ids[0], "ApptUNID").size(), 32u);
    // The second note is Ann's answer: a Notice of type A naming her address.
    EXPECT_EQ(Item(ids[1], "Form"), "Notice");
    EXPECT_EQ(Item(ids[1], "NoticeType"), "A");
    EXPECT_EQ(Item(ids[1], "InviteeName"), "ann@acme.example");

    Weekly(4);
    std::snprintf(record_->UNID, sizeof record_->UNID, "SERIES-1");
    Deleted(3, 16, 2026, 14);  // 10:00 New York, daylight time from March 8
    ASSERT_EQ(Write(), 0);
    ids = Documents();
    // ids[0] and ids[1] are the first Write's notes, so the series' notes follow at ids[2] and
    // ids[3].
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(Item(ids[2], "$CSFlags"), "c");
    EXPECT_EQ(Item(ids[2], "ApptUNID"), "SERIES-1");
    EXPECT_EQ(Item(ids[2], "RepeatUnit"), "W");
    EXPECT_EQ(Item(ids[2], "RepeatAdjust"), "1");
    // Four weekly occurrences less the deleted one leave three instance dates.
    EXPECT_EQ(UtcTexts(ids[2], "RepeatInstanceDates").size(), 3u);
    EXPECT_EQ(Item(ids[3], "$CSFlags"), "i");
}

// What the entry keeps of a record: its source's UID (not the reading's
// UNID), importance, confidentiality, an alarm after the start, its zone
// (the times in that zone, whatever the process zone), and the days of a
// whole-day entry, its end the day after the last.
TEST_F(NotesApiCalendarTest, TheEntryKeepsWhatTheRecordGives) {
    // The process runs in Tokyo while the record names Eastern time, so the stored zone must come
    // from the record.
    ScopedProcessZone zone("Asia/Tokyo");
    Meeting("Kept", 3, 2, 2026, 15);
    std::snprintf(record_->MessageId, sizeof record_->MessageId, "kept@example.com");
    // UNID and MessageId differ, and ApptUNID must come from MessageId.
    std::snprintf(record_->UNID, sizeof record_->UNID, "kept@example.com-timestamp-1797245696");
    std::snprintf(record_->TimeZoneName, sizeof record_->TimeZoneName, "Eastern Standard Time");
    record_->Importance = IMPORTANCE_HIGH;
    record_->Private = 1;
    record_->Reminder = 1;
    // A negative period means an alarm after the start, stored as a positive $AlarmOffset of 30.
    record_->Reminder_Period = -30;
    ASSERT_EQ(Write(), 0);
    std::vector<notes::NOTEID> ids = Documents();
    ASSERT_EQ(ids.size(), 1u);
    // HIGH importance reads "1" and LOW reads "3". Private gives OrgConfidential "1" with an empty
    // $PublicAccess, while the later non-private entry gets "1".
    const std::pair<const char*, const char*> kept[] = {
        {"ApptUNID", "kept@example.com"}, {"Importance", "1"}, {"OrgConfidential", "1"}, {"$PublicAccess", ""},
        {"$Alarm", "1"}, {"$AlarmOffset", "30"}, {"StartTimeZone", "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern"}};
    for (const auto& [item, value] : kept) EXPECT_EQ(Item(ids[0], item), value) << item;
    notes::NOTEHANDLE note = nullptr;
    ASSERT_EQ(notes::NSFNoteOpen(db_, ids[0], 0, &note), notes::NOERROR);
    const std::vector<notes::TIMEDATE> start = notes_probe::Times(note, "StartDateTime");
    notes::NSFNoteClose(note);
    ASSERT_EQ(start.size(), 1u);
    notes::TIME parts;
    parts.GM = start[0];
    notes::TimeToParts(&parts);
    // -300 minutes is UTC-5, so 15:00 UTC reads as 10:00 in New York on 2 March, before the clock
    // change.
    EXPECT_EQ(parts.zone, -300);
    EXPECT_EQ(parts.hour, 10);  // New York's wall time
    EXPECT_EQ(notes_probe::UtcText(start[0]), "2026-03-02 15:00:00");

    for (const notes::NOTEID id : Documents()) notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
    Meeting("Three days", 4, 14, 2025, 15);  // midnight in Tokyo
    record_->AllDay = 1;
    // The end is midnight on 17 April in Tokyo: the entry covers 14, 15 and 16 April and ends the
    // day after the last.
    com_Create_FileTime(4, 17, 2025, 15, 0, 0, &record_->EndDate);
    record_->Importance = IMPORTANCE_LOW;
    ASSERT_EQ(Write(), 0);
    ids = Documents();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(UtcTexts(ids[0], "StartDateTime"), std::vector<std::string>{"2025-04-14 15:00:00"});
    EXPECT_EQ(UtcTexts(ids[0], "EndDateTime"), std::vector<std::string>{"2025-04-17 15:00:00"});
    EXPECT_EQ(Item(ids[0], "Importance"), "3");
    EXPECT_EQ(Item(ids[0], "$PublicAccess"), "1");
}

// A whole-day yearly series that began years ago keeps its own first date
// and ends where its count ends: a birthday from 1975, 60 times.
TEST_F(NotesApiCalendarTest, AYearlyWholeDaySeriesKeepsItsYears) {
    ScopedProcessZone zone("America/New_York");
    Meeting("Birthday", 3, 14, 1975, 5);  // midnight in New York
    record_->AllDay = 1;
    com_Create_FileTime(3, 15, 1975, 5, 0, 0, &record_->EndDate);
    record_->Recur_Type = RECUR_YEARLY;
    record_->Interval = 1;
    record_->Day = 14;
    record_->Month = 3;
    record_->EndType = RECUR_END_AFTER;
    record_->Occurrences = 60;
    // The whole-day start is written as a date, not a date-time.
    EXPECT_TRUE(Has(VCal(), "DTSTART;VALUE=DATE:19750314"));
    ASSERT_EQ(Write(), 0);
    const std::vector<notes::NOTEID> ids = Documents();
    ASSERT_FALSE(ids.empty());
    const std::vector<std::string> dates = UtcTexts(ids[0], "RepeatInstanceDates");
    // 60 yearly occurrences from 1975 end in 2034, which is 1975 plus 59.
    ASSERT_EQ(dates.size(), 60u);
    EXPECT_EQ(dates.front().substr(0, 10), "1975-03-14");
    EXPECT_EQ(dates.back().substr(0, 10), "2034-03-14");
}

// What the calendar text does not carry reaches the entry too: its
// categories, its free time and its files, on a single entry and on a
// series' parent.
TEST_F(NotesApiCalendarTest, CategoriesFreeTimeAndFilesReachTheEntry) {
    ScopedProcessZone zone("America/New_York");
    // 0 gives a single meeting and 3 a weekly series of three, so both kinds of entry are checked.
    for (const int occurrences : {0, 3}) {
        SCOPED_TRACE(occurrences);
        for (const notes::NOTEID id : Documents()) notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        if (occurrences) Weekly(occurrences);
        else Meeting("Offsite", 3, 10, 2026, 13);
        std::snprintf(record_->Categories, sizeof record_->Categories, "Work;Travel");
        record_->freetime = FREE_FREE;
        // A file part on the record, which the entry must carry in $FILE.
        notes::testing::AddPart(*record_, dir_, PART_FILE, "agenda.txt", "1. numbers");
        ASSERT_EQ(Write(), 0);
        const std::vector<notes::NOTEID> ids = Documents();
        ASSERT_FALSE(ids.empty());
        // The semicolon-separated categories become a list, shown here with '|' between entries.
        EXPECT_EQ(Item(ids[0], "Categories"), "Work|Travel");
        EXPECT_EQ(Item(ids[0], "BookFreeTime"), "1");
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteOpen(db_, ids[0], 0, &note), notes::NOERROR);
        notes::WORD type = 0;
        std::string bytes;
        EXPECT_TRUE(notes_probe::Value(note, "$FILE", &type, &bytes));
        EXPECT_NE(bytes.find("agenda.txt"), std::string::npos);
        notes::NSFNoteClose(note);
        // The record's parts are freed at the end of each case, before the next case adds its own.
        com_Deallocate_All(record_.get(), dir_.c_str());
    }
}

TEST_F(NotesApiCalendarTest, ARefusedEntryStoresNothing) {
    Meeting("Refused", 3, 10, 2026, 13);
    // The fault setting makes the create step fail; it is cleared before any later Write.
    notes::SetFaults("create=1");
    EXPECT_EQ(Write(), APICAL_CREATE_FAILED);
    notes::SetFaults("");
    EXPECT_TRUE(Documents().empty());
    // Every occurrence excepted: no entry to create.
    Meeting("Gone", 3, 2, 2026, 15);
    record_->Recur_Type = RECUR_DAILY;
    record_->Interval = 1;
    record_->EndType = RECUR_END_AFTER;
    record_->Occurrences = 1;
    // The one occurrence, 2 March 15:00 UTC, is deleted at its own instant, so no occurrence is
    // left to create.
    Deleted(3, 2, 2026, 15);
    EXPECT_EQ(Write(), APICAL_CREATE_FAILED);
    EXPECT_TRUE(Documents().empty());
}

}  // namespace
