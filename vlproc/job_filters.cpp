/*
 * Reads a job's item filters from its switch string. The string is cut into tokens at each
 * kSwitchSeparator, and each token that has a value token after it is matched against the date
 * range, search, subject-skip and attachment-size switches, with the value written into the job. A
 * bad range or size stops the reading with a message from Refused. Otherwise /LSUB is added when
 * subjects are to be skipped.
 */
#include "job_filters.h"

#include "job_values.h"
#include "switch_token.h"

#include <algorithm>
#include <array>

namespace {

// "FROM,TO", each a UTC date or empty for an open side.
bool ParseRange(std::string_view text, velcore::DateRange& range) {
    // Without a comma the text is no range at all; "2020-01-01," sets only the start and leaves
    // the end as a fresh DateRange has it.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const auto side = [](std::string_view part, FILETIME& out) {
        const size_t b = part.find_first_not_of(' ');
        return b == std::string_view::npos || ParseUtcDate(part, out);
    };
    velcore::DateRange read;
    // Both sides go into a local range first, so a failure leaves the caller's range untouched.
    if (!side(text.substr(0, comma), read.from) || !side(text.substr(comma + 1), read.to)) return false;
    range = read;
    return true;
}

// "text;text": each non-empty piece.
std::vector<std::string> Pieces(std::string_view text) {
    std::vector<std::string> out;
    // For " a ; ;b" the pieces are "a" and "b": each piece is trimmed of spaces, and an all-space
    // piece is dropped.
    while (!text.empty()) {
        const size_t semicolon = text.find(';');
        std::string_view piece = text.substr(0, semicolon);
        const size_t b = piece.find_first_not_of(' ');
        if (b != std::string_view::npos) out.emplace_back(piece.substr(b, piece.find_last_not_of(' ') - b + 1));
        text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon + 1);
    }
    return out;
}

// For example: The value "x" of /MAXATTACHSIZE is not a number of kilobytes.
std::string Refused(const std::string& value, const std::string& switchText, const char* wanted) {
    return "The value \"" + value + "\" of " + switchText + " is not " + wanted + ".";
}

}  // namespace

std::string ApplyJobFilters(const OptionTable& options, velcore::JobDescription& job) {
    const std::string_view switches = job.switches;
    struct Range {
        const char* switchText;
        velcore::DateRange* range;
    };
    const std::array<Range, 3> ranges = {{{"/MAILDATES", &job.mailRange},
                                          {"/CALDATES", &job.calendarRange},
                                          {"/TASKDATES", &job.taskRange}}};
    const std::array<const char*, 3> searches = {"/SEARCHSUBJECT", "/SEARCHSENDER", "/SEARCHRECIPIENT"};
    std::vector<std::string_view> tokens;
    // Text after the last separator forms no token, since the loop stops once find fails.
    for (size_t at = 0, end; (end = switches.find(kSwitchSeparator, at)) != std::string_view::npos; at = end + 1)
        tokens.push_back(switches.substr(at, end - at));
    const auto knows = [&](std::string_view token) { return options.FindSwitch(token) != nullptr; };
    // A later token wins: the command line comes after the options.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string token(tokens[i]);
        // A token followed by a switch the options know has no value and is passed over.
        if (!IsSwitchValue(tokens[i + 1], knows)) continue;
        const std::string value(tokens[i + 1]);
        // A range value that does not parse ends the reading; a later valid repeat overwrites an
        // earlier one.
        for (const Range& r : ranges)
            if (token == r.switchText && !ParseRange(value, *r.range))
                return Refused(value, token, "a date range FROM,TO (YYYY-MM-DD)");
        for (size_t s = 0; s < searches.size(); ++s)
            if (token == searches[s]) job.searchArgs[s] = value;
        // Each /SKIPSUBS replaces the whole list, so only the last one counts.
        if (token == "/SKIPSUBS") job.excludeSubjects = Pieces(value);
        // 0, as the modules read it, sets no limit.
        if (token == "/MAXATTACHSIZE" && !ReadDecimal(value, 0, 1 << 30, job.maxAttachSize))
            return Refused(value, token, "a number of kilobytes");
    }
    // The readers build the subject line that the exclusion looks at under
    // /LSUB only: subjects to skip turn it on.
    if (!job.excludeSubjects.empty() && std::find(tokens.begin(), tokens.end(), "/LSUB") == tokens.end())
        job.switches += std::string("/LSUB") + kSwitchSeparator;
    // Empty means every value was accepted.
    return {};
}
