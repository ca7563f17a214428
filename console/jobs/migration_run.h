// One migration run, the same whether the main window or the command line
// started it: the job directories with their configuration copies, the
// grants a job user needs, the monitor window the jobs report to, the job
// runner, the batch marks reaching the configuration, the migration report
// and the cleaning of the job directories on every way out.
#pragma once

#include "configuration.h"
#include "configuration_session.h"
#include "job_account.h"
#include "job_runner.h"
#include "job_user.h"
#include "master_log.h"
#include "migration_report.h"
#include "run_end.h"
#include "system_job_processes.h"
#include "window_channel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct MigrationRunSettings {
    RunSettings run;           // the job runner's settings
    std::string logDirectory;  // /LD; empty: the run's own under the work directory
    bool xmlReport = true;     // /NOXMLREPORT clears it
    bool xmlSkipped = false, xmlDebug = false;
    JobAccount account;        // /LOGON
};

class MigrationRun {
public:
    MigrationRun(MigrationRunSettings settings, Configuration& configuration,
                 ConfigurationSession& session, MasterLog& log);
    // Empties the job directories when this run prepared them.
    ~MigrationRun();
    MigrationRun(const MigrationRun&) = delete;
    MigrationRun& operator=(const MigrationRun&) = delete;

    // The pre-flight check may change the directories and the concurrency.
    MigrationRunSettings& Settings() { return settings_; }

    // Clears the $VAR flag, creates the job directories, writes a trial
    // configuration copy (removed again: each job gets its own when it
    // starts) and creates the run's log directory. Empty when done;
    // otherwise what failed (a copy the writer could not write has been
    // told to the user by the writer).
    std::string PrepareJobDirectories();
    // Whether a configuration copy named a batch variable ($VAR).
    bool VariablesNoted() const { return session_.varFlag(); }
    // Empties the job directories but for entries whose names begin
    // "lastuser"; with /XMLDEBUG the job result files stay too, for the user
    // to save (the migration report's notice says where).
    void CleanJobDirectories();

    // Opens the places a job user writes to, the monitor window (which hears
    // that user too) and starts the run. Empty when the run is under way;
    // otherwise why nothing was started.
    std::string OpenMonitor(bool single, bool migrateAll);
    JobRunner& Runner() { return *runner_; }
    sys::Window& MonitorWindow() { return *window_; }

    // Hands the progress records waiting at the monitor window, and those
    // arriving within timeoutMs, to the runner.
    void HandleRecords(int timeoutMs);
    // The monitor's one-second tick; batch rows the tick marked migrated
    // make the configuration modified at once.
    void Tick();

    // After a run that ended by itself: its end messages, the completion
    // report and the migration report, when it is on, shown by `view`.
    void Finish(RunEndView& view);

private:
    // `betweenJobs` runs after each job's rows (windows repaint there);
    // `tell` shows the report's notice (/XMLDEBUG).
    void WriteMigrationReport(const std::function<void()>& betweenJobs,
                              const std::function<void(const std::string&)>& tell);
    // Why a job that ended without errors may have read no folder, and what
    // to change.
    std::string NoFolderNote(int row) const;
    // Which items a job passed over as migrated before, and by which store.
    std::string MigratedBeforeNote(const RunResultNotes::PassedOver& passed) const;
    // The log directory this run creates; empty with /LD.
    std::string OwnLogDirectory() const;
    void NoteBatchMarks();
    // The configuration copy of a job about to start in `directory`, given
    // to the job user when jobs run as one.
    bool WriteJobCopy(const std::string& directory);

    MigrationRunSettings settings_;
    Configuration& configuration_;
    ConfigurationSession& session_;
    MasterLog& log_;
    bool prepared_ = false;
    bool marksNoted_ = false;
    std::optional<JobUser> jobUser_;
    JobUserAccess jobAccess_;
    SystemJobClock clock_;
    std::unique_ptr<SystemJobProcesses> processes_;
    std::unique_ptr<sys::Window> window_;
    std::unique_ptr<JobRunner> runner_;
};
