#include "calendar_run.h"

#include "filetime_ticks.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstring>

bool CalendarRun::Report(int status) {
    int countA = 0, countB = 0, stop = 0;
    if (statusMsg) statusMsg(record, "", status, &countA, &countB, &stop);
    ++reported;
    if (stop) stopped = true;
    return !stopped;
}

void CalendarRun::Settle(int answer, const char* duplicateKey, bool damaged) {
    // Neither answer wrote the item: it stays unrecorded for a later run.
    if (answer == OUTPUT_NOT_WRITTEN || answer == OUTPUT_STOP_JOB) {
        Report(damaged ? ITEM_FAILED : ITEM_SKIPPED);
        if (answer == OUTPUT_STOP_JOB) stopped = true;
        return;
    }
    ++itemCount;
    CalendarIsDuplicate(*record, workDir, DUP_RECORD, duplicateKey);
    Report(damaged ? ITEM_FAILED : ITEM_CONVERTED);
}

int CalendarIsDuplicate(mdat& record, const std::string& workDir, int code, const char* key, bool ownRecord) {
    char kept[sizeof record.UNID];
    std::memcpy(kept, record.UNID, sizeof kept);
    if (char* at = std::strchr(record.UNID, '@'); at && !ownRecord) *at = '\0';
    const int answer = com_MsgIsDuplicate(&record, workDir.c_str(), code, key);
    std::memcpy(record.UNID, kept, sizeof kept);
    return answer;
}

void ApplyReminder(mdat& record, bool hasAlarm, const FILETIME& alarm,
                   const CalendarSwitches& switches) {
    if (hasAlarm && !com_DateIsNull(&alarm)) {
        if (record.ApptType != APPT_ALLDAY) record.ApptType = APPT_REMINDER;
        // Local wall times of the same zone: the difference is the lead.
        const long long lead = (static_cast<long long>(FileTimeTicks(record.StartDate)) -
                                static_cast<long long>(FileTimeTicks(alarm))) /
                               (10'000'000LL * 60);
        record.Reminder_Period = static_cast<int>(lead);
    }
    if (switches.reminderMinutes >= 0) record.Reminder_Period = switches.reminderMinutes;
}
