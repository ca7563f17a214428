// The completion report shown at the end of a run: its summary line and
// figures, from the run's totals, and where its OK button sits with and
// without the warning.
#pragma once

#include "job_runner.h"

#include <array>
#include <string>

struct CompletionReport {
    std::string summary;  // "%d of %d jobs migrated in %02d:%02d:%02d", jobs that ended completed
    int folders = 0, messages = 0, attachments = 0;
    int addressBookEntries = 0, calendarEntries = 0, taskEntries = 0, skippedEntries = 0;
    int notMigratedEntries = 0;  // left for a re-run
    // The batch rows passed over as marked migrated, said in words; empty
    // when none was.
    std::string passedOverRows;
    bool warning = false;  // errors or warnings were reported
};

// The warning under the figures, as the window shows it: three lines.
inline constexpr std::array<const char*, 3> kCompletionWarningLines = {
    "WARNING: one or more problems", "occurred.  Check the log files or", "Migration Report for details."};

CompletionReport FillCompletionReport(const JobRunner& runner);

// The report as lines of text, for a console without windows. Entries not
// migrated, and batch rows passed over, get a line of their own when there
// are any.
std::string CompletionReportText(const CompletionReport& report);

// The window's height and its OK button's top.
struct CompletionReportPlacement {
    int height = 0;
    int buttonTop = 0;
};

// `full` is the window as designed, with the warning. Without the warning
// the window is shorter, and the button higher, by the button's height and
// one warning line's.
CompletionReportPlacement PlaceCompletionReport(const CompletionReportPlacement& full, int buttonHeight,
                                                int warningLineHeight, bool warning);
