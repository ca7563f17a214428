/*
 * Substitutes batch variables into configuration values by case-insensitive token replacement,
 * done as separate whole passes: first the UTC date, then the time, then the row's eight
 * variables.
 */
#include "batch_variables.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // A match is skipped as a whole and the inserted value is never scanned again in this
        // pass: replacing "$a" in "$A$a" by "x" gives "xx".
        if (text.size() - at >= token.size() &&
            strncasecmp(text.data() + at, token.data(), token.size()) == 0) {
            out += value;
            at += token.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string SubstituteVariables(std::string_view text, const BatchRow* row, time_t now) {
    // Without a '$' no token can occur, so the clock is not read at all.
    if (text.find('$') == std::string_view::npos) return std::string(text);
    tm utc{};
    gmtime_r(&now, &utc);
    char date[32], time[32];
    // tm_year counts from 1900 and tm_mon from 0, so month 0 prints as "01".
    std::snprintf(date, sizeof date, "%d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday);
    std::snprintf(time, sizeof time, "%02d-%02d", utc.tm_hour, utc.tm_min);
    // Date and time go in before the variables, so a row value holding "$vldate" is kept as typed.
    std::string out = ReplaceToken(ReplaceToken(text, "$vldate", date), "$vltime", time);
    if (!row) return out;
    // $var1 before $var10 would matter only past eight variables; there are eight.
    for (size_t i = 0; i < kBatchVariables; ++i)
        out = ReplaceToken(out, "$var" + std::to_string(i + 1), row->vars[i]);
    return out;
}

std::vector<int> RowsWithoutVar1(const std::vector<BatchRow>& rows) {
    std::vector<int> found;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& vars = rows[r].vars;
        // A wholly empty row is not reported, only one with values after an empty $VAR1.
        if (vars[0].empty() && std::any_of(vars.begin() + 1, vars.end(), [](const std::string& v) { return !v.empty(); }))
            found.push_back(static_cast<int>(r + 1));
    }
    return found;
}

std::string RowWithoutVar1Text(int row) {
    return "Batch row " + std::to_string(row) + " holds values but no $VAR1, so it is no job.";
}
