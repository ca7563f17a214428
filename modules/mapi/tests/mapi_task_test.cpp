// Tasks: the reader of seeded tasks, and a round trip of task records
// written into a new PST through WriteMsg and read back.
#include "mapi_calendar_fixture.h"
#include "mapi_handles.h"
#include "mapi_named_fields.h"
#include "mapi_recurrence.h"
#include "mapi_tasks.h"
#include "oxocal_decoder.h"

namespace mapi_testing {
namespace {

class TaskTest : public ClassFolderTest {
protected:
    void TearDown() override {
        com_Deallocate_All(&written_, work_.c_str());
        ClassFolderTest::TearDown();
    }
    // A new PST as the target, its task folder open.
    void OpenTarget(const std::string& Switches = "") {
        // The process zone is held for the rest of the test, so both the write and the later read
        // run in Los Angeles time. Removing the file means each call starts from an empty PST,
        // which the state test relies on because it opens the target once per case.
        zone_ = std::make_unique<ScopedProcessZone>("America/Los_Angeles");
        std::filesystem::remove(Pst());
        com_UpdateParams(Switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%s", Pst().c_str());
        // Logon opens the path that was just cleared. InitConvertTasks must succeed before
        // InitWrite opens "Personal Folders^Tasks" as a task folder.
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr), LOGON_OK);
        ASSERT_EQ(InitConvertTasks(work_.c_str()), 0);
        ASSERT_EQ(InitWrite(&written_, "Personal Folders^Tasks", 1, FCLASS_TASKS), INITWRITE_READY);
    }
    // Reads the target's task folder back.
    void ReadBack() {
        // Teardown runs in the reverse order of OpenTarget: CloseWrite, then CloseConvertTasks,
        // then Logoff. Only then is the same file opened again for reading, with the filter
        // "^Tasks {".
        CloseWrite(FCLASS_TASKS);
        CloseConvertTasks();
        Logoff(1);
        LogOn(Pst(), "^Tasks {", "America/Los_Angeles");
        Read();
    }
    // The named properties of the task folder's first message.
    struct Written {
        // Each field keeps its sentinel (-1, false or empty) when the property is missing or comes
        // back with another type, so a test can tell a value that was never written from a written
        // zero.
        double percent = -1;
        long state = -1;
        bool complete = false;
        std::string recurrence;
    };
    Written WrittenProps() {
        Written w;
        // Opens the folder the last Read took (folder_) through its store slot and entry id, then
        // the first row of its contents table. Only one row is asked for, so any test that checks
        // these properties writes a single task.
        const FolderRecord& folder = Session().folders.records[TrueFolderIndex(Session().folders, folder_)];
        mapi::IMsgStore* store = Session().folders.slots[folder.store];
        mapi::ULONG type = 0;
        mapi::IUnknown* raw = nullptr;
        EXPECT_EQ(store->OpenEntry(static_cast<mapi::ULONG>(folder.entryId.size()),
                                   const_cast<mapi::BYTE*>(folder.entryId.data()), nullptr, 0, &type, &raw),
                  mapi::S_OK);
        MapiRef<mapi::IMAPIFolder> open(static_cast<mapi::IMAPIFolder*>(raw));
        mapi::IMAPITable* table = nullptr;
        EXPECT_EQ(open->GetContentsTable(0, &table), mapi::S_OK);
        MapiRef<mapi::IMAPITable> contents(table);
        mapi::ULONG tags[] = {mapi::PR_ENTRYID};
        mapi::SPropTagArray columns{1, tags};
        contents->SetColumns(&columns, 0);
        mapi::SRowSet* rows = nullptr;
        EXPECT_EQ(contents->QueryRows(1, 0, &rows), mapi::S_OK);
        MapiRows held(rows);
        // With no rows, the sentinels are returned unchanged.
        if (!rows || rows->cRows == 0) return w;
        const mapi::SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
        EXPECT_EQ(store->OpenEntry(id.cb, id.lpb, nullptr, 0, &type, &raw), mapi::S_OK);
        MapiRef<mapi::IMessage> message(static_cast<mapi::IMessage*>(raw));
        mapi::ULONG count = 0;
        mapi::HRESULT result = mapi::S_OK;
        // The four task properties are asked for by name in this order. The checks below read v[0]
        // as the share, v[1] as the state, v[2] as the completion flag and v[3] as the recurrence
        // blob.
        MapiProps values = ReadById(message.get(),
                                    {{&PsetidTask, 0x8102, mapi::PT_DOUBLE}, {&PsetidTask, 0x8101, mapi::PT_LONG},
                                     {&PsetidTask, 0x811C, mapi::PT_BOOLEAN}, {&PsetidTask, 0x8116, mapi::PT_BINARY}},
                                    &count, &result);
        const mapi::SPropValue* v = values.get();
        // Fewer than four values means the lookup failed, and every field stays at its sentinel.
        if (!v || count < 4) return w;
        if (mapi::PROP_TYPE(v[0].ulPropTag) == mapi::PT_DOUBLE) w.percent = v[0].Value.dbl;
        if (mapi::PROP_TYPE(v[1].ulPropTag) == mapi::PT_LONG) w.state = v[1].Value.l;
        if (mapi::PROP_TYPE(v[2].ulPropTag) == mapi::PT_BOOLEAN) w.complete = v[2].Value.b != 0;
        // The blob is copied byte for byte, embedded zeros included, so oxocal::Decode and
        // ReadRecurrencePattern see its full length.
        if (mapi::PROP_TYPE(v[3].ulPropTag) == mapi::PT_BINARY)
            w.recurrence.assign(reinterpret_cast<const char*>(v[3].Value.bin.lpb), v[3].Value.bin.cb);
        return w;
    }
    std::string Pst() const { return machine_->Dir() + "tasks.pst"; }
    // Clears written_ and makes it a to-do task with Title, cut to fit ApptTitle with room left
    // for its terminator. It returns written_ itself, so whatever the caller changes is what
    // WriteMsg writes.
    mdat& Task(const char* Title) {
        com_Deallocate_All(&written_, work_.c_str());
        written_.ObjectType = OBJ_TASK;
        written_.ApptType = APPT_TODO;
        com_strncpy(written_.ApptTitle, Title, sizeof written_.ApptTitle - 1);
        return written_;
    }

