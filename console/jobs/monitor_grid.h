// The monitor's grid as data: one header row, then one row per started job.
// The monitor window draws it; the migration report reads its status and
// database cells.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

enum MonitorColumn : int {
    kColUserId, kColStatus, kColDatabaseUser, kColCurrentTask, kColFolders, kColFolderName,
    kColFolderProgress, kColEntries, kColEntryProgress, kColAttachments, kColRate,
    kColDuration, kColTimestamp, kMonitorColumns
};

inline constexpr std::array<std::string_view, kMonitorColumns> kMonitorTitles = {
    "User ID", "Status", "Database/User", "Current Task", "Folders", "Current Folder Name",
    "Folder Progress", "Entries", "Entry Progress", "Atts", "Rate (mb/hr)", "Duration",
    "Timestamp"};

// Row colours, red, green, blue.
struct RowColour {
    int r = 255, g = 255, b = 255;
    bool operator==(const RowColour&) const = default;
};
inline constexpr RowColour kRunningColour{176, 226, 255};
inline constexpr RowColour kCompletedColour{192, 220, 192};
inline constexpr RowColour kFailedColour{255, 192, 203};

struct MonitorRow {
    std::array<std::string, kMonitorColumns> cells;
    RowColour colour;
    bool progressCells = false;  // columns 6 and 8 draw as bars of their percentages
    int folderPercent = 0, entryPercent = 0;
};

struct MonitorGrid {
    std::vector<MonitorRow> rows;  // rows[0] is the header

    // The header and one empty row.
    void Reset() {
        rows.assign(2, MonitorRow{});
        for (int c = 0; c < kMonitorColumns; ++c) rows[0].cells[c] = kMonitorTitles[c];
    }
    int LastRow() const { return static_cast<int>(rows.size()) - 1; }
};
