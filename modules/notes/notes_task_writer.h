// The task writer: a to-do as a "Task" note of the open Notes database, with
// its dates, assignees, alarm and body.
#pragma once

#include "mdat.h"

// WriteNotesTask: 0 once saved, else the step that failed (nothing stored).
enum : int {
    TASK_CREATE_FAILED = 1,
    TASK_FORM_FAILED = 2,
    TASK_SUBJECT_FAILED = 6,
    TASK_IMPORTANCE_FAILED = 7,
    TASK_UPDATE_FAILED = 12,
};

int WriteNotesTask(mdat* Record, const char* WriteContext, const char* WorkDir);

// The task alarm: the minutes from the due date to the reminder (negative
// before it) and its unit, "M", "H" past 59 minutes or "D" past 1439, a
// "D" distance rounded up to whole days with its sign kept.
struct TaskAlarm {
    int offset;
    const char* unit;
};
TaskAlarm TaskAlarmOf(const FILETIME& Reminder, const FILETIME& Due);

// The DUESTATE number of a task status (the entry type's when unset): 2 not
// started, 9 complete, 1 else.
int TaskDueState(int TaskStatus, int EntryType);
