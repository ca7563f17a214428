// The calendar entry and recurring writers against a stand-in mail
// database: the items of single, all-day, long and reminder entries, the
// attendees' response notes, the body, the series' parent, instance and
// occurrence notes, and the failures that store nothing.
#include "notes_cal_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_item_values.h"
#include "notes_cal_repeat.h"
#include "notes_fixture.h"
#include "notes_note_probe.h"
#include "notes_record_parts.h"
#include "notes_recur_writer.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "process_zone.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

using notes_probe::List;
using notes_probe::Text;
using notes_probe::Times;
using notes_probe::UtcText;

// The expected texts read back hour 15 as "15:00:00", so these parts are taken as UTC.
FILETIME Utc(int y, int m, int d, int h, int min = 0) {
    FILETIME t{};
    com_Create_FileTime(m, d, y, h, min, 0, &t);
    return t;
}

// Each test begins with a one-hour "Planning" appointment from 15:00 to 16:00 UTC on 14 January
// 2026. The session is set up for New York (bias 300, daylight bias -60) and writes into the
// fixture's database.
class NotesCalWriterTest : public notes::testing::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gSession.bias = 300;
        gSession.daylightBias = -60;
        gSession.notesUser = gSession.logonUser = "CN=Jane Doe/O=Acme";
        gSession.stamp = "Migrated by Velmora";
        // gSession outlives each test, so notes read by an earlier test are cleared here.
        gSession.readNotes.clear();
        SetTextDirection(TextDirection::Write);
        record_ = std::make_unique<mdat>();
        // The record is reset before its title, times and type are filled in.
        com_ResetObject(record_.get());
        std::snprintf(record_->ApptTitle, sizeof record_->ApptTitle, "Planning");
        record_->StartDate = Utc(2026, 1, 14, 15);
        record_->EndDate = Utc(2026, 1, 14, 16);
        record_->Priority = record_->Importance = 1;
        record_->ObjectType = OBJ_APPT;
    }
    void TearDown() override {
        // Open note handles are closed first, then fault knobs are cleared and the record's part
        // files freed. The global session and settings go back to their defaults so the next test
        // starts clean.
        TearDownNotes();
        notes::SetFaults("");
        com_Deallocate_All(record_.get(), dir_.c_str());
        gSession = NotesSession{};
        gNotes = NotesSettings{};
        MailFixture::TearDown();
    }

    void Recipient(int type, const char* name, const char* address, int status) {
        notes::testing::AddRecipient(*record_, type, name, address, status);
    }
    void Description(const std::string& text) { notes::testing::AddPart(*record_, dir_, PART_TEXT, "", text); }
    // The result is 0 when the entry is stored, or one of the CAL_* failure codes checked in
    // AFailedStepStoresNothing.
    int Write() { return WriteNotesCal(record_.get(), dir_.c_str()); }

    // Every call opens a fresh handle for each document. Each handle is kept in opened_ so
    // TearDownNotes can close it.
    std::vector<notes::NOTEHANDLE> Notes() {
        std::vector<notes::NOTEHANDLE> notes;
        for (notes::NOTEID id : notes_probe::DocumentIds(db_)) {
            notes::NOTEHANDLE note = nullptr;
            EXPECT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
            notes.push_back(note);
            opened_.push_back(note);
        }
        return notes;
    }
    // Returns the first note with this Form, and with this $CSFlags too when flags is given, or
    // null if none matches.
    notes::NOTEHANDLE WithForm(const char* form, const char* flags = nullptr) {
        for (notes::NOTEHANDLE n : Notes())
            if (Text(n, "Form") == form && (!flags || Text(n, "$CSFlags") == flags)) return n;
        return nullptr;
    }
    // The bytes of the text body, its lines ended by zero bytes.
    static std::string RawBody(notes::NOTEHANDLE note) {
        notes::WORD type = 0;
        std::string bytes;
        // An absent Body, or one that is not text, reads as an empty string.
        return notes_probe::Value(note, "Body", &type, &bytes) && type == notes::TYPE_TEXT ? bytes : "";
    }
    static double Number(notes::NOTEHANDLE note, const char* item) {
        // A missing item leaves -1, so the result is -1 when the item is absent.
        double n = -1;
        notes::ItemNumberRead(note, item, &n);
        return n;
    }

    void TearDownNotes() {
        for (notes::NOTEHANDLE n : opened_) notes::NSFNoteClose(n);
        opened_.clear();
    }

    // This member is built with the fixture, before SetUp, and keeps New York as the process zone
    // for the whole test.
    ScopedProcessZone zone_{"America/New_York"};
    std::unique_ptr<mdat> record_;
    std::vector<notes::NOTEHANDLE> opened_;
};

