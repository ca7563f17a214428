// The end of a run that ended by itself, the same whichever console shows
// it: the end messages, the completion report, then the migration report,
// under the wait form when the batch was long.
#pragma once

#include "completion_report.h"
#include "job_runner.h"

#include <functional>
#include <string>

// What the end of a run shows: windows in the windowed console, text on the
// command line.
class RunEndView {
public:
    virtual ~RunEndView() = default;
    // An end message (the stop time was reached, a single job failed), or
    // the migration report's notice (/XMLDEBUG).
    virtual void Warn(const std::string& message) = 0;
    // Returns once the user has seen the report.
    virtual void ShowCompletionReport(const CompletionReport& report) = 0;
    // Around the writing of the migration report: the busy cursor, and the
    // wait form when `waitForm`.
    virtual void ReportStarting(bool waitForm) = 0;
    virtual void ReportDone(bool waitForm) = 0;
    // After each job's rows of the migration report: windows repaint here.
    virtual void BetweenJobs() = 0;
};

// Writes the migration report; the first argument runs between jobs, the
// second shows the report's notice.
using MigrationReportWriter = std::function<void(const std::function<void()>& betweenJobs,
                                                 const std::function<void(const std::string&)>& problem)>;

// Shows the end of the run the runner has ended. The migration report is
// written when `migrationReport` is on; a stopped run shows and writes
// nothing.
void FinishRun(const JobRunner& runner, bool migrationReport, const MigrationReportWriter& write,
               RunEndView& view);
