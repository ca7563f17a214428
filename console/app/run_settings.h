// The settings of a migration run taken from the console's state, the same
// for a run the main window starts and one the command line asks for.
#pragma once

#include "migration_run.h"
#include "startup.h"

MigrationRunSettings MigrationRunSettingsOf(const Console& console);

// What a run's pre-flight check and monitor changed (the /S and /D
// directories, the concurrency) goes back into the console's state.
void KeepRunSettings(ConsoleState& state, const RunSettings& run);
