// The batch data grid of the lists window without widgets: its rows, their
// Migrated marks, its pop-up menu and the job log of a row. Grid row r is
// batch row r (row 0 holds the titles); only a row with a $Var1 is a job, so
// only such a row takes a mark from the user. Every operation is one pass
// over the rows.
#pragma once

#include "configuration.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view kJobLogMissing = "Log file is deleted or not yet created";

// The caption of the menu's "View Log File" item for the current row.
std::string ViewLogCaption(size_t row);

// Where the job of batch row `row` writes its log: logDirectory is the
// directory of the configuration's reports and logs (ReportDirectory: the
// /LD directory when set, else the work directory's folder named after the
// configuration); the log is an HTML page unless /LTEXT made it text.
std::string JobLogPath(const std::string& logDirectory, size_t row, bool htmlJobLogs);

class BatchGridModel {
public:
    BatchGridModel(Configuration& configuration, std::function<void()> setModified);

    const std::vector<BatchRow>& rows() const { return configuration_.batch; }
    // The current line: the row of the last selected or right-clicked cell.
    size_t currentRow() const { return currentRow_; }
    size_t currentColumn() const { return currentColumn_; }

    // A row with a $Var1: a job, whose mark the user may change.
    bool IsJob(size_t row) const;

    // Selecting a cell: the row becomes the current line; selecting a cell
    // of the last row adds an empty, unmarked row.
    void SelectCell(size_t row, size_t column);
    // A right click on a cell: its row becomes the current row. True when
    // the menu opens (only on a job's row).
    bool OpenMenuAt(size_t row);
    // Text typed into a value cell (columns 1 to 8). A changed $Var1 clears
    // the row's Migrated mark.
    void SetCell(size_t row, size_t column, std::string text);
    // "Change Migrated State": the current row's mark flips when the row is
    // a job.
    void ToggleCurrentMark();
    // The Space key: as ToggleCurrentMark while the current cell is in the
    // Migrated column.
    void SpacePressed();
    // "Set All Rows to Migrated": every job's row; other rows stay unmarked.
    void MarkAllMigrated();
    // "Set All Rows To Not Migrated".
    void ClearAllMarks();
    // "Clear Data": asks first; on yes the grid gets its starting rows, all
    // empty and unmarked, and the current line goes back to 1.
    void ClearData(const std::function<bool(std::string_view)>& ask);
    // A configuration was read or created: the grid gets its starting rows.
    void ConfigurationRead();

private:
    Configuration& configuration_;
    std::function<void()> setModified_;
    size_t currentRow_ = 1;
    size_t currentColumn_ = 0;
};
