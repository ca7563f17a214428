/*
 * Shows a self-ended run's messages and its completion report, and, when it is on, the migration
 * report between the view's starting and done calls.
 */
#include "run_end.h"

#include "migration_report.h"

void FinishRun(const JobRunner& runner, bool migrationReport, const MigrationReportWriter& write,
               RunEndView& view) {
    // A run not yet ended, or one stopped, shows nothing.
    if (!runner.Ended() || runner.Stopped()) return;
    for (const std::string& message : runner.EndMessages()) view.Warn(message);
    if (runner.ShowCompletionReport()) view.ShowCompletionReport(FillCompletionReport(runner));
    if (!migrationReport) return;
    const bool waitForm = ReportWaitFormShown(runner.BatchJobCount());
    view.ReportStarting(waitForm);
    write([&view] { view.BetweenJobs(); }, [&view](const std::string& notice) { view.Warn(notice); });
    view.ReportDone(waitForm);
}
