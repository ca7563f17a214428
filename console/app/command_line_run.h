// A migration run from the command line (/CMDL): the job directories, the
// monitor without a window, the end of the run; returns the exit code.
#pragma once

#include "startup.h"

int RunFromCommandLine(Console& console, const VelcoreApi& velcore);
