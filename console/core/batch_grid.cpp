/*
 * Implements the batch grid model over the configuration's batch rows, grid row r being rows[r -
 * 1]; row 0 and rows past the end are never a job and never changed. Calls that change cell text
 * or marks call setModified_ afterwards, while SelectCell, OpenMenuAt and ConfigurationRead only
 * move the current cell or reshape the rows and do not call it.
 */
#include "batch_grid.h"

#include "dir_paths.h"
#include "folder_lists.h"
#include "grid_rows.h"

namespace {

// Only the variable cells count: a row with a mark but no text is still empty when FitGrid fits
// the rows after a read.
bool BatchRowEmpty(const BatchRow& row) {
    for (const std::string& cell : row.vars)
        if (!cell.empty()) return false;
    return true;
}

}  // namespace

std::string ViewLogCaption(size_t row) {
    return "View log for record " + std::to_string(row);
}

std::string JobLogPath(const std::string& logDirectory, size_t row, bool htmlJobLogs) {
    return sys::WithTrailingSlash(logDirectory) + "vllog-" + std::to_string(row) +
           (htmlJobLogs ? ".html" : ".txt");
}

BatchGridModel::BatchGridModel(Configuration& configuration, std::function<void()> setModified)
    : configuration_(configuration), setModified_(std::move(setModified)) {}

bool BatchGridModel::IsJob(size_t row) const {
    const std::vector<BatchRow>& rows = configuration_.batch;
    return row >= 1 && row <= rows.size() && !rows[row - 1].vars[0].empty();
}

void BatchGridModel::SelectCell(size_t row, size_t column) {
    // When SelectGridRow returns 0 the current cell stays where it was.
    if (SelectGridRow(configuration_.batch, row) == 0) return;
    currentRow_ = row;
    currentColumn_ = column;
}

bool BatchGridModel::OpenMenuAt(size_t row) {
    currentRow_ = row;
    return IsJob(row);
}

void BatchGridModel::SetCell(size_t row, size_t column, std::string text) {
    std::vector<BatchRow>& rows = configuration_.batch;
    // Columns 1 to kBatchVariables map to vars[column - 1]; column 1 is vars[0], the $Var1.
    if (row == 0 || row > rows.size() || column == 0 || column > kBatchVariables) return;
    BatchRow& changed = rows[row - 1];
    // Another $Var1 is another user, whom no run has migrated yet.
    if (column == 1 && changed.vars[0] != text) changed.migrated = false;
    changed.vars[column - 1] = std::move(text);
    setModified_();
}

void BatchGridModel::ToggleCurrentMark() {
    if (!IsJob(currentRow_)) return;
    BatchRow& row = configuration_.batch[currentRow_ - 1];
    row.migrated = !row.migrated;
    setModified_();
}

void BatchGridModel::SpacePressed() {
    // Column 0 is the Migrated column.
    if (currentColumn_ == 0) ToggleCurrentMark();
}

void BatchGridModel::MarkAllMigrated() {
    for (BatchRow& row : configuration_.batch)
        if (!row.vars[0].empty()) row.migrated = true;
    setModified_();
}

void BatchGridModel::ClearAllMarks() {
    for (BatchRow& row : configuration_.batch) row.migrated = false;
    setModified_();
}

void BatchGridModel::ClearData(const std::function<bool(std::string_view)>& ask) {
    // A declined question leaves rows, current cell and the modified state untouched.
    if (!ask(kClearDataQuestion)) return;
    ResetGrid(configuration_.batch);
    currentRow_ = 1;
    currentColumn_ = 0;
    setModified_();
}

void BatchGridModel::ConfigurationRead() {
    FitGrid(configuration_.batch, BatchRowEmpty);
    currentRow_ = 1;
    currentColumn_ = 0;
}
