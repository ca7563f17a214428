// The lists window without widgets: the actions of its folder convert lists,
// exclude list, folder map and translation table on the configuration model.
// Every action that changes the model tells the configuration's modified
// flag; an action without a selected item, or on a full folder map, does
// nothing and reports nothing.
#pragma once

#include "configuration.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The pages of the lists window, in their order.
enum class ListsPage {
    kMailFolders, kContactFolders, kCalendarFolders, kTaskFolders,
    kExcludeList, kFolderMap, kTranslation, kBatchData
};

// The help topic of a page of the lists window; 10 when no page matches.
int ListsPageHelpTopic(int page);

// The texts the window's grids and actions show.
inline constexpr std::string_view kClearDataQuestion = "Are you sure you want to clear this data?";
inline constexpr std::string_view kCurrentLineLabel = "Current Line:";

// A list item's text holds at most this many bytes.
inline constexpr size_t kItemTextMax = 511;

// The text cut to kItemTextMax bytes, never inside a UTF-8 character.
std::string CutItemText(std::string_view text);

// The item counts the source reported with the folders it listed (/D186).
// A count is only shown beside the folder's path: the path alone is what
// the configuration, the exclude list, the folder map and exports receive.
class FolderCounts {
public:
    void Set(size_t type, const std::string& path, long long count);
    void Forget(size_t type);
    void ForgetAll();
    // The item's shown text: its path, with " (<count>)" after it when the
    // counts are shown and the source reported one.
    std::string Shown(size_t type, const FolderItem& item, bool showCounts) const;

private:
    std::array<std::map<std::string, long long>, kDataTypeCount> counts_;
};

class FolderListsModel {
public:
    FolderListsModel(Configuration& configuration, std::function<void()> setModified);

    // The convert list of a data type (0 mail ... 3 tasks).
    const std::vector<FolderItem>& List(size_t type) const;
    FolderCounts& counts() { return counts_; }
    const FolderCounts& counts() const { return counts_; }

    // A click on an item's check box.
    void ToggleChecked(size_t type, size_t index);
    // "Select All" and "Un-Select All".
    void CheckAll(size_t type, bool checked);
    // "Clear" of a list's menu: empties the list at once (the mail page's
    // free-text list too).
    void ClearList(size_t type);
    // "Clear Data" of pages 0 to 6: asks `ask` first and empties the page's
    // list or grid on yes. The batch page has its own model.
    void ClearData(ListsPage page, const std::function<bool(std::string_view)>& ask);

    // "Add To Folder Exclude List": the first selected item, unchecked, as
    // the exclude list's new last line.
    void AddToExcludeList(size_t type, std::optional<size_t> selected);
    // "Add All To Folder Exclude List": the exclude list becomes every mail
    // folder, each unchecked.
    void AddAllToExcludeList();
    // "Add To Folder Map": the first selected item's path into the first
    // column of the first map row whose first column is empty; nothing when
    // every row's is filled.
    void AddToFolderMap(size_t type, std::optional<size_t> selected);

    // "Load from Source": the list is emptied before the source is asked,
    // receives each folder of its class unchecked (with the count the
    // source reported, when counts are kept) and at the end is put in its
    // order, every item checked unless `leaveUnchecked`, and the
    // configuration marked modified.
    void BeginSourceLoad(size_t type);
    void AddSourceFolder(size_t type, std::string path, std::optional<long long> count);
    void EndSourceLoad(size_t type, bool leaveUnchecked);

    // "Manual Edit" on: the free-text list gets every mail folder's path and
    // takes the check list's place. Off: the check list gets every line
    // (empty ones too) as a checked item, in sorted order.
    void SetManualEdit(bool on);
    bool manualEdit() const { return configuration_.folderTextInUse; }

    // The free-text lists typed by the user (manual edit, exclude list), one
    // line each.
    void SetFolderText(std::vector<std::string> lines);
    void SetExcludeText(std::vector<std::string> lines);
    // A key typed into a folder map or translation table cell.
    void SetPairCell(ListsPage grid, size_t row, int column, std::string text);

    // Selecting a cell of the folder map or the translation table: the
    // current line it shows (the grid grows at its last row).
    size_t SelectGridCell(ListsPage grid, size_t row);
    // A configuration was read or created: the mail list is put in its
    // order, the grids get their starting rows and the counts of the former
    // lists are dropped.
    void ConfigurationRead();

private:
    std::vector<FolderItem>& MutableList(size_t type);
    std::vector<PairRow>& Grid(ListsPage grid);

    Configuration& configuration_;
    std::function<void()> setModified_;
    FolderCounts counts_;
};

// The mail list's order: by path without regard to case; equal paths keep
// their order.
void SortMailList(std::vector<FolderItem>& list);
