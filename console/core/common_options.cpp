/*
 * Builds the Common Options window's model for a main-window page and writes its rows back. Each
 * tab is filled by walking a semicolon-separated switch list and looking each switch up in the
 * option table without regard to case, skipping switches the table lacks or marks as without
 * effect. The source and target tabs take their lists from the page's logon panels, while the
 * filter, logging and general tabs use fixed lists. Saving checks every ticked entry before
 * writing any, then writes all entries in order.
 */
#include "common_options.h"

#include <algorithm>

namespace {

struct PageLists {
    const char* title;
    int titleLeft;
    const char* general;
};

// Indexed by page 0 to 3; the general list and title position differ per page.
constexpr std::array<PageLists, 4> kPages = {{
    {"Commonly Used Advanced Options For E-Mail Migration", 75, "/LTS;/DEDUP;/D56;/D165;/PROXY"},
    {"Commonly Used Advanced Options For Addresss Book Migration", 25, "/CF"},
    {"Commonly Used Advanced Options For Calendar Migration", 55, "/CAF"},
    {"Commonly Used Advanced Options For Task Migration", 80, "/CAT"},
}};
constexpr std::string_view kFilterSwitches = "/KXDATE;/MSGDATE;/MAXMSGSIZE;/MAXATTACHSIZE;/DETACH;/CALDATE";
constexpr std::string_view kLoggingSwitches = "/DEBUG;/XMLREPORTLEVEL;/CURLDEBUG";

CommonOptionRow RowOf(const OptionRow& option, size_t index) {
    CommonOptionRow row;
    row.option = index;
    row.ticked = option.enabled;
    row.name = option.name;
    row.hint = CommonOptionHint(option);
    row.editor = EditorKind(option.parm);
    // A row without a value edit keeps an empty value even when the option holds one.
    if (row.editor != kParmNone) row.value = option.parmval;
    return row;
}

void FillTab(CommonOptionsTab& tab, const OptionTable& table, std::string_view switches, bool followTopics) {
    while (!switches.empty()) {
        // When no ';' remains, find gives npos and the minimum clamps it to the size, so the rest
        // is the last switch. For "/CF": semicolon is 3, and remove_prefix(min(4, 3)) empties the
        // view, ending the loop.
        const size_t semicolon = std::min(switches.find(';'), switches.size());
        const std::string_view switchText = switches.substr(0, semicolon);
        switches.remove_prefix(std::min(semicolon + 1, switches.size()));
        if (switchText.empty()) continue;
        const OptionRow* option = table.FindSwitchNoCase(switchText);
        if (!option || IsWithoutEffect(option->desc)) continue;
        const size_t index = table.IndexOf(*option);
        // Every found switch overwrites the topic and row, so the last listed one wins, even past
        // the six-row cap.
        if (followTopics) tab.helpTopic = option->topic;
        tab.allOptionsRow = index;
        if (tab.rows.size() < kCommonRowsPerTab) tab.rows.push_back(RowOf(*option, index));
    }
    // A tab without shown rows keeps its "no common options" message.
    if (!tab.rows.empty()) tab.message = kHoldCursorForDescription;
}

}  // namespace

bool IsWithoutEffect(std::string_view description) { return description.substr(0, kNoEffectMark.size()) == kNoEffectMark; }

std::string CommonOptionHint(const OptionRow& row) {
    std::string hint = "(" + row.switch_ + "): " + row.desc;
    std::replace(hint.begin(), hint.end(), '\\', '\n');
    return hint;
}

CommonOptionsModel FillCommonOptions(const OptionTable& table, int page, std::string_view sourceOptions,
                                     std::string_view targetOptions) {
    // at() throws std::out_of_range for a page outside 0 to 3.
    const PageLists& lists = kPages.at(static_cast<size_t>(page));
    CommonOptionsModel model;
    model.title = lists.title;
    model.titleLeft = lists.titleLeft;
    FillTab(model.tabs[kSourceTab], table, sourceOptions, true);
    FillTab(model.tabs[kTargetTab], table, targetOptions, true);
    FillTab(model.tabs[kFiltersTab], table, kFilterSwitches, false);
    FillTab(model.tabs[kLoggingTab], table, kLoggingSwitches, false);
    FillTab(model.tabs[kGeneralTab], table, lists.general, false);
    return model;
}

CommonOptionsSave SaveCommonOptions(OptionTable& table, std::span<const CommonOptionEntry> entries) {
    CommonOptionsSave save;
    // Every value is checked before any is written, so a refusal leaves the
    // whole table as it was.
    for (const CommonOptionEntry& entry : entries)
        if (entry.ticked) {
            save.refused = table.CheckValue(entry.option, entry.value);
            if (!save.refused.empty()) return save;
        }
    for (const CommonOptionEntry& entry : entries) {
        table.SetOption(entry.option, entry.ticked, entry.ticked ? entry.value : std::string());
        const OptionRow& row = table.rows()[entry.option];
        // An empty value on a ticked row does not stop the save; it is only reported.
        save.missingValue = save.missingValue || (entry.ticked && row.parm != kParmNone && entry.value.empty());
    }
    return save;
}
