/*
 * Builds the SpreadsheetML migration report in two passes. The job rows, each job's folder rows
 * and the totals row go first to the part file xmlpart1.tmp, because the workbook header needs the
 * totals row's index, known only once every row is counted. The header and the copied part lines
 * then make the report. Each batch row's counts come from the first job directory holding its
 * job<row>.dat, and its status and source from the monitor grid. ReadRunResultNotes walks the same
 * rows and result files for the end-of-run warnings.
 */
#include "migration_report.h"

#include "job_directories.h"
#include "job_result_reader.h"
#include "report_text.h"
#include "spreadsheet_workbook.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

// FirstFreeReportPath tries names numbered 1 to this; when all of them exist, the last name tried
// is returned.
constexpr int kMaxReports = 1000;

// Column titles and widths in sheet order; the last, Skipped Entries, is written only with the
// skipped column, so the header takes the first 15 or all 16.
constexpr std::array<SheetColumn, 16> kReportColumns = {{
    {"User ID", 65}, {"Status", 65}, {"From Database/User", 150}, {"To Database/User", 150},
    {"Time Started", 106}, {"Time Ended", 102}, {"Minutes", 69}, {"Folder Count", 66},
    {"Email Count", 65}, {"Address Count", 73}, {"Calendar Count", 73}, {"Task Count", 60},
    {"Attachment Count", 91}, {"Data Rate (mb/hr)", 85}, {"Data Amt (kb)", 85},
    {"Skipped Entries", 85},
}};

// Sums of the job rows' counts for the totals row; minutes, rates and amounts are not totalled.
struct ReportTotals {
    long long folders = 0, mail = 0, addressBook = 0, calendar = 0, tasks = 0, attachments = 0,
              skipped = 0;
};

// A rate or amount text with at most two characters after its first point;
// a text that is no number reads 0, so the cell stays a number.
std::string DecimalText(std::string text) {
    // For example, "3.14159" becomes "3.14", while a text with two or fewer digits after its point
    // stays as it is.
    if (const size_t point = text.find('.'); point != std::string::npos && text.size() > point + 3)
        text.resize(point + 3);
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // end lands on the terminator only when strtod read the whole text: "1.5" is kept, while "1.5
    // kb" and the empty text give "0".
    return !text.empty() && end && *end == 0 ? text : std::string("0");
}

// The rows of the sheet, each counted where it is written, so the totals
// row's index and ss:ExpandedRowCount always match what the file holds.
class RowWriter {
public:
    explicit RowWriter(std::ostream& out) : out_(out) {}
    void Row(std::string_view attributes, const std::string& cells) {
        out_ << "   <Row" << attributes << ">" << cells << "</Row>\n";
        ++rows_;
    }
    // The title row is row 1; the totals row stands one empty row below the
    // last row written.
    int TotalsRow() const { return rows_ + 2; }

private:
    std::ostream& out_;
    // Starts at 1 for the title row: after two job rows it is 3, and TotalsRow gives 5, leaving
    // row 4 empty.
    int rows_ = 1;
};

std::string JobStatus(std::string status, int flags) {
    // A failed job stays "Failed" whatever else it reported.
    if (status == "Failed") return status;
    if (flags & 2) status = "Warnings";
    // Set after Warnings so it wins: flags 3 gives "Errors", flags 2 gives "Warnings".
    if (flags & 1) status = "Errors";
    return status;
}

std::string GridCell(const MonitorGrid& grid, int row, int column) {
    // A row past the grid's end reads as an empty cell.
    return row < static_cast<int>(grid.rows.size()) ? grid.rows[row].cells[column] : std::string();
}

// The job's result file: the first job directory holding one for its row.
bool FindJobResult(const std::string& tempDirectory, int instance, int row, JobResult& result) {
    for (int d : JobDirectoryNumbers(instance))
        if (ReadJobResult(JobDirectory(tempDirectory, d) + "job" + std::to_string(row) + ".dat", result))
            return true;
    return false;
}

