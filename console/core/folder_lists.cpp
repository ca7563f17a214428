/*
 * Edits the folder lists, the exclude list and the two pair grids held in the referenced
 * Configuration. Each user-visible change calls setModified. A source list is filled in three
 * steps: BeginSourceLoad empties the list and its counts, AddSourceFolder appends each folder with
 * an optional count, and EndSourceLoad sorts list 0 and checks the items. FolderCounts keeps the
 * counts per list type for display after a path. List 0 also has a manual mode that moves between
 * its items and folderText. ConfigurationRead tidies the state after a configuration is loaded.
 */
#include "folder_lists.h"

#include "grid_rows.h"
#include "text_util.h"

#include <algorithm>
#include <cctype>

namespace {

bool LessNoCase(const FolderItem& a, const FolderItem& b) {
    // Paths compare byte by byte through tolower on unsigned char, which avoids negative chars.
    // Bytes outside ASCII compare as the current locale's tolower leaves them.
    return std::lexicographical_compare(
        a.path.begin(), a.path.end(), b.path.begin(), b.path.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) <
                   std::tolower(static_cast<unsigned char>(y));
        });
}

bool PairRowEmpty(const PairRow& row) {
    // A pair row is empty only when both of its cells are empty. FitGrid receives this test in
    // ConfigurationRead.
    return row.oldText.empty() && row.newText.empty();
}

}  // namespace

int ListsPageHelpTopic(int page) {
    constexpr std::array<int, 8> kTopics = {140, 140, 140, 140, 155, 145, 150, 1503};
    // Pages 0 to 7 are looked up in the table. Any other page, a negative one included, gets 10.
    return page >= 0 && page < static_cast<int>(kTopics.size()) ? kTopics[static_cast<size_t>(page)] : 10;
}

std::string CutItemText(std::string_view text) {
    return std::string(text.substr(0, velcore::Utf8Prefix(text, kItemTextMax)));
}

void FolderCounts::Set(size_t type, const std::string& path, long long count) {
    // at throws std::out_of_range for a type beyond the arrays. Setting the same path again
    // overwrites its count.
    counts_.at(type)[path] = count;
}

void FolderCounts::Forget(size_t type) {
    counts_.at(type).clear();
}

void FolderCounts::ForgetAll() {
    for (auto& counts : counts_) counts.clear();
}

// A path shows bare when counts are off or none was recorded for it. A count of 12 for "Inbox"
// shows as "Inbox (12)".
std::string FolderCounts::Shown(size_t type, const FolderItem& item, bool showCounts) const {
    if (!showCounts) return item.path;
    const auto& counts = counts_.at(type);
    const auto found = counts.find(item.path);
    if (found == counts.end()) return item.path;
    return item.path + " (" + std::to_string(found->second) + ")";
}

void SortMailList(std::vector<FolderItem>& list) {
    // A stable sort keeps paths that differ only in case, such as "Inbox" and "INBOX", in their
    // existing order.
    std::stable_sort(list.begin(), list.end(), LessNoCase);
}

FolderListsModel::FolderListsModel(Configuration& configuration, std::function<void()> setModified)
    : configuration_(configuration), setModified_(std::move(setModified)) {}

const std::vector<FolderItem>& FolderListsModel::List(size_t type) const {
    return configuration_.convertLists.at(type);
}

std::vector<FolderItem>& FolderListsModel::MutableList(size_t type) {
    return configuration_.convertLists.at(type);
}

std::vector<PairRow>& FolderListsModel::Grid(ListsPage grid) {
    // Every page other than kTranslation yields the folder map.
    return grid == ListsPage::kTranslation ? configuration_.translation : configuration_.folderMap;
}

void FolderListsModel::ToggleChecked(size_t type, size_t index) {
    std::vector<FolderItem>& list = MutableList(type);
    // An out-of-range index is ignored and does not mark the configuration modified.
    if (index >= list.size()) return;
    list[index].checked = !list[index].checked;
    setModified_();
}

void FolderListsModel::CheckAll(size_t type, bool checked) {
    for (FolderItem& item : MutableList(type)) item.checked = checked;
    setModified_();
}

void FolderListsModel::ClearList(size_t type) {
    MutableList(type).clear();
    counts_.Forget(type);
    // List 0's manual text is cleared along with the list.
    if (type == 0) configuration_.folderText.clear();
    setModified_();
}

