// The migration report written after a run: "Migration Report <n>.xml", a
// SpreadsheetML workbook with one row per job, the folders each job reported
// and a totals row under a frozen title row.
#pragma once

#include "master_log.h"
#include "monitor_grid.h"

#include <functional>
#include <string>
#include <vector>

// Above this many batch jobs the monitor shows its wait form while the
// report is written.
inline constexpr int kReportWaitFormJobs = 500;
inline bool ReportWaitFormShown(int jobs) { return jobs > kReportWaitFormJobs; }

struct MigrationReportSettings {
    std::string reportDirectory;  // ending in '/'
    std::string tempDirectory;    // holds the job directories
    bool skippedColumn = false;   // /XMLSKIPPED
    bool debug = false;           // /XMLDEBUG
    int instance = 0;             // /INST: its job directory is searched too
    // The batch rows of the run's jobs, in order (JobRunner::JobRows): an
    // empty row between them was no job and gets no report row. Empty:
    // rows 1 to the job count.
    std::vector<int> jobRows;
};

// The report directory: the /LD directory when set, else the work directory
// and the configuration name less its extension.
std::string ReportDirectory(const std::string& logDirectory, const std::string& workDirectory,
                            const std::string& configurationName);

// What the jobs' result files say that the run's end should tell: the items
// passed over because an earlier run had migrated them, and the batch rows
// (0 for a single migration) whose job ended without errors having found no
// folder to read.
struct RunResultNotes {
    struct PassedOver {
        int row = 0;
        int items = 0;
        std::vector<std::string> stores;  // the stores of migrated items that record them
    };
    std::vector<PassedOver> migratedBefore;
    std::vector<int> rowsWithoutFolders;
};
RunResultNotes ReadRunResultNotes(int jobs, const std::vector<int>& jobRows, const std::vector<int>& skippedRows,
                                  const std::string& tempDirectory, int instance);

// Writes the report of a run of `jobs` batch jobs (0 for a single migration)
// from the jobs' result files and the monitor grid; batch rows in
// `skippedRows` (ascending, as the runner lists them) get no row. The jobs'
// rows of the monitor grid follow one another in the order of their batch
// rows. `yield` runs after each job, so windows can repaint; `tell` shows the /XMLDEBUG message. 1 when done (also when only
// the report file could not be opened or written, which the master log
// tells, and no cut report is left), 0 when the part file could not be
// created or written. `reportPath` receives the file name.
int WriteMigrationReport(int jobs, const MonitorGrid& grid, const std::vector<int>& skippedRows,
                         const MigrationReportSettings& settings, MasterLog& log,
                         const std::function<void()>& yield,
                         const std::function<void(const std::string&)>& tell,
                         std::string* reportPath = nullptr);
