/*
 * Turns a JobRunner's counts and totals into a CompletionReport and renders it as text for a
 * console without windows. It also works out how much shorter the report window is when no warning
 * is shown.
 */
#include "completion_report.h"

CompletionReport FillCompletionReport(const JobRunner& runner) {
    const RunTotals& t = runner.Totals();
    CompletionReport report;
    // A run without batch jobs counts as one job, so the summary reads "1 of 1" or "0 of 1".
    const int jobs = runner.BatchJobCount() ? runner.BatchJobCount() : 1;
    // The jobs that ended completed: one that sent its completion record
    // with errors failed, and is counted among those, not here.
    report.summary = FormatLine("%d of %d jobs migrated in %s", runner.CompletedJobs(), jobs,
                                DurationText(runner.RunSeconds()).c_str());
    report.folders = t.folders;
    // Per-kind entry counts are read from t.entries at the KIND_ index of each kind.
    report.messages = t.entries[KIND_EMAIL];
    report.attachments = t.attachments;
    report.addressBookEntries = t.entries[KIND_ADDRBOOK];
    report.calendarEntries = t.entries[KIND_CALENDAR];
    report.taskEntries = t.entries[KIND_TASK];
    report.skippedEntries = t.skipped;
    report.notMigratedEntries = t.notMigrated;
    // If 3 of 3 rows were passed over, the report says no job ran; 1 of 3 gives the count sentence
    // instead. No rows passed over leaves the text empty.
    if (const int passed = runner.SkippedRowCount(); passed > 0)
        report.passedOverRows =
            passed == jobs ? FormatLine("Every batch row (%d) is marked migrated by an earlier run: no job ran "
                                        "(/CMDL 1 runs marked rows again).", jobs)
                           : FormatLine("%d of %d batch rows were passed over: they are marked migrated by an "
                                        "earlier run.", passed, jobs);
    // Any error or warning seen during the run sets the warning.
    report.warning = runner.ErrorsSeen() || runner.WarningsSeen();
    return report;
}

std::string CompletionReportText(const CompletionReport& r) {
    std::string text = "Migration Completed Report\n" + r.summary + "\n";
    text += FormatLine("Folders: %d\nMessages: %d\nAttachments: %d\nAddress Book Entries: %d\n"
                       "Calendar Entries: %d\nTask Entries: %d\nSkipped Entries: %d\n",
                       r.folders, r.messages, r.attachments, r.addressBookEntries,
                       r.calendarEntries, r.taskEntries, r.skippedEntries);
    // When no entries were left unmigrated, that line is left out.
    if (r.notMigratedEntries)
        text += FormatLine("Entries Not Migrated: %d (left for the re-run)\n", r.notMigratedEntries);
    if (!r.passedOverRows.empty()) text += r.passedOverRows + "\n";
    if (r.warning) {
        // The three warning lines are joined into one text line with single spaces: "...problems
        // occurred.  Check the log files or Migration Report for details."
        const char* separator = "";
        for (const char* line : kCompletionWarningLines) {
            text += separator;
            text += line;
            separator = " ";
        }
        text += "\n";
    }
    return text;
}

CompletionReportPlacement PlaceCompletionReport(const CompletionReportPlacement& full, int buttonHeight,
                                                int warningLineHeight, bool warning) {
    // With the warning, the window keeps its designed size.
    if (warning) return full;
    // For example, a full placement of {300, 250} with a button height of 25 and a warning line of
    // 15 saves 40, giving {260, 210}.
    const int saved = buttonHeight + warningLineHeight;
    return {full.height - saved, full.buttonTop - saved};
}
