/*
 * Builds the enabled-options text from the option table. EnabledOptionsLines walks the rows once
 * and shows a heading only when an enabled row follows it before the next heading. It takes each
 * enabled row's value from ShownOptionValue, which hides secrets either directly or, for the
 * free-text row, by splitting its switches into separator-ended tokens and masking them through
 * MaskedSwitchTokens. ExportEnabledOptions writes the finished lines through ReplacingFile.
 */
#include "enabled_options.h"

#include "file_replace.h"
#include "secret_switches.h"
#include "switch_strings.h"
#include "switch_token.h"

#include <algorithm>

std::string MaskedSwitchTokens(std::string_view switchString) {
    std::vector<std::string> tokens;
    for (size_t at = 0; at < switchString.size();) {
        // When no separator remains, find gives npos, which is clamped to the end. The last token
        // is still taken, and at moves past the size, which ends the loop. Empty pieces from
        // doubled separators are dropped, so "a^^b" gives "a" and "b".
        const size_t caret = std::min(switchString.find(kSwitchSeparator, at), switchString.size());
        if (caret > at) tokens.emplace_back(switchString.substr(at, caret - at));
        at = caret + 1;
    }
    return velcore::MaskedSwitchString(tokens);
}

std::string ShownOptionValue(const OptionRow& row, const OptionTable& table) {
    if (row.IsFreeText()) {
        std::string tokens;
        AppendExtraSwitches(row.parmval, table, tokens);
        std::string masked = MaskedSwitchTokens(tokens);
        // If masking left the token string unchanged, the text is returned exactly as typed,
        // spacing included. Only a text that holds a secret is rebuilt.
        if (masked == tokens) return row.parmval;
        // Back to the blanks the user typed between switches and values.
        if (!masked.empty()) masked.pop_back();
        std::replace(masked.begin(), masked.end(), kSwitchSeparator, ' ');
        return masked;
    }
    // A secret switch with an empty value stays empty, so its line shows no stars.
    if (!row.parmval.empty() && velcore::IsSecretSwitch(row.switch_)) return std::string(kHiddenValue);
    return row.parmval;
}

namespace {

// A heading is shown only for the enabled rows below it, up to the next one.
bool EnabledBeforeNextHeading(const std::vector<OptionRow>& rows, size_t heading) {
    // A heading in the last row, or one followed directly by another heading, has no rows to check
    // and is skipped.
    for (size_t i = heading + 1; i < rows.size() && !rows[i].IsHeading(); ++i)
        if (rows[i].enabled) return true;
    return false;
}

}  // namespace

std::vector<std::string> EnabledOptionsLines(const OptionTable& table) {
    // The heading line is always first, so a table with nothing enabled still yields one line.
    std::vector<std::string> lines{std::string(kEnabledOptionsHeading)};
    const std::vector<OptionRow>& rows = table.rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        if (row.IsHeading()) {
            if (EnabledBeforeNextHeading(rows, i)) {
                lines.emplace_back();
                lines.push_back(row.name + ":");
                lines.emplace_back();
            }
            continue;
        }
        if (!row.enabled) continue;
        // The free-text row's line reads "   name ( value)", with an empty switch before the
        // blank.
        const std::string switchText = row.IsFreeText() ? std::string() : row.switch_;
        const std::string value = ShownOptionValue(row, table);
        lines.push_back("   " + row.name + " (" + switchText + (value.empty() ? "" : " " + value) +
                        ")");
    }
    return lines;
}

std::string ExportEnabledOptions(const std::string& path, const std::vector<std::string>& lines) {
    ReplacingFile file;
    // On an Open failure nothing is written. Commit reports any write, sync or rename failure. On
    // any early return the ReplacingFile destructor removes the temporary file.
    if (std::string problem = file.Open(path); !problem.empty()) return problem;
    for (const std::string& line : lines) file.stream() << line << '\n';
    return file.Commit();
}
