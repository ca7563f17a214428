// Starting a run from the main window: the pre-flight check, then the single
// or the batch migration with their messages and questions. Whatever way a
// start ends, the job directories are emptied again.
#pragma once

#include "configuration.h"
#include "console_prompter.h"
#include "migration_run.h"
#include "option_table.h"

#include <functional>
#include <string_view>

inline constexpr std::string_view kNothingConfigured = "There are no migrations configured and enabled";
inline constexpr std::string_view kSingleWithVariables =
    "Error - since $vars are configured, you must perform a batch migration";
inline constexpr std::string_view kBatchWithoutVariables =
    "Error - no $vars are configured in your batch migration specification";
inline constexpr std::string_view kNoBatchUsers = "Error - no batch data has been entered";
inline constexpr std::string_view kBatchDataGap =
    "Error - you have blank batch data - please save and\nre-load your configuration file";
inline constexpr std::string_view kSingleQuestion = "This will perform a single user migration. Continue?";
inline constexpr std::string_view kAllMigratedQuestion =
    "You have already migrated all users in this batch.\nPress OK to re-migrate them, or CANCEL "
    "to stop the\nmigration.";

// The mail targets that take one job at a time.
bool IsOneJobTarget(std::string_view systemCode);

// The check before every run the main window starts. Asks about data types
// left out; sets one job at a time for an image or printer mail target, and
// the work and temporary directories from the enabled /S and /D rows. False
// when the run must not start.
bool PreflightCheck(const Configuration& configuration, const OptionTable& options,
                    ConsolePrompter& prompter, RunSettings& run);

// Shows the monitor for the run: single, and whether migrated batch rows
// run again.
using OpenMonitorFn = std::function<void(MigrationRun& run, bool single, bool migrateAll)>;

// "Start Single Migration...".
void StartSingleMigration(const OptionTable& options, ConsolePrompter& prompter, MigrationRun& run,
                          const Configuration& configuration, const OpenMonitorFn& openMonitor);
// "Start Batch Migration...".
void StartBatchMigration(const OptionTable& options, ConsolePrompter& prompter, MigrationRun& run,
                         const Configuration& configuration, const OpenMonitorFn& openMonitor);
