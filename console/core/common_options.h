// The Common Options window without widgets: the short selection of the
// option catalogue a main-window page offers on five tabs (the switches the
// chosen source and target modules name, and fixed general, filter and
// logging lists), and how "&Save" writes the shown rows back.
#pragma once

#include "option_table.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The tabs in their order on the window.
enum CommonTab : int { kSourceTab, kTargetTab, kFiltersTab, kLoggingTab, kGeneralTab };
inline constexpr size_t kCommonTabCount = 5;
inline constexpr size_t kCommonRowsPerTab = 6;
// "&Save" applies the tabs in this order, so where a switch stands on two
// tabs the later one wins.
inline constexpr std::array<CommonTab, kCommonTabCount> kCommonSaveOrder = {
    kSourceTab, kTargetTab, kGeneralTab, kLoggingTab, kFiltersTab};

inline constexpr int kCommonOptionsTopic = 5010;

// The catalogue's options that do nothing here (switches of configurations
// from other installations) begin their description with this.
inline constexpr std::string_view kNoEffectMark = "No effect here";
bool IsWithoutEffect(std::string_view description);
inline constexpr std::string_view kNoCommonOptions = "There are no common options defined for this system.";
inline constexpr std::string_view kHoldCursorForDescription = "(Hold cursor over option for description)";

// One shown row, filled from the option-table row `option`.
struct CommonOptionRow {
    size_t option = 0;
    bool ticked = false;
    std::string name;
    std::string hint;
    std::string value;
    OptionParm editor = kParmNone;  // kParmNone shows no value edit

    bool operator==(const CommonOptionRow&) const = default;
};

struct CommonOptionsTab {
    std::string message{kNoCommonOptions};
    std::vector<CommonOptionRow> rows;  // at most kCommonRowsPerTab
    // Follow the last listed switch the table holds, beyond the shown rows
    // too; the fixed tabs keep the general topic.
    int helpTopic = kCommonOptionsTopic;
    size_t allOptionsRow = 0;
};

struct CommonOptionsModel {
    std::string title;
    int titleLeft = 0;
    std::array<CommonOptionsTab, kCommonTabCount> tabs;
};

// "(<switch>): " and the description with a line break for each backslash.
std::string CommonOptionHint(const OptionRow& row);

// The window for main-window page 0 (e-mail) to 3 (tasks): sourceOptions and
// targetOptions are the semicolon-separated common options of the page's two
// logon panels. A listed switch the table does not hold is left out.
CommonOptionsModel FillCommonOptions(const OptionTable& table, int page, std::string_view sourceOptions,
                                     std::string_view targetOptions);

// A shown row as "&Save" finds it.
struct CommonOptionEntry {
    size_t option = 0;  // the row it was filled from
    bool ticked = false;
    std::string value;  // the edit's text, UTF-8
};

struct CommonOptionsSave {
    // Empty when saved; otherwise the table's message for a refused value,
    // and nothing was changed.
    std::string refused;
    // A ticked row that takes a value has none.
    bool missingValue = false;
};

// Writes the entries in their order into the rows they were filled from:
// ticked enables the option with the value, unticked disables it and
// empties its value.
CommonOptionsSave SaveCommonOptions(OptionTable& table, std::span<const CommonOptionEntry> entries);