// Timed entries that span days end one minute early: three days ending at 15:00 on the 17th give
// "14:59:00" and three calendar dates. They also get a "Planning (" subject and a range line that
// closes the body. ApptType 4 (a reminder) writes AppointmentType "0" and OrgTable "C0". Type 2
// writes "P0". Every case writes the UTC zone text.
TEST_F(NotesCalWriterTest, EntryKindsGetTheirTimesAndType) {
    struct Case {
        const char* name;
        FILETIME start, end;
        int allDay, apptType;
        const char* appointmentType;
        const char* startText;
        const char* endText;
        size_t calendarDays;
        bool suffix;
    } const cases[] = {
        {"all day outside daylight time", Utc(2026, 1, 14, 0), Utc(2026, 1, 15, 0), 1, 0, "2", "2026-01-14 04:00:00",
         "2026-01-14 20:00:00", 1, false},
        {"three days", Utc(2026, 1, 14, 15), Utc(2026, 1, 17, 15), 0, 3, "2", "2026-01-14 15:00:00",
         "2026-01-17 14:59:00", 3, true},
        {"exactly a day", Utc(2026, 1, 14, 15), Utc(2026, 1, 15, 15), 0, 0, "2", "2026-01-14 15:00:00",
         "2026-01-15 14:59:00", 1, true},
        {"a reminder", Utc(2026, 1, 14, 15), Utc(2026, 1, 14, 15), 0, 4, "0", "2026-01-14 15:00:00",
         "2026-01-14 15:00:00", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_->StartDate = c.start;
        record_->EndDate = c.end;
        record_->AllDay = c.allDay;
        record_->ApptType = static_cast<short>(c.apptType);
        Description("Agenda first.\r\n");
        ASSERT_EQ(Write(), 0);
        notes::NOTEHANDLE note = WithForm("Appointment");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(Text(note, "AppointmentType"), c.appointmentType);
        EXPECT_EQ(UtcText(Times(note, "StartDateTime")[0]), c.startText);
        EXPECT_EQ(UtcText(Times(note, "EndDateTime")[0]), c.endText);
        EXPECT_EQ(Times(note, "CalendarDateTime").size(), c.calendarDays);
        EXPECT_EQ(Text(note, "OrgTable"), std::string(c.appointmentType) == "2" ? "P0" : "C0");
        EXPECT_EQ(Text(note, "Subject").rfind("Planning (", 0) == 0, c.suffix) << Text(note, "Subject");
        const std::string body = RawBody(note);
        EXPECT_EQ(body.rfind("Agenda first.", 0), 0u) << body;
        EXPECT_EQ(body.find(" - ") != std::string::npos, c.suffix) << "the range line closes the body";
        EXPECT_EQ(Text(note, "StartTimeZone"), "Z=0$DO=0$ZX=103$ZN=UTC");
        // All notes are purged and the record reset between cases, so WithForm in the next case
        // finds only that case's entry.
        TearDownNotes();
        for (notes::NOTEHANDLE n : Notes()) {
            notes::NOTEID id = 0;
            notes::NoteInfoGet(n, notes::NOTE_ID, &id);
            notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        }
        TearDownNotes();
        com_Deallocate_All(record_.get(), dir_.c_str());
        com_ResetObject(record_.get());
        std::snprintf(record_->ApptTitle, sizeof record_->ApptTitle, "Planning");
    }
}

// The organizer's address fills Chair and is left out of the attendee lists. TO goes to required
// attendees (a name is used when the address is empty), CC goes to optional and BCC to FYI. The
// categories keep their duplicate. A Reminder_Period of 15 is stored as an offset of -15.
TEST_F(NotesCalWriterTest, ItemsOfCategoriesAlarmsAndAttendees) {
    std::snprintf(record_->Categories, sizeof record_->Categories, "Travel;Clients;Travel");
    std::snprintf(record_->Location, sizeof record_->Location, "Room 4");
    record_->Reminder = 1;
    record_->Reminder_Period = 15;
    record_->ApptType = APPT_MEETING;
    Recipient(RECIP_TO, "Ann Lee", "ann@acme.example", RESP_ACCEPTED);
    Recipient(RECIP_TO, "Bob", "", RESP_NONE);
    Recipient(RECIP_CC, "Cy", "cy@acme.example", RESP_TENTATIVE);
    Recipient(RECIP_BCC, "Dee", "dee@acme.example", RESP_DECLINED);
    Recipient(RECIP_ORGANIZER, "Org", "org@acme.example", RESP_ACCEPTED);
    ASSERT_EQ(Write(), 0);
    notes::NOTEHANDLE entry = WithForm("Appointment");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(List(entry, "Categories"), (std::vector<std::string>{"Travel", "Clients", "Travel"}));
    EXPECT_EQ(Text(entry, "Location"), "Room 4");
    EXPECT_EQ(Number(entry, "$AlarmOffset"), -15);
    EXPECT_EQ(Text(entry, "$AlarmDescription"), "Planning");
    EXPECT_EQ(Text(entry, "Chair"), "org@acme.example") << "the organizer recipient's address";
    EXPECT_EQ(List(entry, "RequiredAttendees"), (std::vector<std::string>{"ann@acme.example", "Bob"}));
    EXPECT_EQ(List(entry, "AltRequiredNames"), List(entry, "RequiredAttendees"));
    EXPECT_EQ(List(entry, "OptionalAttendees"), std::vector<std::string>{"cy@acme.example"});
    EXPECT_EQ(List(entry, "FYIAttendees"), std::vector<std::string>{"dee@acme.example"});
    EXPECT_EQ(Text(entry, "$IconSwitcher"), "Meeting");
    EXPECT_EQ(Number(entry, "_ViewIcon"), 158);
    EXPECT_EQ(Text(entry, "ApptUNID").size(), 32u);
    notes::NOTEID alarms = 0, id = 0;
    // The $Alarms view must be found in the database before WriteCalAlarms can file the entry
    // under the note id read below.
    ASSERT_EQ(notes::NIFFindDesignNote(db_, "$Alarms", notes::NOTE_CLASS_VIEW, &alarms), notes::NOERROR);
    notes::NoteInfoGet(entry, notes::NOTE_ID, &id);
    EXPECT_TRUE(WriteCalAlarms(record_.get(), id)) << "filed into $Alarms";

    // One response per answering attendee; the organizer and the one who
    // did not answer get none.
    std::vector<std::pair<std::string, std::string>> answers;
    for (notes::NOTEHANDLE n : Notes()) {
        // A Notice carries NoticeType A, P or R. Its _ViewIcon is 38 for R and 83 for the others.
        if (Text(n, "Form") != "Notice") continue;
        answers.emplace_back(Text(n, "Subject"), Text(n, "NoticeType"));
        EXPECT_EQ(Number(n, "_ViewIcon"), Text(n, "NoticeType") == "R" ? 38 : 83);
        EXPECT_FALSE(notes::ItemIsPresent(n, "CalendarDateTime"));
        EXPECT_EQ(Text(n, "$CSFlags"), "w");
        notes::BLOCKID ref;
        notes::WORD type = 0;
        notes::DWORD length = 0;
        ASSERT_EQ(notes::ItemInfo(n, "$REF", 4, &ref, &type, &length), notes::NOERROR);
        EXPECT_EQ(type, notes::TYPE_NOTEREF_LIST);
    }
    // The order of notes from DocumentIds is not relied on, so the pairs are sorted before they
    // are compared.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, std::string>>{
                           {"Accepted: Planning", "A"}, {"Declined: Planning", "R"}, {"Tentative: Planning", "P"}}));
}

