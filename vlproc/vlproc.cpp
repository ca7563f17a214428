// vlproc: the job process the console starts for one job.
//
//   vlproc CONFIGURATION_COPY WORK_DIR CONFIGURATION_NAME ROW INSTANCE
//
// It shows itself as the window "VL Process <pid>", reads its copy of the
// configuration, runs velcore's driver for each enabled data type of its batch
// row, reports progress to the console's monitor window, and leaves
// "job<row>.dat" beside its configuration copy. It removes only files it
// made (job_directory.h). Exit status: 0 migrated,
// 1 migrated with errors or could not run, 3 source logon failed, 4 target
// logon failed, 64 bad command line.
#include "configuration_file.h"
#include "dir_paths.h"
#include "folder_counts.h"
#include "job_plan.h"
#include "job_directory.h"
#include "job_failure.h"
#include "job_leftovers.h"
#include "job_program_sanitizer.h"
#include "job_result_file.h"
#include "module.h"
#include "process.h"
#include "program_usage.h"
#include "progress_reporter.h"
#include "velcore.h"
#include "window_channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

enum ExitStatus { kMigrated = 0, kErrors = 1, kSourceLogon = 3, kTargetLogon = 4, kUsage = 64 };

std::vector<std::string> SplitTokens(const std::string& text) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('^', at);
        const std::string token = text.substr(at, end - at);
        if (!token.empty()) tokens.push_back(token);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return tokens;
}

// The job's files, for the watch of the console and the cause it shows.
const JobDirectory* gJobFiles = nullptr;

// The cause goes to the job log (unless it is there already), the master
// log, the error stream (the console's, on a run from the command line) and
// the job directory, from which the console puts the first cause into its
// message that the job failed: a failed run says why without anyone opening
// the job log.
void TellFailure(int row, const std::string& cause, bool inJobLog) {
    if (!inJobLog) com_Log("VL Error: %s", cause.c_str());
    com_Logit("[%d] VL Error: %s", static_cast<int>(getpid()), cause.c_str());
    if (row > 0) std::fprintf(stderr, "Job %d: %s\n", row, cause.c_str());
    else std::fprintf(stderr, "Job: %s\n", cause.c_str());
    if (!sys::LeaveJobCause(gJobFiles->WorkDirectory(), cause))
        com_Log("VL Warning: unable to leave the cause for the console in %s", gJobFiles->WorkDirectory().c_str());
}

// The console is gone: no one watches this job, and its secrets (an ID file a
// logon wrote) must not outlive it. What the target holds durably is
// recorded; the rest converts again on the re-run, as after a kill. The job
// runs on until the process ends, and an item it converts once the part files
// start to go may miss one, so recording stops before the first goes.
void EndWithoutConsole() {
    com_RefuseMarks();
    gJobFiles->RemoveLeftovers();
}

