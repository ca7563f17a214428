/*
 * Backs the Custom Options window with plain functions over an OptionTable: splitting
 * descriptions, hiding secret values, checking for missing parameters, ticking or typing values
 * through SetOption, and choosing help topics. OptionSearch keeps the last upper-cased text, the
 * row to search from and the count of matches between presses of Next. Repeated presses with the
 * same text walk forward through the matches, while a new text or Reset starts again at row 0.
 */
#include "custom_options.h"

#include "secret_switches.h"

#include <algorithm>
#include <cctype>

namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// What a search looks in: description, switch and name, upper-cased.
std::string SearchedText(const OptionRow& row) {
    // Backslashes split a description into lines, so turning them into blanks lets a search find
    // words that run across two lines.
    std::string text = row.desc;
    std::replace(text.begin(), text.end(), '\\', ' ');
    return UpperCase(text + " " + row.switch_ + " " + row.name);
}

}  // namespace

std::array<std::string, 3> DescriptionLines(std::string_view desc) {
    std::array<std::string, 3> lines;
    // Only two splits are made, so later backslashes stay in the third line; e.g. "a\b\c\d" gives
    // "a", "b" and "c\d".
    for (size_t n = 0; n < 2; ++n) {
        const size_t slash = desc.find('\\');
        if (slash == std::string_view::npos) {
            lines[n] = desc;
            return lines;
        }
        lines[n] = desc.substr(0, slash);
        desc.remove_prefix(slash + 1);
    }
    lines[2] = desc;
    return lines;
}

bool HidesValue(const OptionRow& row) { return velcore::IsSecretSwitch(row.switch_); }

bool MissingParameter(const OptionTable& table) {
    return std::any_of(table.rows().begin(), table.rows().end(), [](const OptionRow& row) {
        return row.enabled && !row.IsHeading() && row.parm != kParmNone && row.parmval.empty();
    });
}

void TickOption(OptionTable& table, size_t row, bool ticked) {
    // The value kept was accepted when it was set, so this cannot be refused.
    const std::string kept = ticked ? table.rows().at(row).parmval : std::string();
    table.SetOption(row, ticked, kept);
}

std::string TypeOptionValue(OptionTable& table, size_t row, std::string_view text) {
    // A row that is already enabled stays enabled when the typed text is empty, while an empty
    // text leaves a disabled row disabled.
    const bool enabled = table.rows().at(row).enabled || !text.empty();
    return table.SetOption(row, enabled, text);
}

int OptionHelpTopic(const OptionTable& table, size_t row) {
    const std::vector<OptionRow>& rows = table.rows();
    if (rows.at(row).topic != 0) return rows[row].topic;
    // For the last row there is no next row, so a row without its own topic falls back to the
    // contents; e.g. row 4 of 5 rows, with topic 0, gives kHelpContentsTopic.
    return row + 1 < rows.size() ? rows[row + 1].topic : kHelpContentsTopic;
}

OptionSearch::Result OptionSearch::Next(const OptionTable& table, std::string_view text) {
    const std::string wanted = UpperCase(text);
    // A changed text starts at row 0 with an empty count; the same text goes on from start_.
    if (wanted != last_) Reset();
    if (wanted.empty()) {
        countLabel_.clear();
        matches_ = 0;
        return {};
    }
    last_ = wanted;
    const std::vector<OptionRow>& rows = table.rows();
    size_t total = 0;
    // rows.size() means that nothing has been found yet. total counts every match for the label,
    // and found takes the first match at or after start_.
    size_t found = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].IsHeading() || SearchedText(rows[i]).find(wanted) == std::string::npos) continue;
        ++total;
        if (i >= start_ && found == rows.size()) found = i;
    }
    if (found == rows.size()) {
        // A start_ above 0 means earlier presses found matches, so reaching the end reports no
        // further matches. Clearing start_ makes the next press wrap to the first match.
        const Outcome outcome = start_ > 0 ? Outcome::kNoFurtherMatches : Outcome::kNoMatches;
        start_ = 0;
        matches_ = 0;
        return {outcome, 0};
    }
    // With 3 matches, successive presses show "(1 of 3)", "(2 of 3)" and "(3 of 3)", then no
    // further matches, then "(1 of 3)" again.
    countLabel_ = "(" + std::to_string(matches_ + 1) + " of " + std::to_string(total) + ")";
    start_ = found + 1;
    ++matches_;
    return {Outcome::kFound, found};
}

void OptionSearch::Reset() {
    countLabel_.clear();
    start_ = 0;
    matches_ = 0;
}

std::string_view SearchWarning(OptionSearch::Outcome outcome) {
    switch (outcome) {
    case OptionSearch::Outcome::kNoFurtherMatches: return kNoFurtherMatches;
    case OptionSearch::Outcome::kNoMatches: return kNoMatches;
    default: return {};
    }
}
