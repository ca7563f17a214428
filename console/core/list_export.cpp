/*
 * Turns a configuration's lists into export lines and writes them to a file. ExportLines picks the
 * batch grid, a pair grid, the exclude list or the convert list. Grid rows become ';'-ended
 * delimited fields through ExportRowLine, while single-column lists get each non-empty line made
 * spreadsheet-safe. WriteExport writes the lines with CRLF endings through a replacing file that
 * commits at the end.
 */
#include "list_export.h"

#include "csv_cell.h"
#include "delimited_file.h"
#include "file_replace.h"

#include <array>

namespace {

using velcore::SpreadsheetSafeCell;

void AddRow(std::vector<std::string>& lines, std::span<const std::string> cells) {
    if (std::string line = ExportRowLine(cells); !line.empty()) lines.push_back(std::move(line));
}

}  // namespace

std::string ExportRowLine(std::span<const std::string> cells) {
    size_t filled = cells.size();
    while (filled > 0 && cells[filled - 1].empty()) --filled;
    std::string line;
    for (size_t i = 0; i < filled; ++i) line += DelimitedField(cells[i]) + ';';
    return line;
}

std::vector<std::string> ExportLines(const Configuration& configuration, ExportedList list) {
    std::vector<std::string> lines;
    switch (list) {
    case ExportedList::kBatch:
        for (const BatchRow& row : configuration.batch) AddRow(lines, row.vars);
        break;
    case ExportedList::kFolderMap:
    case ExportedList::kTranslation:
        for (const PairRow& row : list == ExportedList::kFolderMap ? configuration.folderMap : configuration.translation)
            AddRow(lines, std::array<std::string, 2>{row.oldText, row.newText});
        break;
    case ExportedList::kExclude:
        for (const std::string& line : configuration.exclude)
            if (!line.empty()) lines.push_back(SpreadsheetSafeCell(line));
        break;
    case ExportedList::kConvert:
        // In manual edit the free-text lines are exported; otherwise the mail check list's paths
        // are exported, checked or not.
        if (configuration.folderTextInUse) {
            for (const std::string& line : configuration.folderText)
                if (!line.empty()) lines.push_back(SpreadsheetSafeCell(line));
        } else {
            for (const FolderItem& item : configuration.convertLists[0])
                if (!item.path.empty()) lines.push_back(SpreadsheetSafeCell(item.path));
        }
        break;
    }
    return lines;
}

std::string WriteExport(const std::string& path, const std::vector<std::string>& lines) {
    ReplacingFile file;
    if (!file.Open(path).empty()) return std::string(kExportCannotOpen);
    for (const std::string& line : lines) file.stream() << line << "\r\n";
    return file.Commit();
}

std::string ExportedMessage(size_t lines) { return std::to_string(lines) + " lines have been exported"; }