void FolderListsModel::ClearData(ListsPage page, const std::function<bool(std::string_view)>& ask) {
    // The batch-data page is left alone without asking. A No answer changes nothing.
    if (page == ListsPage::kBatchData || !ask(kClearDataQuestion)) return;
    switch (page) {
        case ListsPage::kExcludeList:
            configuration_.exclude.clear();
            setModified_();
            break;
        case ListsPage::kFolderMap:
        case ListsPage::kTranslation:
            ResetGrid(Grid(page));
            setModified_();
            break;
        default:
            // The page's numeric value is used as the list type, so those page values must match
            // list indexes.
            ClearList(static_cast<size_t>(page));
    }
}

void FolderListsModel::AddToExcludeList(size_t type, std::optional<size_t> selected) {
    std::vector<FolderItem>& list = MutableList(type);
    if (!selected || *selected >= list.size()) return;
    FolderItem& item = list[*selected];
    // The excluded item is also unchecked. The same path can be added to the exclude list more
    // than once.
    item.checked = false;
    configuration_.exclude.push_back(item.path);
    setModified_();
}

void FolderListsModel::AddAllToExcludeList() {
    std::vector<std::string>& exclude = configuration_.exclude;
    // The exclude list is replaced by every path in list 0, and earlier entries are lost.
    exclude.clear();
    for (FolderItem& item : MutableList(0)) {
        item.checked = false;
        exclude.push_back(item.path);
    }
    setModified_();
}

void FolderListsModel::AddToFolderMap(size_t type, std::optional<size_t> selected) {
    const std::vector<FolderItem>& list = List(type);
    if (!selected || *selected >= list.size()) return;
    std::vector<PairRow>& map = configuration_.folderMap;
    // The path goes into the first row whose old cell is empty, even if its new cell is filled. If
    // no such row exists, nothing changes and nothing is marked modified.
    const auto free = std::find_if(map.begin(), map.end(),
                                   [](const PairRow& row) { return row.oldText.empty(); });
    if (free == map.end()) return;
    free->oldText = list[*selected].path;
    setModified_();
}

void FolderListsModel::BeginSourceLoad(size_t type) {
    MutableList(type).clear();
    // Modified is not set here. EndSourceLoad sets it once when loading ends.
    counts_.Forget(type);
}

void FolderListsModel::AddSourceFolder(size_t type, std::string path, std::optional<long long> count) {
    // The count is stored under the path before the path is moved into the list.
    if (count) counts_.Set(type, path, *count);
    MutableList(type).push_back({std::move(path), false});
}

void FolderListsModel::EndSourceLoad(size_t type, bool leaveUnchecked) {
    std::vector<FolderItem>& list = MutableList(type);
    // Only list 0 is sorted; the other lists keep the order the folders were added in.
    if (type == 0) SortMailList(list);
    if (!leaveUnchecked)
        for (FolderItem& item : list) item.checked = true;
    setModified_();
}

void FolderListsModel::SetManualEdit(bool on) {
    std::vector<FolderItem>& list = MutableList(0);
    if (on) {
        // Turning the mode on copies the paths into the text. Turning it off rebuilds the list
        // from the text, with each line cut by CutItemText, every item checked and the list
        // sorted, so earlier check states are lost.
        configuration_.folderText.clear();
        for (const FolderItem& item : list) configuration_.folderText.push_back(item.path);
    } else {
        list.clear();
        for (const std::string& line : configuration_.folderText)
            list.push_back({CutItemText(line), true});
        SortMailList(list);
    }
    configuration_.folderTextInUse = on;
    setModified_();
}

void FolderListsModel::SetFolderText(std::vector<std::string> lines) {
    configuration_.folderText = std::move(lines);
    setModified_();
}

void FolderListsModel::SetExcludeText(std::vector<std::string> lines) {
    configuration_.exclude = std::move(lines);
    setModified_();
}

void FolderListsModel::SetPairCell(ListsPage grid, size_t row, int column, std::string text) {
    std::vector<PairRow>& rows = Grid(grid);
    // Row numbers start at 1. Row 0, rows past the end and any column other than 0 or 1 are
    // ignored.
    if (row == 0 || row > rows.size() || column < 0 || column > 1) return;
    PairRow& cells = rows[row - 1];
    (column == 0 ? cells.oldText : cells.newText) = std::move(text);
    setModified_();
}

size_t FolderListsModel::SelectGridCell(ListsPage grid, size_t row) {
    return SelectGridRow(Grid(grid), row);
}

void FolderListsModel::ConfigurationRead() {
    SortMailList(MutableList(0));
    FitGrid(configuration_.folderMap, PairRowEmpty);
    FitGrid(configuration_.translation, PairRowEmpty);
    // Modified is not set, so reading a configuration does not count as a change. Counts from the
    // previous configuration are dropped.
    counts_.ForgetAll();
}
