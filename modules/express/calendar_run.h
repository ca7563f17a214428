// What the calendar, task and Unison readers share: the module's switches
// that steer them, the job's callbacks, and the item report.
#pragma once

#include "mdat.h"
#include "module.h"
#include "vcs_settings.h"

#include <functional>
#include <string>
#include <utility>

struct CalendarSwitches {
    VcsSettings vcs;             // the entry parser's own switches
    bool upcomingOnly = false;   // entries that started before the logon are left out
    FILETIME logonTime{};        // UTC time of the logon
    bool ownerOnly = false;      // /D161: entries the owner did not organize are skipped
    std::string prodidPrefix;    // /D160: only entries of this producer
    bool seriesIdIgnored = false;// /D288: changed occurrences become separate entries
    bool expandSeries = false;   // /D179: series handed on as single occurrences
    int reminderMinutes = -1;    // /D47: reminder lead forced on every entry; -1 none
    int maxAttachKb = 0;         // /MAXATTACHSIZE
    int targetSystem = 0;        // the target system code
    bool curlDebug = false;      // /CURLDEBUG
    std::string caBundle;        // /CABUNDLE
    // Waits between connection attempts; empty: a real pause.
    std::function<void(int milliseconds)> sleep;
};

// One reader call: the record and callbacks velcore passed, and the counts
// the reader hands back.
struct CalendarRun {
    CalendarRun() = default;
    CalendarRun(mdat* record, OutputMsgProc outputMsg, StatusMsgProc statusMsg, std::string workDir)
        : record(record), outputMsg(outputMsg), statusMsg(statusMsg), workDir(std::move(workDir)) {}

    mdat* record = nullptr;
    OutputMsgProc outputMsg = nullptr;
    StatusMsgProc statusMsg = nullptr;
    std::string workDir;  // ends in '/'
    int itemCount = 0;
    int attachCount = 0;
    bool stopped = false;  // StatusMsg asked to stop
    int reported = 0;      // entries given a status

    // Reports the record with its status; false once the folder is to stop.
    bool Report(int status);
    // Settles OutputMsg's answer for the record: one the target did not
    // write (OUTPUT_NOT_WRITTEN, or OUTPUT_STOP_JOB, which also stops the
    // folder) is reported skipped and left unrecorded; any other is counted,
    // recorded under duplicateKey and reported converted.
    // damaged: the record is what a damage left of its item, reported failed
    // however the target answered.
    void Settle(int answer, const char* duplicateKey, bool damaged = false);
};

// com_MsgIsDuplicate for a calendar or task record. Its identity takes the
// UID (UNID) up to its first '@', the form stores of migrated items have
// always held it in, with the title and dates that tell records of one UID
// apart: the same on every run, so a second run over the same source finds
// what the first one wrote. A record made from an entry for one of its
// occurrences (ownRecord) is known by its whole UNID, the entry's UID with
// the occurrence's date, which differs from the entry's own even where
// their dates agree.
int CalendarIsDuplicate(mdat& record, const std::string& workDir, int code, const char* key,
                        bool ownRecord = false);

// The reminder of an entry with an alarm time, and the forced lead (/D47).
void ApplyReminder(mdat& record, bool hasAlarm, const FILETIME& alarm,
                   const CalendarSwitches& switches);