    // The one record every write in a test uses: Task clears it and TearDown frees it.
    mdat written_{};
};

// Builds one seeded item as JSON text with a subject, the task message class and a due date. Title
// is pasted in unescaped, so it must hold no quote or backslash. Extra follows the due date and
// must begin with its own comma.
std::string SeededTask(const std::string& Title, const std::string& Extra) {
    return R"({"props": {"0x0037001F": ")" + Title + R"(", "0x001A001E": "IPM.Task", ")" + CommonKey(0x8517, "0x0040") +
           R"(": "2024-03-08T17:00:00Z")" + Extra + "}}";
}

// The share done is read from its value: 30 % reads 30.
TEST_F(TaskTest, TheReaderTakesStateShareDatesAndReminder) {
    // The share is seeded as a double fraction and handed on as a whole percent: 0.5 gives 50 and
    // 0.25 gives 25. "started" is seeded with no share and gives 0.
    const std::string percent = ", \"" + TaskKey(0x8102, "0x0005") + "\": ";
    const std::string tasks =
        SeededTask("half", percent + "0.5") + "," + SeededTask("thirty", percent + "0.3") + "," +
        SeededTask("quarter", percent + "0.25") + "," + SeededTask("done", percent + "1.0, \"" +
                                                                        TaskKey(0x8101, "0x0003") + "\": 2") +
        "," +
        SeededTask("started", ", \"" + CommonKey(0x8516, "0x0040") + "\": \"2024-03-01T17:00:00Z\", \"" +
                                  CommonKey(0x8502, "0x0040") + "\": \"2024-03-07T16:00:00Z\", \"" +
                                  CommonKey(0x8503, "0x000B") + "\": true");
    Seed("IPF.Task", tasks, "America/Los_Angeles");
    Read();
    ASSERT_EQ(HandedOn().size(), 5u) << Log();
    std::vector<int> shares;
    for (const Handed& h : HandedOn()) shares.push_back(h.fields.percent);
    EXPECT_EQ(shares, (std::vector<int>{50, 30, 25, 100, 0}));
    const mdat& done = HandedOn()[3].fields;
    // The done task was seeded with state 2 and is handed on with TaskStatus one above its state.
    // A TaskStatus of 0 is thus left free to mean that no status was given.
    EXPECT_EQ(done.entry_type, TASK_COMPLETE);
    EXPECT_EQ(done.TaskStatus, TASK_COMPLETE + 1);
    EXPECT_EQ(done.ObjectType, OBJ_TASK);
    EXPECT_EQ(done.ApptType, APPT_TODO);
    // Without a start the task starts when it is due.
    EXPECT_EQ(FileTimeText(HandedOn()[0].fields.StartDate), FileTimeText(UtcTime(2024, 3, 8, 17, 0)));
    const mdat& started = HandedOn()[4].fields;
    EXPECT_EQ(FileTimeText(started.StartDate), FileTimeText(UtcTime(2024, 3, 1, 17, 0)));
    EXPECT_EQ(FileTimeText(started.ReminderTime), FileTimeText(UtcTime(2024, 3, 7, 16, 0)));
    // Only "started" was seeded with the reminder flag set, so it reads 1 while "half" reads 0.
    EXPECT_EQ(started.Reminder, 1);
    EXPECT_EQ(HandedOn()[0].fields.Reminder, 0);
}

