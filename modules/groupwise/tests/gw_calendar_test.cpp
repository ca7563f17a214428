// Calendars and task lists of a seeded mailbox read into calendar and task
// records: kinds of entry, whole days, organizer and invitees, attachments,
// the repeat of an entry, and local times arriving as UTC.
#include "gw_mail_capture.h"
#include "gw_part_files.h"
#include "gw_recipients.h"
#include "gw_tasks.h"

#include <algorithm>

namespace gw_testing {
namespace {

struct Entry {
    int objectType = -1, apptType = -1, allDay = -1, priority = -1, isPrivate = -1, entryType = -1, percent = -1;
    std::string title, location, organizer, organizerEmail, folder;
    FILETIME start{}, end{};
    std::vector<std::string> recips;  // "type|name|address"
    std::vector<Part> parts;
};

struct EntryCapture {
    std::vector<Entry> written;
    std::vector<int> statuses;
};
EntryCapture* gEntries = nullptr;

int CaptureEntry(mdat* r, const char*, const char* WorkDir, int) {
    Entry e{r->ObjectType, r->ApptType, r->AllDay, r->Priority, r->Private, r->entry_type, r->percent,
            r->ApptTitle, r->Location, r->Organizer, r->OrganizerEmail, r->AbookName, r->StartDate, r->EndDate,
            {}, PartsOf(r, WorkDir)};
    for (int i = 0; i < r->nrecip; ++i)
        e.recips.push_back(std::to_string(r->RecipList[i]->RecipType) + "|" + r->RecipList[i]->RecipName + "|" +
                           r->RecipList[i]->RecipEmail);
    gEntries->written.push_back(e);
    return 0;
}

int CaptureEntryStatus(mdat*, const char*, int status, int*, int*, int*) {
    gEntries->statuses.push_back(status);
    return 0;
}

class CalendarReaderTest : public MailReaderTest {
protected:
    void SetUp() override {
        MailReaderTest::SetUp();
        gw::SetPostOffice(Seeded(VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/calendar.json", "calendar"));
        gEntries = &capture_;
    }
    int Convert(const std::string& folder, int* count = nullptr) {
        return ConvertListed(folder, count, nullptr, CaptureEntry, CaptureEntryStatus);
    }
    EntryCapture capture_;
};

TEST_F(CalendarReaderTest, CalendarEntriesBecomeCalendarRecords) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    int count = -1;
    ASSERT_EQ(Convert("Calendar", &count), 0);
    // The repeated holiday, the mail item, the task and the sent invitation
    // are passed over.
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED, ITEM_SKIPPED, ITEM_CONVERTED,
                                                   ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED}));
    EXPECT_EQ(count, 3);
    EXPECT_NE(Log().find("VL Info: skipping dup appointment"), std::string::npos);
    EXPECT_NE(Log().find("VL Warning: MAIL message skipped: Stray mail"), std::string::npos);
    ASSERT_EQ(capture_.written.size(), 3u);

    const Entry& meeting = capture_.written[0];
    EXPECT_EQ(meeting.objectType, OBJ_APPT);
    EXPECT_EQ(meeting.apptType, APPT_MEETING);
    EXPECT_EQ(meeting.allDay, 0);
    EXPECT_EQ(meeting.title, "Budget review");
    EXPECT_EQ(meeting.location, "Room 1");
    EXPECT_EQ(meeting.organizer, "Ann Example");
    EXPECT_EQ(meeting.organizerEmail, "ann@example.org");
    EXPECT_EQ(meeting.priority, PRIORITY_URGENT);
    EXPECT_EQ(meeting.folder, "Calendar");
    EXPECT_TRUE(Same(meeting.start, Utc(7, 2, 2024, 9, 0, 0)));
    EXPECT_TRUE(Same(meeting.end, Utc(7, 2, 2024, 10, 30, 0)));
    EXPECT_EQ(meeting.recips, (std::vector<std::string>{
                                  std::to_string(RECIP_ORGANIZER) + "|Ann Example|ann@example.org",
                                  std::to_string(RECIP_TO) + "|Bob Sender|bob@example.org",
                                  std::to_string(RECIP_CC) + "|carl@example.org|carl@example.org"}));
    // The notes and the file; the HTML copy of the body stays behind.
    ASSERT_EQ(meeting.parts.size(), 2u);
    EXPECT_EQ(meeting.parts[0].type, PART_TEXT);
    EXPECT_NE(meeting.parts[0].bytes.find("Agenda attached"), std::string::npos);
    EXPECT_EQ(meeting.parts[1].type, PART_FILE);
    EXPECT_EQ(meeting.parts[1].bytes, "1. numbers");

