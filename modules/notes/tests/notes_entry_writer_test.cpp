// The contact, group and task writers against a stand-in mail database: the
// items of each kind, their edge cases, and records the client refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_client_libraries.h"
#include "notes/notes_faults.h"
#include "notes_contact_writer.h"
#include "notes_entry_write_fixture.h"
#include "notes_log.h"
#include "notes_names_time.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_task_writer.h"
#include "notes_text.h"
#include "notes_write_folders.h"
#include "process_zone.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

class NotesEntryWriterTest : public notes::testing::EntryWriteFixture {
protected:
    void Set(char* field, size_t cap, const char* text) { std::snprintf(field, cap, "%s", text); }
#define SET(field, text) Set(record_->field, sizeof record_->field, text)

    void Recipient(const char* name, const char* address) { Attendee(RECIP_TO, name, address, RESP_NONE); }
    // The notes text: the record's last text part.
    void NotesText(const std::string& text) { notes::testing::AddPart(*record_, dir_, PART_TEXT, "", text); }

    // The only document written, opened (closed by the test's end).
    notes::NOTEHANDLE Written() {
        const std::vector<notes::NOTEID> ids = Documents();
        EXPECT_EQ(ids.size(), 1u);
        if (ids.empty()) return nullptr;
        if (note_) notes::NSFNoteClose(note_);
        EXPECT_EQ(notes::NSFNoteOpen(db_, ids[0], 0, &note_), notes::NOERROR);
        return note_;
    }
    std::string Text(const char* item) {
        char text[20000] = "";
        const notes::WORD n = notes::ItemAsText(Written(), item, '|', text, sizeof text);
        return std::string(text, n);
    }
    std::string Value(const char* item) {
        notes::WORD type = 0;
        std::string bytes;
        return notes_probe::Value(Written(), item, &type, &bytes) ? bytes : "<absent>";
    }
    double Number(const char* item) {
        double n = 0;
        EXPECT_TRUE(notes::ItemNumberRead(Written(), item, &n)) << item;
        return n;
    }
    std::string Time(const char* item) {
        notes::TIMEDATE t{};
        if (!notes::ItemTimeRead(Written(), item, &t)) return "<no time>";
        char text[80] = "";
        notes::WORD length = 0;
        notes::TimeToText(&t, text, sizeof text, &length);
        return text;
    }
    static std::string TimeText(int month, int day, int year, int hour, int minute) {
        const notes::TIMEDATE t = NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, month, year, day, hour, minute);
        char text[80] = "";
        notes::WORD length = 0;
        notes::TimeToText(&t, text, sizeof text, &length);
        return text;
    }
    int Contact() { return WriteNotesContact(record_.get(), "", dir_.c_str()); }
    int Task() { return WriteNotesTask(record_.get(), "", dir_.c_str()); }

    void TearDown() override {
        if (note_) notes::NSFNoteClose(note_);
        EntryWriteFixture::TearDown();
    }

    notes::NOTEHANDLE note_ = nullptr;
};

TEST_F(NotesEntryWriterTest, PersonNames) {
    // A display name is kept as the source gives it (family name first, a
    // middle name); /LASTFIRST files every name as "Last, First".
    struct Case {
        const char *first, *last, *display, *email;
        bool lastFirst;
        const char *fullName, *displayPref;
    } const cases[] = {
        {"", "", "", "ann@acme.example", false, "ann@acme.example", "<absent>"},
        {"", "", "Acme Support", "help@acme.example", false, "Acme Support", "<absent>"},
        {"Ann", "Lee", "", "ann@acme.example", false, "Ann Lee", "<absent>"},
        {"Ann", "Lee", "", "", true, "Lee, Ann", "2"},
        {"Zoë", "Extra", "Zoë Q Extra", "", false, "Zoë Q Extra", "<absent>"},
        {"太郎", "山田", "山田 太郎", "", false, "山田 太郎", "<absent>"},
        {"太郎", "山田", "山田 太郎", "", true, "山田, 太郎", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName);
        for (notes::NOTEID id : Documents()) notes::NSFNoteDelete(db_, id, notes::DELETE_PURGE);
        com_ResetObject(record_.get());
        gNotes.lastFirst = c.lastFirst;
        SET(FirstName, c.first);
        SET(LastName, c.last);
        SET(DisplayName, c.display);
        SET(Email, c.email);
        ASSERT_EQ(Contact(), 0);
        EXPECT_EQ(Text("FORM"), "Person");
        EXPECT_EQ(Text("FullName"), c.fullName);
        EXPECT_EQ(Value("NameDisplayPref"), c.displayPref);
    }
}