TEST_F(TaskTest, ATaskWhoseFieldsCannotBeReadIsReportedWithStatusSix) {
    Seed("IPF.Task", SeededTask("broken", "") + "," + SeededTask("fine", ""), "America/Los_Angeles");
    // A single failure of the named-id lookup hits the first task read. That task is reported as
    // skipped and left out of items_, and the second task converts.
    mapi::Faults().failNamedIds = 1;
    Read();
    EXPECT_EQ(Calls().statuses, (std::vector<int>{ITEM_SKIPPED, ITEM_CONVERTED}));
    EXPECT_EQ(items_, 1);
    EXPECT_NE(Log().find("VL Warning: Cannot obtain named properties (2): "), std::string::npos);
}

// Written through WriteMsg and read back: state, share, dates, reminder and
// the recurrence are kept.
TEST_F(TaskTest, ATaskRoundTripKeepsItsFields) {
    OpenTarget();
    mdat& t = Task("weekly report");
    // TaskStatus is stored as state plus one and the share as a whole percent. WrittenProps below
    // sees them in the store as TASK_WAITING and 0.5.
    t.TaskStatus = TASK_WAITING + 1;
    t.percent = 50;
    t.StartDate = UtcTime(2024, 3, 4, 17, 0);
    t.EndDate = UtcTime(2024, 3, 8, 17, 0);
    t.ReminderTime = UtcTime(2024, 3, 8, 16, 0);
    t.Importance = IMPORTANCE_HIGH;
    t.Recur_Type = RECUR_WEEKLY;
    t.Interval = 1;
    t.DaysOfWeek = 0x20;
    t.EndType = RECUR_END_AFTER;
    t.Occurrences = 8;
    com_WriteNotes(&t, "the notes", work_.c_str());
    ASSERT_EQ(WriteMsg(&t, "", work_.c_str(), 0), WRITE_OK) << Log();
    ReadBack();
    ASSERT_EQ(HandedOn().size(), 1u) << Log();
    const Handed& h = HandedOn()[0];
    EXPECT_STREQ(h.fields.ApptTitle, "weekly report");
    EXPECT_EQ(h.fields.TaskStatus, TASK_WAITING + 1);
    EXPECT_EQ(h.fields.percent, 50);
    EXPECT_EQ(h.fields.Importance, IMPORTANCE_HIGH);
    EXPECT_EQ(FileTimeText(h.fields.StartDate), FileTimeText(UtcTime(2024, 3, 4, 17, 0)));
    EXPECT_EQ(FileTimeText(h.fields.EndDate), FileTimeText(UtcTime(2024, 3, 8, 17, 0)));
    EXPECT_EQ(FileTimeText(h.fields.ReminderTime), FileTimeText(UtcTime(2024, 3, 8, 16, 0)));
    EXPECT_EQ(h.fields.Reminder, 1);
    EXPECT_EQ(h.notes, "the notes");

    // The handed-on fields above come through the module's reader, while these come straight from
    // the message. Together they check both the writer's named properties and the reader's
    // mapping.
    const Written w = WrittenProps();
    EXPECT_DOUBLE_EQ(w.percent, 0.5);
    EXPECT_EQ(w.state, TASK_WAITING);
    EXPECT_FALSE(w.complete);
    const oxocal::Pattern p = oxocal::Decode(w.recurrence);
    ASSERT_TRUE(p.complete);
    // back is zeroed so that any field the pattern does not set compares as zero. Its start is set
    // to the task's own start before the pattern is read into it.
    auto back = std::make_unique<mdat>();
    std::memset(back.get(), 0, sizeof(mdat));
    back->StartDate = UtcTime(2024, 3, 4, 17, 0);
    ReadRecurrencePattern(reinterpret_cast<const uint8_t*>(w.recurrence.data()), w.recurrence.size(), back.get());
    EXPECT_EQ(back->Recur_Type, RECUR_WEEKLY);
    EXPECT_EQ(back->DaysOfWeek, 0x20);
    EXPECT_EQ(back->EndType, RECUR_END_AFTER);
    EXPECT_EQ(back->Occurrences, 8);
}

