// The calendar and task output files of a target: one file at a time, opened
// for appending, so a job that writes several folders, and a job writing into
// a calendar that is there already, add their entries to the file's calendar
// (before its END:VCALENDAR). A calendar file takes one VEVENT per
// calendar record through the codec's calendar writer, and with /CSVTASK a
// line per record in a companion CSV file; a task file takes one VTODO per
// task record. Under the codec's gVCalWrapper (/D301) each event carries its
// own VCALENDAR block and the calendar file has none of its own.
#pragma once

#include "mdat.h"
#include "output_key_file.h"
#include "record_file.h"

#include <string>
#include <vector>

struct CalendarOutputSwitches {
    bool ximian = false;   // /XIMIAN: an Evolution calendar with its London zone
    bool taskCsv = false;  // /CSVTASK: the companion CSV file
};

// What a calendar or task file of the switches holds at its top and end.
OutputLayout CalendarFileLayout(const CalendarOutputSwitches& switches);
OutputLayout TaskFileLayout();

class CalendarOutputFile {
public:
    // Opens the calendar file (and the companion file) and writes the
    // header when the mode says; the trailer closes the calendar unless a
    // file that was there got no record (HeaderMode::Append). The companion
    // file gets its header when it is empty. 0, or 1 (logged) when a file
    // did not open or a header could not be written.
    int OpenCalendar(const std::string& path, const CalendarOutputSwitches& switches,
                     HeaderMode header = HeaderMode::Now);
    // Opens the task file and writes its header; as above.
    int OpenTasks(const std::string& path, HeaderMode header = HeaderMode::Now);
    // WRITE_OK, or WRITE_ITEM_FAILED (logged) when no calendar file is open
    // or the record could not be written; a failed record leaves nothing in
    // either file.
    int WriteEvent(mdat& record, const std::string& workDir);
    // WRITE_OK, or WRITE_ITEM_FAILED (logged) when no task file is open or
    // the record could not be written.
    int WriteTask(mdat& record, const std::string& workDir);
    // Where the last record ended in the open file and its companion.
    RecordEnds Ends() const;
    // Cuts the last record off both files again.
    void DiscardLast();
    // Syncs the records written; false (logged) on failure.
    bool Sync();
    // Writes the trailer and closes the files: CLOSE_OK, or CLOSE_FAILED
    // (logged) when that failed. Nothing to do when nothing is open.
    int Close();

private:
    enum class Kind { None, Calendar, Tasks };

    int OpenWith(Kind kind, const std::string& path, const OutputLayout& layout, HeaderMode mode);

    Kind kind_ = Kind::None;
    RecordFile file_;
    RecordFile companion_;
    CalendarOutputSwitches switches_;
    std::vector<char> notes_;  // the codec's notes buffer while a file is open
};
