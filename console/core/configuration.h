// The migration configuration the console edits and the configuration file
// (".vld") stores: pages, lists, grids and schedule. The enabled switches
// live in the option table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Source and target of each data type, in the order of the file's sections.
inline constexpr size_t kPageCount = 8;
inline constexpr size_t kDataTypeCount = 4;  // mail, address book, calendar, tasks
inline constexpr std::array<std::string_view, kPageCount> kPageSections = {
    "EmailFrom", "EmailTo", "ABFrom", "ABTo", "CalFrom", "CalTo", "TaskFrom", "TaskTo"};
inline constexpr std::string_view kUnselectedCode = "UNSELECTED";
inline constexpr std::string_view kDefaultConfigurationName = "default_v12.vld";
inline constexpr size_t kBatchVariables = 8;

// The chosen system of one page and the fields of its logon panel.
struct PageConfiguration {
    std::string code{kUnselectedCode};
    std::string database, userId, password, misc;
    bool checkValue = false;

    bool operator==(const PageConfiguration&) const = default;
};

// A folder of a convert list, in shown form.
struct FolderItem {
    std::string path;
    bool checked = false;

    bool operator==(const FolderItem&) const = default;
};

// A row of the folder map or of the address translation table.
struct PairRow {
    std::string oldText, newText;

    bool operator==(const PairRow&) const = default;
};

// A row of the batch grid: the values of $var1 to $var8 and the Migrated mark.
struct BatchRow {
    std::array<std::string, kBatchVariables> vars;
    bool migrated = false;

    bool operator==(const BatchRow&) const = default;
};

// OLE dates (days since 30 December 1899, local time); -1 when not set.
struct ScheduleTimes {
    double start = -1, stop = -1, pause = -1, resume = -1;

    bool operator==(const ScheduleTimes&) const = default;
};

inline bool ScheduleTimeIsSet(double date) { return date != -1.0; }

struct Configuration {
    std::array<bool, kDataTypeCount> enable{};
    std::array<PageConfiguration, kPageCount> pages;
    // Folder convert lists of mail, contacts, calendar and tasks.
    std::array<std::vector<FolderItem>, kDataTypeCount> convertLists;
    // The mail folders typed as free text ("Manual Edit"), used instead of
    // the mail convert list while folderTextInUse is set.
    bool folderTextInUse = false;
    std::vector<std::string> folderText;
    std::vector<std::string> exclude;
    std::vector<PairRow> folderMap, translation;
    std::vector<BatchRow> batch;
    ScheduleTimes schedule;

    bool operator==(const Configuration&) const = default;
};