// The state written: done at 100 % unless the record's status says
// otherwise; done tasks carry the completion flag.
TEST_F(TaskTest, TheWrittenStateFollowsShareAndStatus) {
    // Each case gives a share and a TaskStatus (0 meaning none given), plus the state and flag
    // expected in the store. A status given overrides the share; with no status, 100 % means
    // complete.
    struct Case {
        int percent, taskStatus;
        long state;
        bool complete;
    } const cases[] = {{100, TASK_IN_PROGRESS + 1, TASK_IN_PROGRESS, false}, {100, 0, TASK_COMPLETE, true},
                       {0, TASK_COMPLETE + 1, TASK_COMPLETE, true}};
    for (const Case& c : cases) {
        // The label is percent*10 + status, for example 1000 for the case with no status, so a
        // failure shows which case it came from.
        SCOPED_TRACE(c.percent * 10 + c.taskStatus);
        OpenTarget();
        mdat& t = Task("state");
        t.percent = c.percent;
        t.TaskStatus = c.taskStatus;
        t.EndDate = UtcTime(2024, 3, 8, 17, 0);
        ASSERT_EQ(WriteMsg(&t, "", work_.c_str(), 0), WRITE_OK);
        // HandedOn is cleared so this case's read does not add to the previous case's items. The
        // Logoff at the end lets the next OpenTarget log on afresh.
        HandedOn().clear();
        ReadBack();
        const Written w = WrittenProps();
        EXPECT_EQ(w.state, c.state);
        EXPECT_EQ(w.complete, c.complete);
        Logoff(1);
    }
}

// A task the store did not take is not reported as written.
TEST_F(TaskTest, AFailedWriteIsReportedAsNotWritten) {
    OpenTarget();
    mdat& t = Task("refused");
    mapi::Faults().failCreateMessage = 1;
    // The knob is set again before the second call because each failing CreateMessage uses up one
    // count. WriteTask and WriteTasks each report the failure with their own code.
    EXPECT_EQ(WriteTask(&t, work_.c_str()), TASK_CREATE_FAILED);
    mapi::Faults().failCreateMessage = 1;
    EXPECT_EQ(WriteTasks(&t, "", work_.c_str()), WRITE_ITEM_FAILED);
    mapi::Faults().failSetProps = 1000;  // every SetProps of the task fails
    EXPECT_EQ(WriteMsg(&t, "", work_.c_str(), 0), WRITE_ITEM_FAILED);
}

}  // namespace
}  // namespace mapi_testing