void WriteJobRows(RowWriter& rows, int batchRow, const JobResult& r, const std::string& status,
                  bool skippedColumn) {
    // Rounds to whole minutes, with more than 30 leftover seconds rounding up: 90 seconds gives 1
    // minute, 91 gives 2.
    const int minutes = r.runSeconds / 60 + (r.runSeconds % 60 > 30 ? 1 : 0);
    std::string cells = NumberCell(batchRow) + StringCell(JobStatus(status, r.flags)) +
                        StringCell(r.from) + StringCell(r.to) + StringCell(r.started) +
                        StringCell(r.ended) + StringCell(std::to_string(minutes)) +
                        NumberCell(r.folderCount) + NumberCell(r.mail) +
                        NumberCell(r.addressBook) + NumberCell(r.calendar) + NumberCell(r.tasks) +
                        NumberCell(r.attachments) + SheetCell("Number", DecimalText(r.rate)) +
                        SheetCell("Number", DecimalText(r.amount));
    if (skippedColumn) cells += NumberCell(r.skipped);
    rows.Row("", cells);
    // A job with a folder section gets, below its row, an empty row, a header row, another empty
    // row, one row per folder and a closing empty row, each counted by the writer.
    if (!r.folderSection) return;
    rows.Row(" ss:AutoFitHeight=\"0\"", "");
    rows.Row(" ss:AutoFitHeight=\"0\"", StringCell("Folder Name", 2) + StringCell("Migrated Count") +
                                           StringCell("Date Skipped") + StringCell("Duplicate Skipped"));
    rows.Row(" ss:AutoFitHeight=\"0\"", "");
    for (const JobResultFolderRow& f : r.folders)
        rows.Row(" ss:AutoFitHeight=\"0\"", StringCell(ShownFolderName(f.name), 2) +
                                               NumberCell(f.migrated) + NumberCell(f.skippedByDate) +
                                               NumberCell(f.skippedAsDuplicates));
    rows.Row(" ss:AutoFitHeight=\"0\"", "");
}

void WriteTotalsAndClose(std::ostream& out, int index, const ReportTotals& t, bool skippedColumn) {
    std::string cells = StringCell("Totals:") + NumberCell(t.folders, 8) + NumberCell(t.mail) +
                        NumberCell(t.addressBook) + NumberCell(t.calendar) + NumberCell(t.tasks) +
                        NumberCell(t.attachments) + StringCell(" ");
    if (skippedColumn) cells += NumberCell(t.skipped, 16);
    // The explicit ss:Index puts the totals below the empty row the writer left.
    out << "   <Row ss:Index=\"" << index << "\">" << cells << "</Row>\n";
    WriteWorkbookClosing(out);
}

// The batch rows the report walks: the run's job rows when given, else rows
// 1 to jobs; row 0 alone for a single migration.
std::vector<int> ReportedRows(int jobs, const std::vector<int>& jobRows) {
    if (jobs == 0) return {0};
    if (!jobRows.empty()) return jobRows;
    // For example, jobs 3 with no job rows gives rows 1, 2 and 3.
    std::vector<int> rows(static_cast<size_t>(jobs));
    for (int p = 0; p < jobs; ++p) rows[static_cast<size_t>(p)] = p + 1;
    return rows;
}

// The runner lists the rows it passed over in the order it met them, so the
// list is sorted: a report of many rows makes no quadratic scan.
bool PassedAsMigrated(const std::vector<int>& skippedRows, int row) {
    return std::binary_search(skippedRows.begin(), skippedRows.end(), row);
}

std::string FirstFreeReportPath(const std::string& directory) {
    std::string path;
    for (int n = 1; n <= kMaxReports; ++n) {
        path = directory + "Migration Report " + std::to_string(n) + ".xml";
        if (access(path.c_str(), F_OK) != 0) break;
    }
    return path;
}

// The console keeps the result files after a run with /XMLDEBUG (they are
// removed only when the next run starts), so the notice can say where.
std::string XmlDebugNotice(const std::string& tempDirectory, int instance) {
    std::string directories = JobDirectory(tempDirectory, 1) + " to " + JobDirectory(tempDirectory, kJobDirectories);
    if (instance > kJobDirectories) directories += " and " + JobDirectory(tempDirectory, instance);
    return "The job result files of this run (job<n>.dat, n the batch row, 0 for a single migration) stay in the "
           "job directories " + directories + " until the next run starts: save them from there.";
}

}  // namespace

std::string ReportDirectory(const std::string& logDirectory, const std::string& workDirectory,
                            const std::string& configurationName) {
    if (!logDirectory.empty()) return logDirectory;
    // With no log directory, the last four characters are dropped as the extension: "run.abc"
    // gives the work directory plus "run/", and a name shorter than four gives the work directory
    // plus "/".
    const size_t keep = configurationName.size() >= 4 ? configurationName.size() - 4 : 0;
    return workDirectory + configurationName.substr(0, keep) + "/";
}