// An alarm after or at the start is kept and filed as one before it is;
// each line end of the description (CR LF, LF or CR) ends a line of the
// body; the series' id is the source's calendar UID.
TEST_F(NotesCalWriterTest, AlarmsAfterTheStartLinesAndTheSourceUid) {
    // Lead -30 puts the alarm 30 minutes after the start and is stored as offset 30; lead 0 is
    // stored as 0. In both cases $Alarm is 1.
    for (const int lead : {-30, 0}) {
        SCOPED_TRACE(lead);
        com_ResetObject(record_.get());
        std::snprintf(record_->ApptTitle, sizeof record_->ApptTitle, "Late alarm");
        record_->StartDate = Utc(2026, 1, 14, 15);
        record_->EndDate = Utc(2026, 1, 14, 16);
        record_->Reminder = 1;
        record_->Reminder_Period = lead;
        std::snprintf(record_->MessageId, sizeof record_->MessageId, "late@example.com");
        std::snprintf(record_->UNID, sizeof record_->UNID, "late@example.com-timestamp-1797245696");
        Description("one\ntwo\r\nthree\rfour");
        ASSERT_EQ(Write(), 0);
        notes::NOTEHANDLE entry = nullptr;
        for (notes::NOTEHANDLE n : Notes())
            if (Text(n, "Subject") == "Late alarm") entry = n;
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Number(entry, "$AlarmOffset"), -lead);
        EXPECT_EQ(Number(entry, "$Alarm"), 1);
        // ApptUNID comes from MessageId, not from the longer UNID field.
        EXPECT_EQ(Text(entry, "ApptUNID"), "late@example.com");
        // The four lines with their three ends of each kind give 3+1+3+1+5+1+4 = 18 bytes.
        EXPECT_EQ(RawBody(entry), std::string("one\0two\0three\0four", 18));
        notes::NOTEID id = 0;
        notes::NoteInfoGet(entry, notes::NOTE_ID, &id);
        // The note is purged and the record freed, so the next lead's search finds only its own
        // entry.
        notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        TearDownNotes();
        com_Deallocate_All(record_.get(), dir_.c_str());
    }
}

