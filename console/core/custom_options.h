// The Custom Options window without widgets: what an option's details show,
// how editing them changes the option table, the catalogue search, the help
// topic of a shown row and the checks of "&OK" and "Clear Enabled Options".
#pragma once

#include "option_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int kHelpContentsTopic = 10;

inline constexpr std::string_view kMissingParameterWarning =
    "One or more options may have been enabled without supplying a required parameter.";
inline constexpr std::string_view kClearOptionsQuestion =
    "Are you sure you want to clear all options? (Note:\nnot permanent unless configuration file is saved)";
inline constexpr std::string_view kNoFurtherMatches = "No further matches were found";
inline constexpr std::string_view kNoMatches = "No matches were found";

// The three description lines: the text before the first backslash, between
// the first and the second, and everything after the second (further
// backslashes included). Missing parts are empty.
std::array<std::string, 3> DescriptionLines(std::string_view desc);

// The option editors hide the value of a switch that carries a secret, as
// the logon panels hide passwords.
bool HidesValue(const OptionRow& row);

// Some enabled option takes a value and has none.
bool MissingParameter(const OptionTable& table);

// Ticking keeps the row's value; unticking also empties it.
void TickOption(OptionTable& table, size_t row, bool ticked);
// A typed value replaces the row's; a non-empty one also enables the row
// (its box follows the next time the row is shown). Empty when done;
// otherwise the table's message why the value was refused, the row left as
// it was.
std::string TypeOptionValue(OptionTable& table, size_t row, std::string_view text);

// The help topic of a shown row: its own, else the next row's; a last row
// without one opens the contents.
int OptionHelpTopic(const OptionTable& table, size_t row);

// "&Next" over the option rows. Each press finds the next option row whose
// description (backslashes as blanks), switch and name, upper-cased,
// contain the upper-cased search text; after the last match the search
// starts over.
class OptionSearch {
public:
    enum class Outcome { kEmptyText, kFound, kNoFurtherMatches, kNoMatches };
    struct Result {
        Outcome outcome = Outcome::kEmptyText;
        size_t row = 0;  // the row found
    };

    Result Next(const OptionTable& table, std::string_view text);
    // Activation of the window starts afresh.
    void Reset();
    // A click in the tree empties the count.
    void EmptyCount() { countLabel_.clear(); }
    // "(%d of %d)" after a match; empty after a reset or a new text.
    const std::string& countLabel() const { return countLabel_; }

private:
    std::string last_;
    size_t start_ = 0;
    int matches_ = 0;
    std::string countLabel_;
};

// The warning a search outcome shows; empty for none.
std::string_view SearchWarning(OptionSearch::Outcome outcome);
