// What the reader tests share: a work directory, the records and statuses a
// reader hands to recording callbacks, and switches of the process zone.
#pragma once

#include "calendar_run.h"
#include "temp_dir.h"
#include "vcs_fixture.h"
#include "velcore.h"

#include <memory>
#include <string>
#include <vector>

// One breakout of a handed record, with its three dates already turned into text by DateText, so
// tests can compare it after the record itself is gone.
struct HandedBreakout {
    int type;
    std::string original, start, end;
    std::string subject, location;
};

// A copy of the fields RecordOutput takes from a record during the callback. Tests compare these
// strings and numbers rather than the record, which the fixture deallocates in TearDown.
struct HandedRecord {
    int objectType = 0;
    std::string title, start, end, notes, location;
    int recurType = 0;
    std::vector<HandedBreakout> breakouts;
    std::vector<std::string> attendees;
    std::string uid, unid;  // MessageId and UNID
    int importance = 0, priority = 0, reminder = 0, reminderPeriod = 0;
    short freetime = 0;
    std::string categories;
};

struct Reported {
    int status;
    std::string title;
};

// Everything the two callbacks collected in one test, kept in call order. A test can start over by
// assigning a fresh Recorder between reads.
struct Recorder {
    std::vector<HandedRecord> records;
    std::vector<Reported> statuses;
    int answer = 0;  // what OutputMsg answers
    std::string workDir;
};

// The callbacks' signatures carry no user pointer, so they reach the current test's Recorder
// through this global. It is valid only between SetUp and TearDown.
inline Recorder* gRecorder = nullptr;

// Dates pass through DateText, breakouts are copied up to record->breakouts, recipients up to
// record->nrecip, and notes through a 4096-byte buffer passed with its size. Returning answer lets
// a test make the target refuse every record.
inline int RecordOutput(mdat* record, const char*, const char* workDir, int) {
    HandedRecord one;
    one.objectType = record->ObjectType;
    one.title = record->ApptTitle;
    one.location = record->Location;
    one.start = DateText(record->StartDate);
    one.end = DateText(record->EndDate);
    one.recurType = record->Recur_Type;
    char notes[4096] = "";
    com_ReadNotes(record, notes, sizeof notes, workDir);
    one.notes = notes;
    for (int i = 0; i < record->breakouts; ++i) {
        const mdat_breakout* b = record->BreakoutList[i];
        one.breakouts.push_back({b->BoType, DateText(b->BoOrig), DateText(b->BoStart), DateText(b->BoEnd),
                                 b->BoSubject, b->BoLocation});
    }
    for (int i = 0; i < record->nrecip; ++i) one.attendees.push_back(record->RecipList[i]->RecipName);
    one.uid = record->MessageId;
    one.unid = record->UNID;
    one.importance = record->Importance;
    one.priority = record->Priority;
    one.reminder = record->Reminder;
    one.reminderPeriod = record->Reminder_Period;
    one.freetime = record->freetime;
    one.categories = record->Categories;
    gRecorder->records.push_back(one);
    return gRecorder->answer;
}

// record may be null; its status is then kept under an empty title, so StatusesOf("") finds it. It
// always answers 0.
inline int RecordStatus(mdat* record, const char*, int status, int*, int*, int*) {
    gRecorder->statuses.push_back({status, record ? record->ApptTitle : ""});
    return 0;
}

class ReaderTest : public TempDirTest {
protected:
    // The temp directory must exist before its path becomes the work directory and master log, and
    // gRecorder must be set before any Run hands records to the callbacks.
    void SetUp() override {
        TempDirTest::SetUp();
        recorder_.workDir = Dir();
        gRecorder = &recorder_;
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
        SetMachineZone(switches_.vcs);
    }
    void TearDown() override {
        // Frees what the reader left in record_ while the work directory still exists, because
        // this runs before the base TearDown.
        com_Deallocate(record_.get(), Dir().c_str());
        gRecorder = nullptr;
        TempDirTest::TearDown();
    }

    // Every run in a test shares the one record_ and the two recording callbacks.
    CalendarRun Run() {
        return CalendarRun(record_.get(), RecordOutput, RecordStatus, Dir());
    }

    // The statuses reported for records with this title, in arrival order, with repeats kept.
    std::vector<int> StatusesOf(const std::string& title) const {
        std::vector<int> found;
        for (const Reported& one : recorder_.statuses)
            if (one.title == title) found.push_back(one.status);
        return found;
    }

    std::string Log() const { return ReadFile(Dir() + "vlmaster.log"); }

    Recorder recorder_;
    CalendarSwitches switches_;
    std::unique_ptr<mdat> record_ = std::make_unique<mdat>();
};