TEST_F(NotesCalWriterTest, TheBodyHoldsItsLinesUpToItsLimit) {
    // With these two settings on, the body opens with a Location line and an invitee status block
    // before the description.
    gNotes.d40 = gNotes.d225 = true;
    std::snprintf(record_->Location, sizeof record_->Location, "Room 4");
    Recipient(RECIP_TO, "Ann Lee", "ann@acme.example", RESP_ACCEPTED);
    Description(std::string(20000, 'x'));
    // The job log is opened before the write so that the cut warning has a file to land in.
    ASSERT_TRUE(com_OpenJobLog(dir_.c_str(), 1, 0));
    ASSERT_EQ(Write(), 0);
    notes::NOTEHANDLE entry = WithForm("Appointment");
    ASSERT_NE(entry, nullptr);
    const std::string body = RawBody(entry);
    // 20000 bytes of description plus the 58-byte header are cut to 16383 bytes.
    EXPECT_EQ(body.size(), 16383u);
    EXPECT_EQ(body.rfind(std::string("Location: Room 4\0\0Invitee status:\0   Ann Lee (Accepted)\0\0xxx", 58), 0), 0u);
    // The cut is told, naming the entry.
    const std::string log = notes::testing::ReadFile(dir_ + "vllog-1.txt");
    EXPECT_NE(log.find("VL Warning: the description of calendar entry \"Planning\" was cut to the 16383 bytes"),
              std::string::npos)
        << log;
}

TEST_F(NotesCalWriterTest, AFailedStepStoresNothing) {
    struct Case {
        const char* knobs;
        int code;
    } const cases[] = {{"create=1", CAL_CREATE_FAILED}, {"itemset=1", CAL_FORM_FAILED}, {"busyupdate=1", CAL_SAVE_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knobs);
        notes::SetFaults(std::string("nosleep=1,") + c.knobs);
        EXPECT_EQ(Write(), c.code);
        EXPECT_TRUE(Notes().empty());
    }
    notes::SetFaults("");
    // Once the faults are cleared, the same record stores exactly one note.
    EXPECT_EQ(Write(), 0);
    EXPECT_EQ(Notes().size(), 1u);
}

