// The completion report shown at the end of a run: its summary line and
// figures, from the run's totals.
#pragma once

#include "job_runner.h"

#include <string>

struct CompletionReport {
    std::string summary;  // "%d of %d jobs migrated in %02d:%02d:%02d"
    int folders = 0, messages = 0, attachments = 0;
    int addressBookEntries = 0, calendarEntries = 0, taskEntries = 0, skippedEntries = 0;
    bool warning = false;  // errors or warnings were reported
};

CompletionReport FillCompletionReport(const JobRunner& runner);

// The report as lines of text, for a console without windows.
std::string CompletionReportText(const CompletionReport& report);
