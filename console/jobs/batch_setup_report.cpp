/*
 * Writes the batch setup report in two passes. Rows go to a ".part" file as they arrive and are
 * counted. Finish writes the header with that count, copies the rows in, adds the closing and
 * commits through ReplacingFile, so the report at path is replaced only when complete.
 */
#include "batch_setup_report.h"

#include "file_replace.h"
#include "spreadsheet_workbook.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<SheetColumn, 3> kSetupColumns = {{{"Status", 65}, {"Database", 150}, {"User", 150}}};

}  // namespace

BatchSetupReport::~BatchSetupReport() {
    if (!partPath_.empty()) std::remove(partPath_.c_str());
}

bool BatchSetupReport::Open(const std::string& path) {
    path_ = path;
    partPath_ = path + ".part";
    // trunc empties a part file that an earlier run left behind.
    part_.open(partPath_, std::ios::binary | std::ios::trunc);
    return part_.is_open();
}

void BatchSetupReport::WriteRow(const std::string& cells) {
    part_ << "   <Row>" << cells << "</Row>\n";
    // Every row is counted here, so the header's count matches what was written.
    ++rows_;
}

// Each section adds three rows to the count: a blank row, the title and another blank row.
void BatchSetupReport::Section(std::string_view title) {
    WriteRow(StringCell(""));
    WriteRow(StringCell(title));
    WriteRow(StringCell(""));
}

void BatchSetupReport::Row(bool passed, const std::string& database, const std::string& userId) {
    WriteRow(StringCell(passed ? "Passed" : "Failed") + StringCell(database) + StringCell(userId));
}

std::string BatchSetupReport::Finish() {
    part_.close();
    // A failed write is reported before the report file is opened, so an existing report stays as
    // it was.
    if (part_.fail()) return "the rows could not be written to " + partPath_;
    ReplacingFile report;
    if (std::string problem = report.Open(path_); !problem.empty()) return problem;
    std::ostream& out = report.stream();
    WriteWorkbookHeader(out, kSetupColumns, rows_ + 1);  // the title row is the first
    // With no rows logged, the header is followed straight by the closing.
    if (rows_ > 0) {
        std::ifstream rows(partPath_, std::ios::binary);
        out << rows.rdbuf();
        if (!rows || !out) return "the rows could not be read back from " + partPath_;
    }
    WriteWorkbookClosing(out);
    std::string problem = report.Commit();
    // The part file goes whatever Commit returned, and the cleared path keeps the destructor from
    // removing it again.
    std::remove(partPath_.c_str());
    partPath_.clear();
    return problem;
}