TEST_F(NotesEntryWriterTest, PersonItems) {
    SET(FirstName, "Ann");
    SET(LastName, "Lee");
    SET(BusinessStreet, "1 Main St");
    SET(BusinessStreet2, "Suite 4");
    SET(HomeStreet, "12 Rue Haute");
    SET(HomeStreet2, "Appartement 5");
    SET(OtherStreet, "Ferme des Prés");
    SET(Categories, "Friends;Work");
    SET(AbookName, "Partners");
    SET(Birthday, "04/05/80");  // a two-digit year, as a spreadsheet saves it
    SET(Anniversary, "June 1st");
    SET(Children, "Tom");
    SET(OtherPhone, "555 0101");
    NotesText("First line\r\nSecond line");
    ASSERT_EQ(Contact(), 0);
    EXPECT_EQ(Value("OfficeStreetAddress"), std::string("1 Main St\0Suite 4", 17));
    EXPECT_EQ(Value("StreetAddress"), std::string("12 Rue Haute\0Appartement 5", 26));
    EXPECT_EQ(Value("OtherStreetAddress"), "Ferme des Prés");
    EXPECT_EQ(Text("Categories"), "Partners");
    EXPECT_EQ(Time("Birthday"), TimeText(4, 5, 1980, 12, 30));
    EXPECT_EQ(Value("Anniversary"), "<absent>");  // not month/day/year
    EXPECT_EQ(Text("Children"), "Tom");
    EXPECT_EQ(Text("PhLabel_7"), "Other Phone");
    EXPECT_EQ(Value("Comment"), std::string("First line\0Second line", 22));
}

TEST_F(NotesEntryWriterTest, CategoriesFallBackToThePimFolder) {
    SET(FirstName, "Ann");
    ASSERT_EQ(Contact(), 0);
    EXPECT_EQ(Text("Categories"), "Contacts\\Work");
}

TEST_F(NotesEntryWriterTest, GroupMembers) {
    record_->entry_type = ENTRY_DISTLIST;
    SET(ApptTitle, "Project team");
    Recipient("  Ann Lee ", "ann@acme.example");
    Recipient("", "bob@acme.example");
    Recipient("Cy", "");
    Recipient("  Ann Lee ", "ann@acme.example");
    ASSERT_EQ(Contact(), 0);
    EXPECT_EQ(Text("FORM"), "Group");
    EXPECT_EQ(Text("ListName"), "Project team");
    EXPECT_EQ(Text("Members"), "Ann Lee <ann@acme.example>|bob@acme.example|Cy|Ann Lee <ann@acme.example>");
}

TEST_F(NotesEntryWriterTest, TaskAlarmsAndDueStates) {
    FILETIME due{};
    com_Create_FileTime(3, 10, 2026, 17, 0, 0, &due);
    struct Case {
        int minutesBefore;
        int offset;
        const char* unit;
    } const cases[] = {{30, -30, "M"}, {59, -59, "M"}, {60, -60, "H"}, {1439, -1439, "H"},
                       {2 * 1440 + 180, -4320, "D"}, {-1441, 2880, "D"}};
    for (const Case& c : cases) {
        FILETIME reminder = due;
        com_OffsetFileTimeVal(&reminder, -c.minutesBefore);
        const TaskAlarm alarm = TaskAlarmOf(reminder, due);
        EXPECT_EQ(alarm.offset, c.offset) << c.minutesBefore;
        EXPECT_STREQ(alarm.unit, c.unit) << c.minutesBefore;
    }
    const int states[][3] = {{1, 0, 2}, {2, 0, 1}, {3, 0, 9}, {4, 0, 1}, {5, 0, 1}, {0, TASK_COMPLETE, 9},
                             {0, TASK_NOT_STARTED, 2}, {0, TASK_IN_PROGRESS, 1}, {0, TASK_DEFERRED, 1}};
    for (const auto& s : states) EXPECT_EQ(TaskDueState(s[0], s[1]), s[2]) << s[0] << "/" << s[1];
}

TEST_F(NotesEntryWriterTest, TaskItems) {
    ScopedProcessZone zone("America/New_York");
    SET(ApptTitle, "Quarterly report");
    SET(Location, "HQ");
    record_->Priority = PRIORITY_URGENT;
    record_->entry_type = TASK_COMPLETE;
    com_Create_FileTime(7, 20, 2026, 21, 0, 0, &record_->EndDate);  // 17:00 New York, daylight time
    record_->ReminderTime = record_->EndDate;
    com_OffsetFileTimeVal(&record_->ReminderTime, -(2 * 1440 + 180));
    record_->Reminder = 1;
    Recipient("Ann Lee", "ann@acme.example");
    Recipient("Bob Roe", "bob@acme.example");
    NotesText(std::string(20000, 'x'));
    ASSERT_EQ(Task(), 0);
    EXPECT_EQ(Text("Form"), "Task");
    EXPECT_EQ(Text("Subject"), "Quarterly report (HQ)");
    EXPECT_EQ(Text("Importance"), "1");
    EXPECT_EQ(Text("TaskType"), "2");
    EXPECT_EQ(Text("SendTo"), "Ann Lee|Bob Roe");
    EXPECT_EQ(Text("AssignedTo"), "Ann Lee");
    EXPECT_EQ(Number("ASSIGNSTATE"), 2);
    EXPECT_EQ(Value("StartDateTime"), "");  // no start: empty text
    FILETIME localNow{};
    const FILETIME now = NotesNowFileTime();
    com_TimeToLocal(&now, &localNow);
    const SYSTEMTIME today = FileTimeToSystemTime(localNow);
    EXPECT_EQ(Time("CalendarDateTime"), TimeText(today.wMonth, today.wDay, today.wYear, 12, 1));
    EXPECT_EQ(Time("DueDateTime"), TimeText(7, 20, 2026, 17, 0));
    EXPECT_EQ(Time("CompletedDateTime"), TimeText(7, 20, 2026, 17, 0));  // complete without a date: the due date
    EXPECT_EQ(Number("DUESTATE"), 9);
    EXPECT_EQ(Number("$AlarmOffset"), -4320);
    EXPECT_EQ(Text("$AlarmUnit"), "D");
    EXPECT_EQ(Value("Body"), std::string(20000, 'x'));  // whole, as long as a Notes text holds it
    EXPECT_EQ(Text("ApptUNID").size(), 32u);
    EXPECT_EQ(Text("Chair"), "CN=Jane Doe/O=Acme");
}

