// The task reader: every VTODO of a task source (a file, a pattern or an
// HTTP URL) handed to OutputMsg as a task.
#pragma once

#include "calendar_run.h"

#include <string>

void ReadTasks(const std::string& sourceText, CalendarRun& run, const CalendarSwitches& switches);
