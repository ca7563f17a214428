// A job process for the console's end-to-end tests, started as vlproc with
// vlproc's command line. Its batch row says how the job goes:
//   1, 4, 5, ...  migrates: progress, totals, completion, a result file
//   2             the source system refuses the logon
//   3             sends one progress record, then falls silent
// It speaks to the monitor exactly as vlproc does: its window
// "VL Process <pid>", 564-byte records to "Velmora Migration Monitor".
#include "job_progress.h"
#include "job_result_file.h"
#include "window_channel.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gMonitor;

void Send(int32_t status, int32_t kind, int entries, int flags = 0) {
    JobProgress r{};
    r.Status = status;
    std::strcpy(r.DatabaseUser, "fake-user");
    std::strcpy(r.Folder, "Inbox");
    r.Kind = kind;
    r.FolderCount = 2;
    r.FolderIndex = 2;
    r.EntryCount = entries;
    r.EntryIndex = entries;
    r.Attachments = 1;
    r.ProcessId = static_cast<uint32_t>(getpid());
    r.Flags = flags;
    sys::SendCopyData(gMonitor, sys::WM_COPYDATA, &r, sizeof r, 10000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 9;
    const std::string config = argv[1];
    const int row = std::atoi(argv[4]);
    const int instance = std::atoi(argv[5]);
    gMonitor = instance ? "Velmora Migration Monitor " + std::to_string(instance)
                        : "Velmora Migration Monitor";
    int error = 0;
    auto window = sys::Window::Create("VL Process " + std::to_string(getpid()), &error);
    if (!window) return 8;
    Send(JOB_PROGRESS, KIND_LOGON, 0);
    if (row == 2) {
        Send(JOB_SOURCE_LOGON_FAILED, KIND_LOGON, 0);
        return 3;
    }
    if (row == 3) {
        sleep(120);
        return 0;
    }
    Send(JOB_PROGRESS, KIND_EMAIL, 3);
    Send(JOB_TOTALS, KIND_EMAIL, 3);
    JobResultSummary summary;
    summary.startTime = JobTimeText(time(nullptr));
    summary.endTime = summary.startTime;
    summary.sourceDatabase = "fake-user <" + std::to_string(row) + ">";
    summary.targetDatabase = "archive & co";
    summary.folders = {{"Inbox", 3, 0, 0}, {"Sent/Old", 0, 1, 0}};
    summary.migrated = {3, 0, 0, 0};
    summary.attachments = 1;
    summary.folderCount = 2;
    summary.runSeconds = 91;
    summary.rateMbPerHour = 12.3456;
    summary.dataKilobytes = 42;
    const std::string dir = config.substr(0, config.rfind('/') + 1);
    WriteJobResultFile(dir + "job" + std::to_string(row) + ".dat", summary);
    Send(JOB_COMPLETED, KIND_EMAIL, 3);
    return 0;
}