    // A whole day starts at noon, so that its date holds in every zone.
    const Entry& holiday = capture_.written[1];
    EXPECT_EQ(holiday.apptType, APPT_ALLDAY);
    EXPECT_EQ(holiday.allDay, 1);
    EXPECT_EQ(holiday.isPrivate, 1);
    EXPECT_TRUE(Same(holiday.start, Utc(7, 4, 2024, 12, 0, 0)));
    EXPECT_TRUE(Same(holiday.end, Utc(7, 5, 2024, 0, 0, 0)));

    const Entry& note = capture_.written[2];
    EXPECT_EQ(note.apptType, APPT_ALLDAY);
    EXPECT_EQ(note.isPrivate, 1);
    EXPECT_EQ(note.title, "Remember");
    // Its end, before the moved start, moves with it.
    EXPECT_TRUE(Same(note.start, Utc(7, 6, 2024, 12, 0, 0)));
    EXPECT_TRUE(Same(note.end, note.start));
}

TEST_F(CalendarReaderTest, TasksComeFromTheTaskQuery) {
    ASSERT_EQ(LogOn("ann", "ann-pw", ADRTYPE_TASKS), LOGON_OK);
    int count = -1;
    ASSERT_EQ(Convert("Tasks", &count), 0);
    // The sent task is passed over; the task in the calendar counts too.
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_SKIPPED, ITEM_CONVERTED, ITEM_CONVERTED}));
    EXPECT_EQ(count, 3);
    ASSERT_FALSE(capture_.written.empty());
    const Entry& report = capture_.written[0];
    EXPECT_EQ(report.objectType, OBJ_TASK);
    EXPECT_EQ(report.apptType, APPT_TODO);
    EXPECT_EQ(report.title, "File report (priority A1)");
    EXPECT_EQ(report.organizer, "Ann Example");
    EXPECT_EQ(report.priority, PRIORITY_NORMAL);
    EXPECT_EQ(report.percent, 100);
    EXPECT_EQ(report.entryType, TASK_COMPLETE);
    EXPECT_TRUE(Same(report.start, Utc(7, 1, 2024, 8, 0, 0)));
    EXPECT_TRUE(Same(report.end, Utc(7, 3, 2024, 17, 0, 0)));
    EXPECT_EQ(report.recips, (std::vector<std::string>{std::to_string(RECIP_TO) + "|Bob Sender|bob@example.org"}));
    ASSERT_EQ(report.parts.size(), 3u);
    EXPECT_EQ(report.parts[0].type, PART_TEXT);
    EXPECT_EQ(report.parts[1].type, PART_HTML);
    EXPECT_EQ(report.parts[2].name, "form.pdf");
    EXPECT_EQ(report.parts[2].bytes, "%PDF");
    EXPECT_EQ(capture_.written[1].title, "Plain task");
    EXPECT_EQ(capture_.written[1].entryType, TASK_IN_PROGRESS);

    // /D95 reads the tasks of the calendar folder instead.
    Logoff(0);
    Switches("/D95");
    ASSERT_EQ(LogOn("ann", "ann-pw", ADRTYPE_TASKS), LOGON_OK);
    capture_ = {};
    ASSERT_EQ(Convert("Tasks", &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(capture_.written.size(), 1u);
    EXPECT_EQ(capture_.written[0].title, "File report copy");
}

// An entry the readers pass over on purpose leaves a line naming it and
// saying why.
TEST_F(CalendarReaderTest, ASkippedEntrySaysWhichAndWhy) {
    struct Case {
        const char* switches;
        int adrType;
        const char* folder;
        std::vector<const char*> lines;
    } cases[] = {
        {"", ADRTYPE_MAIL, "Calendar",
         {"VL Info: task skipped in a calendar folder, tasks migrate from the task list: File report copy",
          "VL Info: calendar item sent to others skipped (/D53 reads it): Sent invitation"}},
        {"/D95", ADRTYPE_TASKS, "Tasks", {"VL Info: not a task, left to the calendar: Budget review"}},
        {"/CFILTER^Budget^", ADRTYPE_MAIL, "Calendar",
         {"VL Info: calendar entry skipped, its title does not begin with the /CFILTER text: Holiday"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        Switches(c.switches);
        ASSERT_EQ(LogOn("ann", "ann-pw", c.adrType), LOGON_OK);
        capture_ = {};
        ASSERT_EQ(Convert(c.folder), 0);
        for (const char* line : c.lines) EXPECT_NE(Log().find(line), std::string::npos) << line << "\n" << Log();
        Logoff(0);
    }
}

// Entries before 1980 keep their dates, so entries of one title on other
// days are no repeats of each other.
TEST_F(CalendarReaderTest, EntriesBefore1980KeepTheirDates) {
    const fs::path json = Dir() + "old.json";
    std::ofstream(json) << R"({"default_user": "ann", "users": [{"id": "ann", "name": "Ann Example",
        "email": "ann@example.org", "password": "ann-pw", "mailbox": {"folders": [
        {"name": "Calendar", "type": 6, "items": [
          {"subject": "Birthday", "class": "GW.MESSAGE.APPOINTMENT", "start": "1965-03-14 00:00:00",
           "end": "1965-03-15 00:00:00", "body": ""},
          {"subject": "Birthday", "class": "GW.MESSAGE.APPOINTMENT", "start": "1966-03-14 00:00:00",
           "end": "1966-03-15 00:00:00", "body": ""},
          {"subject": "Landing", "class": "GW.MESSAGE.APPOINTMENT", "start": "1970-01-02 09:00:00",
           "end": "1970-01-02 10:30:00", "body": ""}]}]}}]})";
    gw::SetPostOffice(Seeded(json.string(), "old-dates"));
    const ZoneScope zone("UTC");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ASSERT_EQ(Convert("Calendar"), 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED, ITEM_CONVERTED}));
    EXPECT_EQ(Log().find("skipping dup appointment"), std::string::npos);
    ASSERT_EQ(capture_.written.size(), 3u);
    EXPECT_EQ(capture_.written[0].allDay, 1);
    EXPECT_TRUE(Same(capture_.written[0].start, Utc(3, 14, 1965, 12, 0, 0)));
    EXPECT_TRUE(Same(capture_.written[1].start, Utc(3, 14, 1966, 12, 0, 0)));
    EXPECT_TRUE(Same(capture_.written[2].start, Utc(1, 2, 1970, 9, 0, 0)));
    EXPECT_TRUE(Same(capture_.written[2].end, Utc(1, 2, 1970, 10, 30, 0)));
}

