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
#include "process_zone.h"

namespace {

using notes::testing::EntryWriteFixture;

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }
size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class NotesApiCalendarTest : public EntryWriteFixture {
protected:
    std::string Item(notes::NOTEID id, const char* item) {
        notes::NOTEHANDLE note = nullptr;
        EXPECT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
        char text[4096] = "";
        const notes::WORD n = notes::ItemAsText(note, item, '|', text, sizeof text);
        notes::NSFNoteClose(note);
        return std::string(text, n);
    }
    size_t Dates(notes::NOTEID id, const char* item) {
        notes::NOTEHANDLE note = nullptr;
        EXPECT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
        notes::BLOCKID block;
        notes::WORD type = 0, nameLength = 0, flags = 0;
        notes::DWORD length = 0;
        std::vector<notes::TIMEDATE> times;
        if (notes::ItemInfo(note, item, static_cast<notes::WORD>(std::strlen(item)), &block, &type, &length) ==
            notes::NOERROR) {
            char name[64];
            const void* value = nullptr;
            notes::ItemQuery(note, block, name, sizeof name, &nameLength, &type, &flags, &value, &length);
            notes::ReadTimeList(std::string_view(static_cast<const char*>(value), length), &times);
        }
        notes::NSFNoteClose(note);
        return times.size();
    }
};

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
        std::snprintf(record_->OrganizerEmail, sizeof record_->OrganizerEmail, "Jane@Acme.Example");
        std::snprintf(record_->OnBehalfOf, sizeof record_->OnBehalfOf, "before");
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
            EXPECT_STREQ(record_->RecipList[1]->RecipEmail, "ann@acme.example");
        }
    }
}

TEST_F(NotesApiCalendarTest, TextsAreEscapedAndTheTitleCut) {
    Meeting("Budget; Q3, final\r\nsecond line", 3, 10, 2026, 15);
    std::snprintf(record_->Location, sizeof record_->Location, "Room 1\nDESCRIPTION:forged");
    std::snprintf(record_->UNID, sizeof record_->UNID, "UNID-1234");
    const std::string text = VCal();
    EXPECT_TRUE(Has(text, "\nSUMMARY:Budget\\; Q3\\, final\n")) << text;
    EXPECT_TRUE(Has(text, "\nLOCATION:Room 1\\nDESCRIPTION:forged\n")) << text;
    EXPECT_EQ(Count(text, "\nDESCRIPTION:"), 1u) << text;
    EXPECT_TRUE(Has(text, "\nUID:UNID-1234\n")) << text;
    EXPECT_TRUE(Has(text, "\nDTSTART:20260310T150000Z\n")) << text;
}

TEST_F(NotesApiCalendarTest, ChangedOccurrencesWriteOnlyTheMainEvent) {
    Weekly(4);
    Deleted(3, 9, 2026, 15);
    mdat_breakout* changed = com_AllocBreakout(record_.get());
    changed->BoType = BO_CHANGED;
    com_Create_FileTime(3, 16, 2026, 15, 0, 0, &changed->BoOrig);
    ++record_->breakouts;
    const std::string text = VCal();
    EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 1u) << text;
    EXPECT_TRUE(Has(text, "\nEXDATE:20260309T150000Z\n")) << text;
    EXPECT_EQ(Count(text, "EXDATE"), 1u) << text;
    EXPECT_TRUE(Has(text, "\nRRULE:")) << text;
    EXPECT_EQ(record_->breakouts, 0);
}

TEST_F(NotesApiCalendarTest, LongSeriesMovedToToday) {
    ScopedProcessZone zone("America/New_York");
    FILETIME logon{}, now{};
    com_Create_FileTime(12, 13, 2026, 14, 0, 0, &logon);
    now = logon;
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
        if (c.moved) com_Create_FileTime(12, 13, 2026, 15, 0, 0, &start);
        else com_Create_FileTime(1, 6, c.startYear, 15, 0, 0, &start);
        EXPECT_EQ(com_FTDifference(&start, &record_->StartDate), 0);
        EXPECT_EQ(com_FTDifference(&record_->StartDate, &record_->EndDate), 60);
    }
}

TEST_F(NotesApiCalendarTest, ShortUserNames) {
    EXPECT_EQ(ShortUserName("CN=Jane Doe/O=Acme"), "JaneDoe");
    EXPECT_EQ(ShortUserName("O=Acme Corp"), "AcmeCorp");
    EXPECT_EQ(ShortUserName("jane"), "");
}

TEST_F(NotesApiCalendarTest, SingleAndRepeatingEntriesAreCreated) {
    ScopedProcessZone zone("America/New_York");
    Meeting("Dentist", 3, 10, 2026, 13);
    Attendee(RECIP_TO, "Ann Lee", "ann@acme.example", RESP_ACCEPTED);
    std::snprintf(record_->OrganizerEmail, sizeof record_->OrganizerEmail, "jane@acme.example");
    record_->Reminder = 1;
    record_->Reminder_Period = 15;
    ASSERT_EQ(Write(), 0);
    std::vector<notes::NOTEID> ids = Documents();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(Item(ids[0], "Subject"), "Dentist");
    EXPECT_EQ(Item(ids[0], "RequiredAttendees"), "Ann Lee");
    EXPECT_EQ(Item(ids[0], "INetRequiredNames"), "ann@acme.example");
    EXPECT_EQ(Item(ids[0], "CHAIR"), "jane@acme.example");
    EXPECT_EQ(Item(ids[0], "$AlarmOffset"), "-15");
    EXPECT_EQ(Item(ids[0], "ApptUNID").size(), 32u);

    Weekly(4);
    std::snprintf(record_->UNID, sizeof record_->UNID, "SERIES-1");
    Deleted(3, 16, 2026, 14);  // 10:00 New York, daylight time from March 8
    ASSERT_EQ(Write(), 0);
    ids = Documents();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(Item(ids[1], "$CSFlags"), "c");
    EXPECT_EQ(Item(ids[1], "ApptUNID"), "SERIES-1");
    EXPECT_EQ(Item(ids[1], "RepeatUnit"), "W");
    EXPECT_EQ(Item(ids[1], "RepeatAdjust"), "1");
    EXPECT_EQ(Dates(ids[1], "RepeatInstanceDates"), 3u);
    EXPECT_EQ(Item(ids[2], "$CSFlags"), "i");
}

TEST_F(NotesApiCalendarTest, ARefusedEntryStoresNothing) {
    Meeting("Refused", 3, 10, 2026, 13);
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
    Deleted(3, 2, 2026, 15);
    EXPECT_EQ(Write(), APICAL_CREATE_FAILED);
    EXPECT_TRUE(Documents().empty());
}

}  // namespace
