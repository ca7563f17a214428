#include "command_line_run.h"

#include "batch_variables.h"
#include "command_line_prompter.h"
#include "completion_report.h"
#include "delimited_grids.h"
#include "job_filters.h"
#include "migration_run.h"
#include "run_settings.h"
#include "served_systems.h"

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

// The monitor's loop: a tick each second, and between ticks the progress
// records the jobs send to the monitor's window.
void RunMonitor(MigrationRun& run) {
    using Clock = std::chrono::steady_clock;
    while (run.Runner().RunActive()) {
        run.Tick();
        const auto nextTick = Clock::now() + std::chrono::seconds(1);
        for (auto now = Clock::now(); run.Runner().RunActive() && now < nextTick; now = Clock::now()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now);
            run.HandleRecords(static_cast<int>(wait.count()) + 1);
        }
    }
}

// The end of a run as text: the completion report on the output, messages
// on the error stream; nothing to wait for or repaint.
class TextRunEnd : public RunEndView {
public:
    void Warn(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
    void ShowCompletionReport(const CompletionReport& report) override {
        std::fputs(CompletionReportText(report).c_str(), stdout);
    }
    void ReportStarting(bool) override {}
    void ReportDone(bool) override {}
    void BetweenJobs() override {}
};

void TellProblem(MasterLog& log, const std::string& problem) {
    LogMasterLine(log, "VL Error: %s", problem.c_str());
    std::fprintf(stderr, "%s\n", problem.c_str());
}

// The batch data file of the command line, loaded below the configuration's
// batch rows before the run. A file that cannot be opened is noted and the
// run goes on with the configuration's rows. A file whose layout is not the
// one expected (a TAB-separated file, a spreadsheet's "text" export, would
// put each whole line in $VAR1) stops the run, saying what the file must
// hold. False then.
bool LoadBatchDataFile(const std::string& path, std::vector<BatchRow>& rows, MasterLog& log,
                       ConsolePrompter& prompter) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        LogMasterLine(log, "VL Error: unable to open batch data file %s", path.c_str());
        std::fprintf(stderr, "Unable to open batch data file %s\n", path.c_str());
        return true;
    }
    BatchRowsGrid grid(rows);
    const DelimitedLoad load =
        LoadDelimitedFile(file, grid, kBatchLoad.firstColumn, kBatchLoad.endColumn, kBatchLoad.rowLimit, prompter);
    if (const std::string problem = DelimitedLayoutProblem(load, path, kBatchLoad); !problem.empty()) {
        TellProblem(log, problem + " No job was started.");
        return false;
    }
    return true;
}

// Without the completion report (/CMDL 8) a run would end in silence: one
// line says how it went, and a failure says where its reasons are. The jobs
// have put their own causes on the error stream already; the last line
// repeats the first, which a long batch has scrolled away.
void TellOutcome(const JobRunner& runner, const std::string& workDirectory) {
    if (!runner.Ended() || runner.Stopped()) {
        std::fprintf(stderr, "The migration was stopped before its end.\n");
        return;
    }
    if (!runner.StopTimeNote().empty()) std::fprintf(stderr, "%s\n", runner.StopTimeNote().c_str());
    if (!runner.ShowCompletionReport()) {
        const CompletionReport report = FillCompletionReport(runner);
        std::printf("%s\n", report.summary.c_str());
        if (!report.passedOverRows.empty()) std::printf("%s\n", report.passedOverRows.c_str());
    }
    if (runner.ExitCode() == 0) return;
    const std::string& cause = runner.FirstFailureCause();
    std::fprintf(stderr, "%d job(s) failed or ended with errors%s%s%s; the logs are in %s (vlmaster.log, vllog-N)\n",
                 runner.ExitCode(), cause.empty() ? "" : " (the first: ", cause.c_str(), cause.empty() ? "" : ")",
                 workDirectory.c_str());
}

}  // namespace

int RunFromCommandLine(Console& console, const VelcoreApi& velcore) {
    ConsoleState& state = console.state;
    ConfigurationSession& session = *console.session;
    VelcoreMasterLog log(velcore);
    if (!state.batchDataFile.empty()) {
        CommandLinePrompter prompter(log);
        if (!LoadBatchDataFile(state.batchDataFile, console.configuration.batch, log, prompter)) return 1;
    }

    const SystemModuleCall moduleOf = [&velcore](int system) {
        return velcore.SystemModule ? velcore.SystemModule(system) : nullptr;
    };
    if (const std::string problem = UnservedSystemsProblem(console.configuration, moduleOf); !problem.empty()) {
        TellProblem(log, problem);
        return 1;
    }
    if (const std::string problem = CheckJobFilters(console.options, state.extraArguments); !problem.empty()) {
        TellProblem(log, problem + " No job was started.");
        return 1;
    }
    // The job directories are emptied when the run goes out of scope,
    // however it ends.
    MigrationRun run(MigrationRunSettingsOf(console), console.configuration, session, log);
    if (const std::string problem = run.PrepareJobDirectories(); !problem.empty()) {
        TellProblem(log, problem);
        return 1;
    }
    // The runner's start puts these in the master log.
    if (run.VariablesNoted())
        for (int row : RowsWithoutVar1(console.configuration.batch))
            std::fprintf(stderr, "%s\n", RowWithoutVar1Text(row).c_str());
    if (const std::string refused = run.OpenMonitor(!run.VariablesNoted(), (state.runBits & kRunIgnoreMigrated) != 0); !refused.empty()) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return 1;
    }
    RunMonitor(run);

    TextRunEnd end;
    run.Finish(end);
    const JobRunner& runner = run.Runner();
    TellOutcome(runner, state.workDirectory);
    run.CleanJobDirectories();
    if ((state.runBits & kRunSaveMarks) && runner.BatchRowsMarked()) session.Write(false, false);
    state.exitCode = runner.ExitCode();
    return state.exitCode;
}