// DaysOfWeek 0x0A is bits 1 and 3, Monday and Wednesday. Four occurrences from Monday 2 March are
// the 2nd, 4th, 9th and 11th. The deleted breakout removes the 4th, so three dates remain. After
// New York's switch on 8 March, 10:00 local falls at 14:00 UTC.
TEST_F(NotesCalWriterTest, ATimedSeriesHasAParentAndAnInstance) {
    gNotes.d127 = true;
    record_->StartDate = Utc(2026, 3, 2, 15);  // 10:00 in New York
    record_->EndDate = Utc(2026, 3, 2, 16);
    record_->Recur_Type = RECUR_WEEKLY;
    record_->Interval = 1;
    record_->DaysOfWeek = 0x0A;
    record_->EndType = RECUR_END_AFTER;
    record_->Occurrences = 4;
    Recipient(RECIP_TO, "Ann Lee", "ann@acme.example", RESP_ACCEPTED);
    mdat_breakout* bo = com_AllocBreakout(record_.get());
    bo->BoType = BO_DELETED;
    bo->BoOrig = bo->BoStart = bo->BoEnd = Utc(2026, 3, 4, 15);
    ++record_->breakouts;
    ASSERT_EQ(Write(), 0);
    notes::NOTEHANDLE parent = WithForm("Appointment", "c");
    notes::NOTEHANDLE instance = WithForm("Appointment", "i");
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(instance, nullptr);
    std::vector<std::string> starts;
    for (const notes::TIMEDATE& t : Times(parent, "RepeatDates")) starts.push_back(UtcText(t));
    EXPECT_EQ(starts, (std::vector<std::string>{"2026-03-02 15:00:00", "2026-03-09 14:00:00", "2026-03-11 14:00:00"}));
    // Four occurrences at two days a week make two weeks.
    EXPECT_EQ(Number(parent, "RepeatFor"), 2) << "two weeks of two days";
    EXPECT_EQ(Text(parent, "RepeatForUnit"), "W");
    EXPECT_EQ(Text(parent, "RepeatHow"), "F");
    EXPECT_EQ(Text(parent, "RepeatUnit"), "W");
    EXPECT_EQ(List(parent, "RepeatAdjust"), (std::vector<std::string>{"1", "3"}));
    EXPECT_FALSE(notes::ItemIsPresent(parent, "CalendarDateTime"));
    EXPECT_EQ(Times(parent, "RepeatEndDates").size(), 3u);
    EXPECT_EQ(Times(instance, "StartDateTime").size(), 3u);
    EXPECT_EQ(Times(instance, "EndDateTime").size(), 3u);
    EXPECT_EQ(Text(instance, "ApptUNID"), Text(parent, "ApptUNID"));
    EXPECT_EQ(WithForm("Notice") != nullptr, true) << "the accepted attendee's response";
}