// A task's note lines stay lines whichever line end they have; a weekly
// task is a repeating to-do listing its occurrences (at 09:00 New York,
// daylight time or not), and one without a start to repeat from is written
// once and logged.
TEST_F(NotesEntryWriterTest, TaskLinesAndRepeats) {
    ScopedProcessZone zone("America/New_York");
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "vlmaster.log").c_str());
    SET(ApptTitle, "Weekly check");
    NotesText("first\nsecond\r\nthird");
    com_Create_FileTime(3, 2, 2026, 14, 0, 0, &record_->StartDate);
    com_Create_FileTime(3, 2, 2026, 15, 0, 0, &record_->EndDate);
    record_->Recur_Type = RECUR_WEEKLY;
    record_->Interval = 1;
    record_->DaysOfWeek = 1 << 1;
    record_->EndType = RECUR_END_AFTER;
    record_->Occurrences = 3;
    ASSERT_EQ(Task(), 0);
    EXPECT_EQ(Value("Body"), std::string("first\0second\0third", 18));
    EXPECT_EQ(Text("Repeats"), "1");
    EXPECT_EQ(Text("RepeatInstanceDates"),
              TimeText(3, 2, 2026, 9, 0) + "|" + TimeText(3, 9, 2026, 9, 0) + "|" + TimeText(3, 16, 2026, 9, 0));
    EXPECT_EQ(Text("RepeatEndDates"),
              TimeText(3, 2, 2026, 10, 0) + "|" + TimeText(3, 9, 2026, 10, 0) + "|" + TimeText(3, 16, 2026, 10, 0));

    notes::NSFNoteDelete(db_, Documents()[0], notes::DELETE_PURGE);
    record_->StartDate = FILETIME{};
    record_->TextConverted = 0;
    ASSERT_EQ(Task(), 0);
    EXPECT_EQ(Value("Repeats"), "<absent>");
    const std::string log = notes::testing::ReadFile(dir_ + "vlmaster.log");
    EXPECT_NE(log.find("VL Warning: task 'Weekly check': its repeat has no dates to list and is not kept"),
              std::string::npos)
        << log;
}

// An import whose rich text the client refuses (315).
notes::STATUS BrokenImport(notes::IMPORTDATA* data, notes::WORD, notes::WORD, const char*, const char*) {
    std::ofstream(data->OutputPath, std::ios::binary) << "not rich text";
    return notes::NOERROR;
}

TEST_F(NotesEntryWriterTest, ATaskWhoseRichTextIsRefusedKeepsItsTextBody) {
    gSession.importHtml = reinterpret_cast<void*>(&BrokenImport);
    gSession.importData.assign(sizeof(notes::IMPORTDATA), '\0');
    SET(ApptTitle, "With a body");
    NotesText("Plain words");
    notes::testing::AddPart(*record_, dir_, PART_FILE, "TEXT.HTM", "<p>Plain words</p>");
    ASSERT_EQ(Task(), 0);
    EXPECT_EQ(Value("Body"), "Plain words");
    EXPECT_EQ(Value("$FILE"), "<absent>");  // the HTML body file is no attachment
}

TEST_F(NotesEntryWriterTest, RefusedRecordsStoreNothing) {
    struct Case {
        const char* faults;
        bool task;
        int code;
    } const cases[] = {
        {"create=1", true, TASK_CREATE_FAILED},   {"itemset=1", true, TASK_FORM_FAILED},
        {"busyupdate=1", true, TASK_UPDATE_FAILED}, {"create=1", false, CONTACT_CREATE_FAILED},
        {"busyupdate=1", false, CONTACT_UPDATE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        com_ResetObject(record_.get());
        SET(ApptTitle, "Refused");
        SET(FirstName, "Refused");
        notes::SetFaults(c.faults);
        EXPECT_EQ(c.task ? Task() : Contact(), c.code);
        EXPECT_TRUE(Documents().empty());
    }
    notes::SetFaults("");
    record_->entry_type = 7;
    EXPECT_EQ(Contact(), CONTACT_UNKNOWN_KIND);
    EXPECT_TRUE(Documents().empty());
}

}  // namespace
