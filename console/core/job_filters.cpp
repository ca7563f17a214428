/*
 * Reads a job's item filters from its switch string and checks them before a run. ReadJobFilters
 * splits the string into separator-ended tokens. For each known filter switch it takes the next
 * token as the value, unless the option table knows that token as a switch. ParseRange, Pieces and
 * the date readers turn values into fields, and the first bad value stops the read with a message
 * from Refused. CheckJobFilters builds the string the job would get, with values holding '$' left
 * out, and runs it through ReadJobFilters.
 */
#include "job_filters.h"

#include "job_values.h"
#include "switch_strings.h"
#include "switch_token.h"

namespace {

// "FROM,TO", each a UTC date or empty for an open side.
bool ParseRange(std::string_view text, JobFilters::Range& range) {
    // Example: "2020-01-01," leaves the end open, while a text without a comma is refused.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const auto empty = [](std::string_view part) { return part.find_first_not_of(' ') == std::string_view::npos; };
    const std::string_view from = text.substr(0, comma), to = text.substr(comma + 1);
    JobFilters::Range read;
    // range is written only when both sides read, so a refused value leaves the filter as it was.
    if ((!empty(from) && !ParseUtcDate(from, read.from)) || (!empty(to) && !ParseUtcRangeEnd(to, read.to)))
        return false;
    range = read;
    return true;
}

// "text;text": each non-empty piece, blanks around it removed.
std::vector<std::string> Pieces(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t semicolon = text.find(';');
        const std::string_view piece = text.substr(0, semicolon);
        const size_t b = piece.find_first_not_of(' ');
        if (b != std::string_view::npos) out.emplace_back(piece.substr(b, piece.find_last_not_of(' ') - b + 1));
        // Without a further ';' the whole rest is consumed, ending the loop; " a;;b " gives "a"
        // and "b".
        text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon + 1);
    }
    return out;
}

std::string Refused(std::string_view value, std::string_view switchText, const char* wanted) {
    return "The value \"" + std::string(value) + "\" of " + std::string(switchText) + " is not " + wanted + ".";
}

}  // namespace

std::string ReadJobFilters(std::string_view switches, const OptionTable& options, JobFilters& out) {
    const std::array<std::pair<std::string_view, JobFilters::Range*>, 3> ranges = {
        {{"/MAILDATES", &out.mail}, {"/CALDATES", &out.calendar}, {"/TASKDATES", &out.tasks}}};
    constexpr std::array<std::string_view, 3> kSearches = {"/SEARCHSUBJECT", "/SEARCHSENDER", "/SEARCHRECIPIENT"};
    std::vector<std::string_view> tokens;
    // Text after the last separator makes no token, so each switch and value must end with
    // kSwitchSeparator.
    for (size_t at = 0, end; (end = switches.find(kSwitchSeparator, at)) != std::string_view::npos; at = end + 1)
        tokens.push_back(switches.substr(at, end - at));
    const auto knows = [&](std::string_view token) { return options.FindSwitch(token) != nullptr; };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token == "/LSUB") out.subjectLines = true;
        // /LSUB takes no value; any other switch is passed over when it is last or the next token
        // is no value.
        if (i + 1 == tokens.size() || !IsSwitchValue(tokens[i + 1], knows)) continue;
        const std::string_view value = tokens[i + 1];
        for (const auto& [switchText, range] : ranges)
            if (token == switchText && !ParseRange(value, *range))
                return Refused(value, token, "a date range FROM,TO (YYYY-MM-DD)");
        for (size_t s = 0; s < kSearches.size(); ++s)
            if (token == kSearches[s]) out.search[s] = value;
        if (token == "/SKIPSUBS") out.skipSubjects = Pieces(value);
        // 0, as the modules read it, sets no limit.
        if (token == "/MAXATTACHSIZE" && !ReadDecimal(value, 0, 1 << 30, out.maxAttachKb))
            return Refused(value, token, "a number of kilobytes");
    }
    return {};
}

std::string CheckJobFilters(const OptionTable& options, std::string_view extraArguments) {
    const ValueSubstitution withoutVariables = [](std::string_view value) {
        return value.find('$') == std::string_view::npos ? std::string(value) : std::string();
    };
    std::vector<std::string> arguments;
    for (size_t at = extraArguments.find(kSwitchSeparator); at != std::string_view::npos;) {
        const size_t next = extraArguments.find(kSwitchSeparator, at + 1);
        const std::string_view argument = extraArguments.substr(at + 1, next - at - 1);
        if (argument.find('$') == std::string_view::npos) arguments.emplace_back(argument);
        at = next;
    }
    const SwitchString switches = BuildJobString(options, withoutVariables, arguments);
    if (!switches.ok()) return {};  // the run refuses such a string itself
    JobFilters filters;
    return ReadJobFilters(switches.text, options, filters);
}
