#include "command_line_run.h"

#include "completion_report.h"
#include "job_directories.h"
#include "job_runner.h"
#include "job_user.h"
#include "migration_report.h"
#include "system_job_processes.h"
#include "window_channel.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

RunSettings RunSettingsOf(const Console& console) {
    const ConsoleState& s = console.state;
    RunSettings run;
    run.programDirectory = s.programDirectory;
    run.workDirectory = s.workDirectory;
    run.tempDirectory = s.tempDirectory;
    run.configurationName = console.session->name();
    run.concurrency = s.settings.concurrency;
    run.stallLimit = s.settings.stallSeconds;
    run.instance = s.instance;
    run.noItemProgress = s.settings.noItemProgress;
    run.textLogs = !s.settings.htmlJobLogs;
    run.commandLineRun = true;
    run.runBits = s.runBits;
    run.accountUser = s.account.user;
    run.accountDomain = s.account.domain;
    run.schedule = console.configuration.schedule;
    return run;
}

// The monitor's loop: a tick each second, and between ticks the progress
// records the jobs send to the monitor's window.
void RunMonitor(JobRunner& runner, sys::Window& window) {
    using Clock = std::chrono::steady_clock;
    const auto handle = [&](const sys::CopyDataMessage& message) {
        JobProgress record;
        if (message.bytes.size() < sizeof record) return;  // never read past a short record
        std::memcpy(&record, message.bytes.data(), sizeof record);
        runner.HandleJobProgress(record, static_cast<uint32_t>(message.senderPid));
    };
    while (runner.RunActive()) {
        runner.Tick();
        const auto nextTick = Clock::now() + std::chrono::seconds(1);
        for (auto now = Clock::now(); runner.RunActive() && now < nextTick; now = Clock::now()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now);
            window.Dispatch(handle, static_cast<int>(wait.count()) + 1);
        }
    }
}

}  // namespace

int RunFromCommandLine(Console& console, const VelcoreApi& velcore) {
    ConsoleState& state = console.state;
    ConfigurationSession& session = *console.session;
    VelcoreMasterLog log(velcore);
    if (!state.batchDataFile.empty()) {
        if (!std::ifstream(state.batchDataFile)) {
            LogMasterLine(log, "VL Error: unable to open batch data file %s", state.batchDataFile.c_str());
        } else {
            // The delimited-file loader belongs to the lists window and is
            // not part of this console yet: say so rather than run the
            // configuration's own rows as if the file had been read.
            LogMasterLine(log, "VL Error: batch data file %s not loaded: this console cannot load "
                               "delimited files yet", state.batchDataFile.c_str());
            std::fprintf(stderr, "The batch data file %s cannot be loaded by this console yet.\n",
                         state.batchDataFile.c_str());
            return 1;
        }
    }

    session.ClearVarFlag();
    const std::string logDirectory =
        state.settings.logDirectory.empty() ? RunLogDirectory(state.workDirectory, session.name()) : "";
    const std::string problem = PrepareJobDirectories(
        state.tempDirectory,
        [&](const std::string& directory) {
            return session.Write(false, true, directory) == ConfigurationSession::kWritten;
        },
        logDirectory, state.instance);
    if (!problem.empty()) {
        LogMasterLine(log, "VL Error: %s", problem.c_str());
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    // Jobs started as another user get the directories they write to for
    // this run only, and their progress records are taken from that user.
    const std::optional<JobUser> jobUser =
        state.account.given() ? LookUpJobUser(state.account.user) : std::nullopt;
    JobUserAccess jobAccess;
    if (jobUser && jobUser->uid != geteuid()) {
        const JobPlaces places{state.tempDirectory, state.instance, state.workDirectory,
                               state.workDirectory + "vlmaster.log",
                               logDirectory.empty() ? state.settings.logDirectory : logDirectory};
        if (const std::string refused = jobAccess.Grant(*jobUser, places); !refused.empty()) {
            LogMasterLine(log, "VL Error: %s", refused.c_str());
            std::fprintf(stderr, "%s\n", refused.c_str());
            CleanJobDirectories(state.tempDirectory, state.instance);
            return 1;
        }
    }

    SystemJobClock clock;
    SystemJobProcesses processes(state.account);
    JobRunner runner(RunSettingsOf(console), console.configuration.batch, clock, processes, log);
    int windowError = 0;
    auto window = sys::Window::Create(runner.MonitorCaption(), &windowError);
    if (window && jobUser) window->AllowUser(jobUser->uid);
    std::string refused;
    if (!window)
        refused = "Unable to open the monitor \"" + runner.MonitorCaption() + "\": " +
                  std::strerror(windowError) + " (is another console running with this /INST number?)";
    else
        refused = runner.StartRun(!session.varFlag(), false);
    if (!refused.empty()) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        CleanJobDirectories(state.tempDirectory, state.instance);
        return 1;
    }
    RunMonitor(runner, *window);

    if (runner.ShowCompletionReport())
        std::fputs(CompletionReportText(FillCompletionReport(runner)).c_str(), stdout);
    if (state.settings.xmlReport) {
        const MigrationReportSettings report{
            ReportDirectory(state.settings.logDirectory, state.workDirectory, session.name()),
            state.tempDirectory, state.xmlSkipped, state.xmlDebug, state.instance};
        WriteMigrationReport(runner.BatchJobCount(), runner.Grid(), runner.SkippedRows(), report, log,
                             [] {}, [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    }
    CleanJobDirectories(state.tempDirectory, state.instance);
    if ((state.runBits & kRunSaveMarks) && runner.BatchRowsMarked()) {
        session.SetBatchRowsCompleted();
        session.Write(false, false);
    }
    state.exitCode = runner.ExitCode();
    return state.exitCode;
}