RunResultNotes ReadRunResultNotes(int jobs, const std::vector<int>& jobRows, const std::vector<int>& skippedRows,
                                  const std::string& tempDirectory, int instance) {
    RunResultNotes notes;
    for (const int row : ReportedRows(jobs, jobRows)) {
        // Unlike the report, this also checks row 0 against the passed-over rows.
        if (PassedAsMigrated(skippedRows, row)) continue;
        JobResult result;
        // A row without a result file gives no notes.
        if (!FindJobResult(tempDirectory, instance, row, result)) continue;
        RunResultNotes::PassedOver passed{row, 0, result.itemStores};
        // The items skipped as duplicates, summed over all folders, are the ones counted as
        // migrated before.
        for (const JobResultFolderRow& folder : result.folders) passed.items += folder.skippedAsDuplicates;
        if (passed.items > 0) notes.migratedBefore.push_back(passed);
        // A job that flagged errors (bit 1) is not listed here, however few folders it found.
        if (result.folderCount == 0 && !(result.flags & 1)) notes.rowsWithoutFolders.push_back(row);
    }
    return notes;
}

int WriteMigrationReport(int jobs, const MonitorGrid& grid, const std::vector<int>& skippedRows,
                         const MigrationReportSettings& settings, MasterLog& log,
                         const std::function<void()>& yield,
                         const std::function<void(const std::string&)>& tell,
                         std::string* reportPath) {
    const int columns = settings.skippedColumn ? 16 : 15;
    const std::string path = FirstFreeReportPath(settings.reportDirectory);
    // The name is picked and handed out before anything is written, so the caller gets it even
    // when writing fails.
    if (reportPath) *reportPath = path;
    if (settings.debug) {
        LogMasterLine(log, "XML debug: NumJobs=%d", jobs);
        if (!skippedRows.empty()) LogMasterLine(log, "XML debug: Ignored Jobs:");
        for (int row : skippedRows) LogMasterLine(log, "XML debug:     %d", row);
        const std::string notice = XmlDebugNotice(settings.tempDirectory, settings.instance);
        LogMasterLine(log, "XML debug: %s", notice.c_str());
        tell(notice);
    }

    const std::string partPath = settings.reportDirectory + "xmlpart1.tmp";
    std::ofstream part(partPath, std::ios::binary | std::ios::trunc);
    if (!part) return 0;
    RowWriter rows(part);
    ReportTotals totals;
    int gridRow = 0;
    for (const int batchRow : ReportedRows(jobs, settings.jobRows)) {
        // Row 0, the single migration, is never passed over.
        if (batchRow && PassedAsMigrated(skippedRows, batchRow)) continue;
        // Grid rows follow the reported jobs one by one from grid row 1, so a passed-over batch
        // row takes no grid row.
        ++gridRow;
        JobResult result;
        // Set before the result file is read, so a job without one still gets a row with the
        // grid's source and status.
        result.from = GridCell(grid, gridRow, kColDatabaseUser);
        FindJobResult(settings.tempDirectory, settings.instance, batchRow, result);
        // The single migration's row 0 is shown as row 1.
        WriteJobRows(rows, batchRow ? batchRow : 1, result, GridCell(grid, gridRow, kColStatus),
                     settings.skippedColumn);
        totals.folders += result.folderCount;
        totals.mail += result.mail;
        totals.addressBook += result.addressBook;
        totals.calendar += result.calendar;
        totals.tasks += result.tasks;
        totals.attachments += result.attachments;
        totals.skipped += result.skipped;
        yield();
    }
    // Taken after the last job row; the same index is passed to the header as well as to the
    // totals row.
    const int totalsRow = rows.TotalsRow();
    WriteTotalsAndClose(part, totalsRow, totals, settings.skippedColumn);
    part.close();
    // close flushes the stream, so a failed write shows here; the part file is then removed and 0
    // returned.
    if (!part) {
        LogMasterLine(log, "VL Error: Unable to write %s", partPath.c_str());
        std::remove(partPath.c_str());
        return 0;
    }

    std::ofstream report(path, std::ios::binary | std::ios::trunc);
    if (!report) {
        LogMasterLine(log, "VL Error: Unable to open %s", path.c_str());
        // Failures of the report file itself still return 1, and the master log tells them.
        return 1;
    }
    WriteWorkbookHeader(report, std::span(kReportColumns).first(static_cast<size_t>(columns)), totalsRow);
    std::ifstream rowsIn(partPath, std::ios::binary);
    std::string line;
    while (std::getline(rowsIn, line)) report << line << '\n';
    // The copy counts only when getline stopped at the end of the part file, not on a read error.
    const bool copied = rowsIn.eof() && !rowsIn.bad();
    report.close();
    rowsIn.close();
    // The part file is removed whether or not the copy succeeded.
    std::remove(partPath.c_str());
    if (!report || !copied) {
        // A cut report would read as a run with fewer jobs: none is better.
        LogMasterLine(log, "VL Error: Unable to write %s", path.c_str());
        std::remove(path.c_str());
    }
    return 1;
}
