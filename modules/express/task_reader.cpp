#include "task_reader.h"

#include "calendar_download.h"
#include "calendar_file.h"
#include "filetime_ticks.h"
#include "source_files.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

constexpr char kTasksKey[] = "Tasks";

class TaskFileReader {
public:
    TaskFileReader(CalendarRun& run, const CalendarSwitches& switches)
        : run_(run), switches_(switches), record_(*run.record) {}

    void Read(const std::string& path) {
        VcsSettings settings = switches_.vcs;
        VcsFileState file;
        FILE* in = nullptr;
        if (OpenCalendarFile(path, "Opened VCS task file", run_, settings, file, &in) != CalendarFileOpen::Ok)
            return;
        VcsLineReader reader(in, settings);
        VcsEntry entry;
        while (!run_.stopped) {
            com_ResetObject(&record_);
            file.ExDates.clear();
            file.ExDateZone.clear();
            if (parse_vcs_entry(reader, &record_, run_.workDir.c_str(), entry, file, settings, true) != 0) break;
            if (entry.TodoMarker != kVcsTodo) continue;
            Take(entry);
        }
        ReportFileDamage(path, file, reader, run_);
        com_Deallocate(&record_, run_.workDir.c_str());
        std::fclose(in);
    }

private:
    // A damaged task goes on as far as it was read and is reported failed
    // whatever becomes of it.
    void Take(VcsEntry& entry) {
        const bool damaged = !entry.Damage.empty();
        if (damaged)
            com_Log("VL Error: task %s (%s): %s; what was read of it is handed on, the rest is lost",
                    entry.Uid.c_str(), record_.ApptTitle, entry.Damage.c_str());
        const auto status = [&](int passed) { return damaged ? ITEM_FAILED : passed; };
        if (switches_.upcomingOnly &&
            FileTimeTicks(record_.StartDate) < FileTimeTicks(switches_.logonTime)) {
            run_.Report(status(ITEM_OUT_OF_RANGE));
            com_Log("VL Warning: Task skipped because of start date");
            return;
        }
        ApplyReminder(record_, entry.MAlarm, entry.MAlarmTime, switches_);
        if (entry.TodoAlarm) record_.ApptType = APPT_REMINDER;
        record_.ApptType = APPT_TODO;
        if (com_DateIsNull(&record_.StartDate)) record_.StartDate = entry.Created;
        com_AddrCharConvert(&record_);
        record_.ObjectType = OBJ_TASK;
        com_AttachSize(&record_, run_.workDir.c_str(), 0, switches_.maxAttachKb);
        com_AddressTranslate(&record_);
        if (!entry.Notes.empty()) com_WriteNotes(&record_, entry.Notes.c_str(), run_.workDir.c_str());
        if (CalendarIsDuplicate(record_, run_.workDir, DUP_ASK, kTasksKey)) {
            run_.Report(status(ITEM_DUPLICATE));
        } else if (com_Check_MaxTaskDate(&record_.StartDate)) {
            run_.Settle(run_.outputMsg(&record_, "", run_.workDir.c_str(), run_.itemCount + 1), kTasksKey,
                        damaged);
        } else {
            run_.Report(status(ITEM_OUT_OF_RANGE));
            com_Log("VL Warning: Task skipped - max date");
        }
        com_Pause(20);
    }

    CalendarRun& run_;
    const CalendarSwitches& switches_;
    mdat& record_;
};

}  // namespace

void ReadTasks(const std::string& sourceText, CalendarRun& run, const CalendarSwitches& switches) {
    std::string path = sourceText;
    if (IsHttpSource(sourceText)) {
        CalendarDownloader downloader(switches);
        if (downloader.DownloadSource(sourceText, run.workDir, path) != 0) return;
    }
    const std::vector<std::string> files = ListSourceFiles(path);
    if (files.empty()) {
        com_Log("VL Info: no files found for %s", path.c_str());
        return;
    }
    TaskFileReader reader(run, switches);
    for (const std::string& file : files) {
        if (run.stopped) break;
        reader.Read(file);
    }
}