// The series' length read back by the meetings-view reader's pattern rules
// (from the parent's items) is the length written: "RepeatFor" counts units
// of "RepeatForUnit", not occurrences.
TEST_F(NotesCalWriterTest, TheSeriesLengthReadsBackAsWritten) {
    gNotes.d127 = true;
    struct Case {
        const char* name;
        short recur;
        int interval, days, occurrences;
        int endType;  // read back
    } const cases[] = {
        {"daily every other day, 10 times", RECUR_DAILY, 2, 0, 10, RECUR_END_AFTER},
        {"Monday and Wednesday, 4 times", RECUR_WEEKLY, 1, 0x0A, 4, RECUR_END_AFTER},
        {"Monday and Wednesday every other week, 6 times", RECUR_WEEKLY, 2, 0x0A, 6, RECUR_END_AFTER},
        {"Monday and Wednesday, 5 times", RECUR_WEEKLY, 1, 0x0A, 5, RECUR_END_BY_DATE},
        {"working days, 10 times", RECUR_WEEKDAYS, 1, 0, 10, RECUR_END_AFTER},
        {"monthly on the 2nd every third month, 4 times", RECUR_MONTHLY, 3, 0, 4, RECUR_END_AFTER},
        {"yearly, 3 times", RECUR_YEARLY, 1, 0, 3, RECUR_END_AFTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDownNotes();
        for (notes::NOTEID id : notes_probe::DocumentIds(db_)) notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        record_->StartDate = Utc(2026, 3, 2, 15);
        record_->EndDate = Utc(2026, 3, 2, 16);
        record_->Recur_Type = c.recur;
        record_->Interval = c.interval;
        record_->DaysOfWeek = c.days;
        record_->Day = 2;
        record_->Month = 3;
        record_->EndType = RECUR_END_AFTER;
        record_->Occurrences = c.occurrences;
        ASSERT_EQ(Write(), 0);
        notes::NOTEHANDLE parent = WithForm("Appointment", "c");
        ASSERT_NE(parent, nullptr);
        RepeatRule rule;
        rule.repeatFor = Number(parent, "RepeatFor");
        rule.unit = Text(parent, "RepeatUnit");
        rule.forUnit = Text(parent, "RepeatForUnit");
        rule.interval = Text(parent, "RepeatInterval");
        rule.how = Text(parent, "RepeatHow");
        rule.adjust = List(parent, "RepeatAdjust");
        // RepeatAdjust can be stored as a single text rather than a list, so that form is read as
        // a one-entry list.
        if (rule.adjust.empty() && !Text(parent, "RepeatAdjust").empty()) rule.adjust = {Text(parent, "RepeatAdjust")};
        rule.listed = static_cast<int>(Times(parent, "RepeatDates").size());
        rule.startWeekday = 1;
        rule.startDay = 2;
        rule.startMonth = 3;
        auto back = std::make_unique<mdat>();
        com_ResetObject(back.get());
        ASSERT_TRUE(ApplyRepeatPattern(rule, back.get()));
        // Working days read back as a weekly rule. An odd count such as 5 of a two-day week reads
        // back as ending by date, so its count is checked only through the listed dates.
        EXPECT_EQ(back->Recur_Type, c.recur == RECUR_WEEKDAYS ? static_cast<short>(RECUR_WEEKLY) : c.recur);
        EXPECT_EQ(back->EndType, c.endType);
        if (c.endType == RECUR_END_AFTER) {
            EXPECT_EQ(back->Occurrences, c.occurrences);
        }
        EXPECT_EQ(rule.listed, c.occurrences);
    }
}

// For an all-day daily series of 3, the parent lists three RepeatIds and holds no
// RepeatInstanceDates. Each occurrence is its own note with one start that shares the parent's
// ApptUNID.
TEST_F(NotesCalWriterTest, AnAllDaySeriesHasANotePerOccurrence) {
    gNotes.d127 = true;
    record_->StartDate = Utc(2026, 1, 5, 0);
    record_->EndDate = Utc(2026, 1, 6, 0);
    record_->AllDay = 1;
    record_->Recur_Type = RECUR_DAILY;
    record_->Interval = 1;
    record_->EndType = RECUR_END_AFTER;
    record_->Occurrences = 3;
    ASSERT_EQ(Write(), 0);
    notes::NOTEHANDLE parent = WithForm("Appointment", "c");
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(notes::ItemIsPresent(parent, "RepeatInstanceDates"));
    const std::vector<std::string> ids = List(parent, "RepeatIds");
    EXPECT_EQ(ids.size(), 3u);
    int occurrences = 0;
    for (notes::NOTEHANDLE n : Notes()) {
        if (Text(n, "$CSFlags") == "c") continue;
        ++occurrences;
        EXPECT_EQ(Text(n, "ApptUNID"), Text(parent, "ApptUNID"));
        EXPECT_EQ(Times(n, "StartDateTime").size(), 1u);
    }
    EXPECT_EQ(occurrences, 3);
}

TEST_F(NotesCalWriterTest, ASeriesThatFailsLeavesNoNote) {
    gNotes.d127 = true;
    record_->Recur_Type = RECUR_DAILY;
    record_->Interval = 1;
    record_->Occurrences = 3;
    // Timed: the parent is stored, the instance refused. All day: the second
    // occurrence refused.
    for (const char* knobs : {"refuseupdate=2", "refuseupdate=3"}) {
        SCOPED_TRACE(knobs);
        // knobs[13] is the digit after "refuseupdate=". The all-day run is the one with '3', where
        // the parent and the first occurrence are stored before the refusal.
        record_->AllDay = knobs[13] == '3';
        notes::SetFaults(knobs);
        EXPECT_EQ(Write(), CAL_SAVE_FAILED);
        // A refusal partway through leaves no note, including the parent that had already been
        // stored.
        EXPECT_TRUE(Notes().empty());
    }
    notes::SetFaults("");
    record_->AllDay = 0;
    EXPECT_EQ(Write(), 0);
    // With no faults, a timed series stores two notes, the parent and its instance.
    EXPECT_EQ(Notes().size(), 2u);
}

}  // namespace
