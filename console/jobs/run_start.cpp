/*
 * Runs the main window's start sequence. PreflightCheck finds the configured data types and sets
 * the concurrency and directories; then the job directories are prepared, and the single or batch
 * checks and questions decide whether openMonitor runs. The job directories are emptied once
 * openMonitor returns or a start is refused after they exist; a failed pre-flight returns before
 * any are made.
 */
#include "run_start.h"

#include "batch_variables.h"
#include "master_log.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, kDataTypeCount> kDataTypeNames = {
    "E-Mail", "Address Book", "Calendar", "Task"};

std::string WithSlash(std::string directory) {
    // An empty directory stays empty rather than becoming "/".
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

// A run that ends before its monitor opened: the job directories are emptied.
void EndStart(MigrationRun& run) { run.CleanJobDirectories(); }

// Prepares the job directories; false, after telling why, when they could
// not be made.
bool Prepare(ConsolePrompter& prompter, MigrationRun& run) {
    const std::string problem = run.PrepareJobDirectories();
    if (problem.empty()) return true;
    prompter.Warn(problem);
    // Emptied here too, since preparation can fail after creating the directories.
    EndStart(run);
    return false;
}

}  // namespace

bool IsOneJobTarget(std::string_view systemCode) {
    return systemCode == "JPEG" || systemCode == "TIFF" || systemCode == "GPDF" || systemCode == "PRINTER";
}

bool PreflightCheck(const Configuration& configuration, const OptionTable& options,
                    ConsolePrompter& prompter, RunSettings& run) {
    std::string missing;
    for (size_t type = 0; type < kDataTypeCount; ++type) {
        // A type counts only when it is enabled and both its pages, 2*type and 2*type+1, hold a
        // selected code.
        const bool configured = configuration.enable[type] &&
                                configuration.pages[2 * type].code != kUnselectedCode &&
                                configuration.pages[2 * type + 1].code != kUnselectedCode;
        if (configured) continue;
        if (!missing.empty()) missing += ", ";
        missing += kDataTypeNames[type];
    }
    // The text equals the full list only when every one of the four types is missing.
    if (missing == "E-Mail, Address Book, Calendar, Task") {
        prompter.Warn(std::string(kNothingConfigured));
        return false;
    }
    // Image and printer targets take one job at a time; any other target
    // gives the full range back.
    if (IsOneJobTarget(configuration.pages[1].code)) {
        // Both limits drop to one; otherwise only the maximum is restored and the chosen
        // concurrency is left as it was.
        run.maxConcurrency = run.concurrency = 1;
    } else {
        run.maxConcurrency = kJobSlots;
    }
    // Asked after the concurrency is set, so declining still leaves those settings changed.
    if (!missing.empty() &&
        !prompter.Confirm(FormatLine("The following conversions have not been configured or "
                                     "enabled:\n\n%s\n\nContinue with migration?",
                                     missing.c_str())))
        return false;
    for (const OptionRow* row : options.EnabledRows()) {
        // Later enabled rows override earlier ones; each parmval gets a trailing slash.
        if (row->switch_ == "/S") run.workDirectory = WithSlash(row->parmval);
        if (row->switch_ == "/D") run.tempDirectory = WithSlash(row->parmval);
    }
    return true;
}

void StartSingleMigration(const OptionTable& options, ConsolePrompter& prompter, MigrationRun& run,
                          const Configuration& configuration, const OpenMonitorFn& openMonitor) {
    if (!PreflightCheck(configuration, options, prompter, run.Settings().run)) return;
    if (!Prepare(prompter, run)) return;
    if (run.VariablesNoted()) {
        prompter.Warn(std::string(kSingleWithVariables));
    } else if (prompter.Confirm(std::string(kSingleQuestion))) {
        openMonitor(run, true, false);
    }
    // Runs after openMonitor returns, and also after a refusal or a declined question.
    EndStart(run);
}

void StartBatchMigration(const OptionTable& options, ConsolePrompter& prompter, MigrationRun& run,
                         const Configuration& configuration, const OpenMonitorFn& openMonitor) {
    if (!PreflightCheck(configuration, options, prompter, run.Settings().run)) return;
    if (!Prepare(prompter, run)) return;

    int users = 0, migrated = 0;
    bool gap = false, emptySeen = false;
    for (const BatchRow& row : configuration.batch) {
        // A row with an empty first variable is blank, and a filled row after any blank marks a
        // gap. Rows "a", "", "b" give 2 users and a gap; trailing blanks do not count as a gap.
        if (row.vars[0].empty()) {
            emptySeen = true;
            continue;
        }
        ++users;
        if (row.migrated) ++migrated;
        if (emptySeen) gap = true;
    }
    std::string_view refused;
    // Checked in this order, so a batch without $VAR reports that error even when it has no users.
    if (!run.VariablesNoted())
        refused = kBatchWithoutVariables;
    else if (users == 0)
        refused = kNoBatchUsers;
    else if (gap)
        refused = kBatchDataGap;
    if (!refused.empty()) {
        prompter.Warn(std::string(refused));
        EndStart(run);
        return;
    }

    // A row with values but no $VAR1 is no job: named before the question
    // that counts the users without it.
    std::string noJobRows;
    for (int row : RowsWithoutVar1(configuration.batch))
        noJobRows += (noJobRows.empty() ? "" : "\n") + RowWithoutVar1Text(row);
    if (!noJobRows.empty()) prompter.Warn(noJobRows);

    bool migrateAll = false, go = true;
    // users is at least 1 here, so this means every row was migrated; OK both starts the run and
    // re-migrates all.
    if (migrated == users) {
        go = migrateAll = prompter.ConfirmOk(std::string(kAllMigratedQuestion));
    } else if (migrated > 0) {
        switch (prompter.AskYesNoCancel(FormatLine(
            "In this batch, you have already migrated %d of %d\nusers. Press YES to migrate only the "
            "remaining %d,\nNO to migrate all, or CANCEL to stop the migration.",
            migrated, users, users - migrated))) {
        // With 3 of 5 migrated, YES runs the 2 left, NO runs all 5, and any other answer stops.
        case ConfigurationPrompter::Answer::kYes: break;
        case ConfigurationPrompter::Answer::kNo: migrateAll = true; break;
        default: go = false; break;
        }
    } else {
        // "user" for one, "users" otherwise.
        go = prompter.Confirm(FormatLine("This will perform a batch migration of %d user%s.  Continue?",
                                         users, users == 1 ? "" : "s"));
    }
    if (go) openMonitor(run, false, migrateAll);
    EndStart(run);
}