const char* const kUsageText =
    "usage: vlproc CONFIGURATION_COPY WORK_DIR CONFIGURATION_NAME ROW INSTANCE\n"
    "The job process: the console (velmain) starts one for each job. To run a job\n"
    "by hand, use vlrun.\n";

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsageText)) return 0;
    // The job's configuration holds the logon passwords: a crash must not
    // leave them in a core file.
    int coreError = 0;
    if (!sys::ForbidCoreDumps(&coreError)) {
        std::fprintf(stderr, "vlproc: cannot turn core dumps off: %s\n", std::strerror(coreError));
        return kErrors;
    }
    if (argc != 6) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    const std::string configPath = argv[1];
    const std::string workDir = sys::WithTrailingSlash(argv[2]);
    const std::string configName = argv[3];
    const int row = std::atoi(argv[4]);
    const int instance = std::atoi(argv[5]);
    // Lives as long as the process: the watch of the console may use it
    // while main returns.
    gJobFiles = new JobDirectory(configPath, configName);
    const JobDirectory& jobFiles = *gJobFiles;
    if (!jobFiles.Error().empty()) {
        std::fprintf(stderr, "vlproc: %s\n", jobFiles.Error().c_str());
        return kErrors;
    }
    struct OwnDirectoryRemoval {
        ~OwnDirectoryRemoval() { gJobFiles->RemoveOwnDirectory(); }
    } removeOwnDirectoryAtTheEnd;
    const std::string jobDir = jobFiles.WorkDirectory();
    // A job whose console is gone is ended; one whose console went before it
    // started does not start.
    if (!sys::WatchConsole(EndWithoutConsole, kErrors)) {
        std::fprintf(stderr, "vlproc: the console that started the job is gone\n");
        jobFiles.RemoveConfigurationCopy(configPath);
        return kErrors;
    }

    const std::string title = "VL Process " + std::to_string(getpid());
    int windowError = 0;
    auto window = sys::Window::Create(title, &windowError);
    const std::string monitor =
        instance ? "Velmora Migration Monitor " + std::to_string(instance) : "Velmora Migration Monitor";

    // The job's configuration, with the catalogue its switches come from.
    Configuration configuration;
    OptionTable options;
    ConsoleSettings settings;
    options.Load(sys::ProgramDirectory(argv[0]) + "vlod.dat");
    const ConfigurationReading reading = ReadConfiguration(
        configPath, {configuration, options, settings, [](size_t, std::string_view) { return true; }});
    // The copy holds the logon passwords: once read it is needed no more.
    jobFiles.RemoveConfigurationCopy(configPath);

    // Logs and the stores of migrated items live in the configuration's own
    // folder under the work directory, or in the /LD directory.
    std::string base = configName;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".vld") == 0) base.resize(base.size() - 4);
    // The console's own command-line switches (/LTEXT) reach the job among
    // the copy's extra arguments, as its [SwitchData] switches reach it in
    // the copy's settings.
    const std::vector<std::string> extraArguments = SplitTokens(reading.extraArguments);
    for (size_t i = 0; i < extraArguments.size(); ++i) {
        const bool valueFollows = i + 1 < extraArguments.size() && !extraArguments[i + 1].starts_with('/');
        ApplyConsoleSwitch(settings, extraArguments[i], valueFollows ? extraArguments[i + 1] : std::string(),
                           SwitchSource::kCommandLine);
    }
    const std::string logDir = settings.logDirectory.empty() ? workDir + base + "/" : settings.logDirectory;
    // Part files go to the job's own directory; the master log is the
    // console's, in the work directory.
    com_SetGlobal(GLOBAL_WORKDIR, 0, jobDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (workDir + "vlmaster.log").c_str());
    com_OpenJobLog(logDir.c_str(), row > 0 ? row : 1, settings.htmlJobLogs ? 1 : 0);
    if (!window) com_Log("VL Warning: unable to create the job window %s (error %d)", title.c_str(), windowError);

    const BatchRow* batchRow = nullptr;
    if (row > 0 && static_cast<size_t>(row) <= configuration.batch.size())
        batchRow = &configuration.batch[row - 1];

    ProgressReporter progress(monitor, window.get(),
                              ShownAccount(configuration.pages[0].userId, configuration.pages[0].database));
    JobResultSummary summary;
    summary.startTime = JobTimeText(time(nullptr));
    const std::string resultPath = jobFiles.ResultDirectory() + "job" + std::to_string(row) + ".dat";

    if (reading.result != ConfigurationReading::kRead) {
        TellFailure(row, "unable to read the configuration " + configPath, false);
        progress.SendStatus(JOB_ERROR);
        return kErrors;
    }
    const JobPlan plan = PlanJobs({&configuration, &options, extraArguments,
                                   batchRow, jobDir, logDir, time(nullptr)});
    if (!plan.problem.empty()) {
        TellFailure(row, plan.problem, false);
        progress.SendStatus(JOB_ERROR);
        return kErrors;
    }
    mkdir(logDir.c_str(), 0700);

    int exitStatus = kMigrated;
    for (const velcore::JobDescription& job : plan.jobs) {
        if (summary.sourceDatabase.empty()) {
            summary.sourceDatabase = ShownAccount(job.source.userId, job.source.database);
            summary.targetDatabase = ShownAccount(job.target.userId, job.target.database);
        }
        progress.StartDataType(job.dataType);
        progress.SendLogonProgress();
        velcore::JobOutcome outcome;
        com_RunJob(&job, &progress, &outcome);
        if (const std::string cause = JobFailureText(job, outcome); !cause.empty()) {
            const bool logon = outcome.status == velcore::JOB_SOURCE_LOGON || outcome.status == velcore::JOB_TARGET_LOGON;
            TellFailure(row, cause, !logon);
        }
        if (outcome.status == velcore::JOB_SOURCE_LOGON) {
            progress.SendStatus(JOB_SOURCE_LOGON_FAILED);
            exitStatus = kSourceLogon;
            break;
        }
        if (outcome.status == velcore::JOB_TARGET_LOGON) {
            progress.SendStatus(JOB_TARGET_LOGON_FAILED);
            exitStatus = kTargetLogon;
            break;
        }
        if (outcome.status == velcore::JOB_FAILED) {
            progress.SendStatus(JOB_ERROR);
            exitStatus = kErrors;
            continue;
        }
        int migrated = 0, skipped = 0, notMigrated = 0;
        for (const velcore::FolderOutcome& f : outcome.folders) {
            com_Log("VL Info: Folder %s", FolderCountsText(f).c_str());
            migrated += f.written;
            notMigrated += NotMigrated(f);
            for (int status = 0; status < velcore::kItemStatusCount; ++status)
                if (velcore::IsPassedOver(status)) skipped += f.byStatus[status];
            summary.folders.push_back({f.path, f.written, f.byStatus[ITEM_OUT_OF_RANGE],
                                       f.byStatus[ITEM_DUPLICATE]});
            summary.attachments += f.attachments;
            if (!f.Complete()) exitStatus = kErrors;
        }
        summary.migrated[job.dataType] += migrated;
        if (std::any_of(outcome.folders.begin(), outcome.folders.end(),
                        [](const velcore::FolderOutcome& f) { return f.byStatus[ITEM_DUPLICATE] > 0; }))
            summary.itemStores.push_back(job.duplicateStore);
        summary.skipped += skipped;
        summary.folderCount += static_cast<int>(outcome.folders.size());
        const int errors = com_GetGlobal(GLOBAL_ERRORS, nullptr, 0);
        const int warnings = com_GetGlobal(GLOBAL_WARNINGS, nullptr, 0);
        const int32_t flags = (errors ? JOBFLAG_ERRORS : 0) | (warnings ? JOBFLAG_WARNINGS : 0);
        progress.SendTotals(job.dataType, migrated, skipped, notMigrated, flags);
        if (outcome.status == velcore::JOB_STOPPED) break;
    }

    summary.errors = com_GetGlobal(GLOBAL_ERRORS, nullptr, 0);
    summary.warnings = com_GetGlobal(GLOBAL_WARNINGS, nullptr, 0);
    summary.flags = (summary.errors ? JOBFLAG_ERRORS : 0) | (summary.warnings ? JOBFLAG_WARNINGS : 0);
    if (summary.errors && exitStatus == kMigrated) exitStatus = kErrors;
    summary.endTime = JobTimeText(time(nullptr));
    summary.runSeconds = progress.SecondsRunning();
    summary.dataKilobytes = progress.BytesDone() / 1024;
    summary.rateMbPerHour = summary.runSeconds > 0
                                ? progress.BytesDone() / 1048576.0 * 3600.0 / summary.runSeconds
                                : 0.0;
    if (!WriteJobResultFile(resultPath, summary))
        com_Log("VL Error: unable to write the job result file %s", resultPath.c_str());
    if (exitStatus == kMigrated || exitStatus == kErrors)
        progress.SendCompleted(summary.folderCount, summary.attachments);
    com_SLog("Job ended with status %d", exitStatus);
    return exitStatus;
}