// Calendar times are the client's own: they arrive as UTC, and a whole
// day keeps its date in every zone.
TEST_F(CalendarReaderTest, LocalTimesArriveAsUtc) {
    struct Case {
        const char* zone;
        FILETIME meetingStart;
    };
    const Case cases[] = {{"America/New_York", Utc(7, 2, 2024, 13, 0, 0)}, {"Asia/Kolkata", Utc(7, 2, 2024, 3, 30, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ZoneScope zone(c.zone);
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        capture_ = {};
        ASSERT_EQ(Convert("Calendar"), 0);
        ASSERT_EQ(capture_.written.size(), 3u);
        EXPECT_TRUE(Same(capture_.written[0].start, c.meetingStart));
        const auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
        const uint64_t holiday = ticks(capture_.written[1].start);
        EXPECT_GE(holiday, ticks(Utc(7, 4, 2024, 0, 0, 0)));
        EXPECT_LT(holiday, ticks(Utc(7, 5, 2024, 0, 0, 0)));
        Logoff(0);
    }
}

// Entries read from the calendar and written back into it by the module's
// own writer (the reader hands each record to WriteMsg), then read again:
// each copy equals its original in the client's zone, whole days keep their
// date, and every invitee is invited as To.
class CalendarWriterTest : public CalendarReaderTest {
protected:
    void SetUp() override {
        CalendarReaderTest::SetUp();
        const fs::path copy = Dir() + "po";
        fs::copy(Seeded(VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/calendar.json", "calendar"), copy,
                 fs::copy_options::recursive);
        gw::SetPostOffice(copy.string() + "/");
    }
    // Reads the listed folder into the calendar folder again.
    void CopyIntoCalendar(const std::string& folder, int folderType) {
        mdat record{};
        ASSERT_EQ(InitWrite(&record, folder.c_str(), 0, folderType), INITWRITE_READY);
        ASSERT_EQ(ConvertListed(folder, nullptr, nullptr, WriteMsg, CaptureEntryStatus), 0);
        EXPECT_EQ(CloseWrite(folderType), CLOSE_OK);
    }
    // A record of one appointment with a file part.
    void FillAppointment(mdat* r, const char* title) {
        r->ObjectType = OBJ_APPT;
        com_strncpy(r->ApptTitle, title, sizeof r->ApptTitle - 1);
        r->StartDate = Utc(9, 1, 2024, 9, 0, 0);
        r->EndDate = Utc(9, 1, 2024, 10, 0, 0);
        mdat_part* part = AppendPart(r, PART_FILE, "notes.txt");
        ASSERT_NE(part, nullptr);
        std::ofstream(PartFilePath(Dir().c_str(), r, r->nparts), std::ios::binary) << "text";
        part->Len = 4;
        ++r->nparts;
    }
    std::vector<std::string> Titles(const std::string& folder, int adrType = ADRTYPE_MAIL) {
        Logoff(0);
        EXPECT_EQ(LogOn("ann", "ann-pw", adrType), LOGON_OK);
        capture_ = {};
        EXPECT_EQ(Convert(folder), 0);
        std::vector<std::string> titles;
        for (const Entry& e : capture_.written) titles.push_back(e.title);
        return titles;
    }
};

class CalendarRoundTripTest : public CalendarWriterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalendarRoundTripTest, AppointmentsComeBackAsTheyWere) {
    const ZoneScope zone(GetParam());
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    CopyIntoCalendar("Calendar", FCLASS_CALENDAR);
    EXPECT_EQ(Titles("Calendar"),
              (std::vector<std::string>{"Budget review", "Holiday", "Remember", "Budget review", "Holiday", "Remember"}));
    ASSERT_EQ(capture_.written.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        const Entry& was = capture_.written[i];
        const Entry& copy = capture_.written[i + 3];
        SCOPED_TRACE(was.title);
        EXPECT_TRUE(Same(copy.start, was.start));
        if (i < 2) {
            EXPECT_TRUE(Same(copy.end, was.end));
        }
        EXPECT_EQ(copy.apptType == APPT_MEETING, was.apptType == APPT_MEETING);
        EXPECT_EQ(copy.allDay, was.allDay);
        EXPECT_EQ(copy.location, was.location);
        // An entry without an organizer takes the mailbox owner's name.
        EXPECT_EQ(copy.organizer, was.organizer.empty() ? "Ann Example" : was.organizer);
        ASSERT_EQ(copy.parts.size(), was.parts.size());
        for (size_t p = 0; p < copy.parts.size(); ++p) EXPECT_EQ(copy.parts[p].bytes, was.parts[p].bytes);
    }
    // The note comes back as a whole-day appointment of its own date.
    EXPECT_EQ(capture_.written[5].apptType, APPT_ALLDAY);
    // Every invitee is invited as To; the organizer is known by its name; one
    // without a name keeps its address.
    EXPECT_EQ(capture_.written[3].recips,
              (std::vector<std::string>{std::to_string(RECIP_ORGANIZER) + "|Ann Example|ann@example.org",
                                        std::to_string(RECIP_TO) + "|Bob Sender|bob@example.org",
                                        std::to_string(RECIP_TO) + "|carl@example.org|carl@example.org"}));
}

// Whole days are the job's local days (docs/reliability.md): the local
// date of the start, for as many days as the wall time lasts with an hour
// of grace. Written and read back, each entry keeps its days in every zone:
// one made of the local midnights (1 March, the day after 29 February), one
// over the 25-hour 27 October of Europe's autumn change and the 23-hour 31
// March of its spring one, and two days as the GroupWise reader gives
// them (noon of the first day to the midnight after the last).
TEST_P(CalendarRoundTripTest, WholeDaysKeepTheirLocalDays) {
    const ZoneScope zone(GetParam());
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    const auto local = [](int month, int day, int hour = 0) {
        FILETIME wall = Utc(month, day, 2024, hour, 0, 0), utc{};
        com_LocalToTime(&wall, &utc);
        return utc;
    };
    const struct {
        const char* title;
        FILETIME start, end;
        const char *first, *last;
    } cases[] = {
        {"First of March", local(3, 1), local(3, 2), "2024-03-01", "2024-03-01"},
        {"Autumn change", local(10, 27), local(10, 28), "2024-10-27", "2024-10-27"},
        {"Spring change", local(3, 31), local(4, 1), "2024-03-31", "2024-03-31"},
        {"Two days off", local(9, 10, 12), local(9, 12, 0), "2024-09-10", "2024-09-11"},
    };
    mdat r{};
    ASSERT_EQ(InitWrite(&r, "Calendar", 0, FCLASS_CALENDAR), INITWRITE_READY);
    for (const auto& c : cases) {
        r = mdat{};
        r.ObjectType = OBJ_APPT;
        r.ApptType = APPT_ALLDAY;
        r.AllDay = 1;
        com_strncpy(r.ApptTitle, c.title, sizeof r.ApptTitle - 1);
        r.StartDate = c.start;
        r.EndDate = c.end;
        EXPECT_EQ(WriteMsg(&r, "", Dir().c_str(), 0), WRITE_OK) << c.title;
    }
    EXPECT_EQ(CloseWrite(FCLASS_CALENDAR), CLOSE_OK);
    Titles("Calendar");
    // The local date of a UTC instant, and of the minute before it.
    const auto day = [](const FILETIME& utc, int minutesBack) {
        FILETIME at = utc, wall{};
        com_OffsetFileTimeVal(&at, -minutesBack);
        com_TimeToLocal(&at, &wall);
        char text[64];
        com_FileTimeToText(&wall, text, sizeof text);
        return std::string(text).substr(0, 10);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Entry* found = nullptr;
        for (const Entry& e : capture_.written)
            if (e.title == c.title) found = &e;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->allDay, 1);
        EXPECT_EQ(day(found->start, 0), c.first);
        EXPECT_EQ(day(found->end, 1), c.last);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarRoundTripTest,
                         ::testing::Values("America/New_York", "Asia/Kolkata", "Europe/Berlin", "Pacific/Kiritimati"));

TEST_F(CalendarWriterTest, TasksComeBackWithTheirDatesAndPriority) {
    ASSERT_EQ(LogOn("ann", "ann-pw", ADRTYPE_TASKS), LOGON_OK);
    CopyIntoCalendar("Tasks", FCLASS_TASKS);
    const std::vector<std::string> titles = Titles("Tasks", ADRTYPE_TASKS);
    ASSERT_EQ(capture_.written.size(), 6u) << ::testing::PrintToString(titles);
    for (size_t i = 0; i < 3; ++i) {
        const Entry& was = capture_.written[i];
        const Entry& copy = capture_.written[i + 3];
        SCOPED_TRACE(was.title);
        EXPECT_EQ(copy.objectType, OBJ_TASK);
        EXPECT_EQ(copy.title.rfind(was.title, 0), 0u) << copy.title;  // the written priority number follows
        EXPECT_TRUE(Same(copy.start, was.start));
        EXPECT_TRUE(Same(copy.end, was.end));
        EXPECT_EQ(copy.organizer, was.organizer.empty() ? "Ann Example" : was.organizer);
    }
    EXPECT_EQ(capture_.written[3].parts.back().bytes, "%PDF");
}

// Recipients named "Unknown" stay out; a failing step leaves no item.
TEST_F(CalendarWriterTest, FailedWritesLeaveNothingBehind) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat record{};
    ASSERT_EQ(InitWrite(&record, "Calendar", 0, FCLASS_CALENDAR), INITWRITE_READY);
    struct Case {
        const char* title;
        void (*fault)();
        int answer;
    };
    const Case cases[] = {
        {"Not added", [] { gw::Faults().failMessageAdd = 1; }, WRITE_ITEM_FAILED},
        {"Not an appointment", [] { gw::Faults().failQueryInterface["appointment"] = 1; }, WRITE_ITEM_FAILED},
        {"No attachments", [] { gw::Faults().failQueryInterface["attachments"] = 1; }, WRITE_ITEM_FAILED},
        {"No subject", [] { gw::Faults().failQueryInterface["formattedtext"] = 1; }, WRITE_ITEM_FAILED},
        {"Whole", [] {}, WRITE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        mdat r{};
        FillAppointment(&r, c.title);
        AddGWRecipient(&r, RECIP_TO, "unknown", "nobody@example.org", 10);
        AddGWRecipient(&r, RECIP_TO, "dora@example.org", "dora@example.org", 10);
        gw::ResetFaults();
        c.fault();
        EXPECT_EQ(WriteMsg(&r, "", Dir().c_str(), 0), c.answer);
        com_Deallocate_All(&r, Dir().c_str());
    }
    gw::ResetFaults();
    // A series whose zone is not known is not written on another clock.
    mdat series{};
    FillAppointment(&series, "Unknown zone");
    series.Recur_Type = RECUR_DAILY;
    series.EndType = RECUR_END_AFTER;
    series.Occurrences = 3;
    com_strncpy(series.TimeZoneName, "Mars/Olympus_Mons", sizeof series.TimeZoneName - 1);
    EXPECT_EQ(WriteMsg(&series, "", Dir().c_str(), 0), WRITE_ITEM_FAILED);
    com_Deallocate_All(&series, Dir().c_str());
    mdat task{};
    task.ObjectType = OBJ_TASK;
    com_strncpy(task.ApptTitle, "Task not added", sizeof task.ApptTitle - 1);
    gw::Faults().failMessageAdd = 1;
    EXPECT_EQ(WriteMsg(&task, "", Dir().c_str(), 0), WRITE_ITEM_FAILED);
    EXPECT_EQ(CloseWrite(FCLASS_CALENDAR), CLOSE_OK);

    const std::vector<std::string> titles = Titles("Calendar");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Whole"), 1);
    for (const char* gone : {"Not added", "Not an appointment", "No attachments", "No subject", "Unknown zone"})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), gone), 0) << gone;
    EXPECT_EQ(capture_.written.back().recips,
              (std::vector<std::string>{std::to_string(RECIP_TO) + "|dora@example.org|dora@example.org"}));
}

// A mailbox without a calendar folder is no target for calendars.
TEST_F(CalendarWriterTest, NoCalendarFolderIsNoTarget) {
    gw::SetPostOffice(SeededPostOffice());
    ASSERT_EQ(LogOn("bob", "bob-pw"), LOGON_OK);
    mdat record{};
    EXPECT_EQ(InitWrite(&record, "Calendar", 0, FCLASS_CALENDAR), INITWRITE_FAILED);
    EXPECT_EQ(InitWrite(&record, "Personal", 0, FCLASS_CONTACTS), INITWRITE_FAILED);
}

TEST(TaskTitleTest, PriorityLetterAndNumberFollowTheSubject) {
    EXPECT_EQ(TaskTitle("File report", "A", 1), "File report (priority A1)");
    EXPECT_EQ(TaskTitle("File report", "", 2), "File report (priority 2)");
    EXPECT_EQ(TaskTitle("File report", "B", 0), "File report (priority B)");
    EXPECT_EQ(TaskTitle("File report", "", 0), "File report");
    EXPECT_EQ(TaskTitle(std::string(600, 'x'), "A", 1).size(), 511u);
}

}  // namespace
}  // namespace gw_testing
