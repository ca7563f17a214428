// Internet message dates (RFC 5322 and its obsolete forms). The reading is
// that of Python's email.utils: a missing day name, a two-digit year
// (69-99 is 19xx, the rest 20xx), day and month swapped, an RFC 850 date
// ("12-Jan-01"), a zone glued to the time, '.' between time fields, and the
// zone names UT, UTC, GMT, Z and the North American ones. A date without a
// known zone, or with -0000, is taken as UTC.
#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velcore_intl {

namespace {

constexpr std::string_view kMonths[] = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
    "january", "february", "march", "april", "may", "june", "july", "august", "september",
    "october", "november", "december"};
constexpr std::string_view kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

struct NamedZoneOffset {
    std::string_view name;
    int hhmm;
};
constexpr NamedZoneOffset kZoneNames[] = {
    {"UT", 0},     {"UTC", 0},    {"GMT", 0},    {"Z", 0},      {"AST", -400}, {"ADT", -300},
    {"EST", -500}, {"EDT", -400}, {"CST", -600}, {"CDT", -500}, {"MST", -700}, {"MDT", -600},
    {"PST", -800}, {"PDT", -700}};

std::vector<std::string> SplitBlanks(std::string_view text) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (true) {
        pos = text.find_first_not_of(" \t\r\n\f\v", pos);
        if (pos == std::string_view::npos) break;
        size_t end = text.find_first_of(" \t\r\n\f\v", pos);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        const size_t end = text.find(separator, pos);
        parts.emplace_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return parts;
}

std::optional<long> ToInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

int MonthIndex(std::string_view name) {
    for (size_t i = 0; i < std::size(kMonths); ++i)
        if (EqualsNoCase(kMonths[i], name)) return static_cast<int>(i % 12) + 1;
    return 0;
}

bool IsDayName(std::string_view word) {
    for (const std::string_view day : kDays)
        if (EqualsNoCase(day, word)) return true;
    return false;
}

void DropTrailingComma(std::string& word) {
    if (!word.empty() && word.back() == ',') word.pop_back();
}

// The zone's offset from UTC in minutes; none for an unknown zone or -0000.
std::optional<int> ZoneMinutes(std::string_view zone) {
    std::optional<long> hhmm;
    for (const NamedZoneOffset& named : kZoneNames)
        if (EqualsNoCase(named.name, zone)) hhmm = named.hhmm;
    if (!hhmm) hhmm = ToInt(zone);
    if (!hhmm || (*hhmm == 0 && !zone.empty() && zone.front() == '-')) return std::nullopt;
    const long magnitude = *hhmm < 0 ? -*hhmm : *hhmm;
    const long minutes = (magnitude / 100) * 60 + magnitude % 100;
    return static_cast<int>(*hhmm < 0 ? -minutes : minutes);
}

std::optional<int64_t> ParseDate(std::string_view text) {
    std::vector<std::string> words = SplitBlanks(text);
    if (words.empty()) return std::nullopt;
    // The day name, with or without its comma; or a comma glued to the day.
    if ((!words[0].empty() && words[0].back() == ',') || IsDayName(words[0])) {
        words.erase(words.begin());
    } else {
        const size_t comma = words[0].rfind(',');
        if (comma != std::string::npos) words[0].erase(0, comma + 1);
    }
    if (words.size() == 3) {
        std::vector<std::string> parts = Split(words[0], '-');
        if (parts.size() == 3) {
            parts.insert(parts.end(), words.begin() + 1, words.end());
            words = std::move(parts);
        }
    }
    if (words.size() == 4) {
        // A zone glued to the time: "12:00:00+0100".
        const std::string last = words[3];
        size_t sign = last.find('+');
        if (sign == std::string::npos) sign = last.find('-');
        if (sign != std::string::npos && sign > 0) {
            words[3] = last.substr(0, sign);
            words.push_back(last.substr(sign));
        } else {
            words.emplace_back();
        }
    }
    if (words.size() < 5) return std::nullopt;
    std::string day = words[0], month = words[1], year = words[2], time = words[3], zone = words[4];
    if (day.empty() || month.empty() || year.empty()) return std::nullopt;
    int monthNumber = MonthIndex(month);
    if (monthNumber == 0) {
        std::swap(day, month);
        monthNumber = MonthIndex(month);
        if (monthNumber == 0) return std::nullopt;
    }
    DropTrailingComma(day);
    if (const size_t colon = year.find(':'); colon != std::string::npos && colon > 0)
        std::swap(year, time);
    if (!year.empty() && year.back() == ',') {
        year.pop_back();
        if (year.empty()) return std::nullopt;
    }
    if (year.empty() || year[0] < '0' || year[0] > '9') std::swap(year, zone);
    if (!time.empty() && time.back() == ',') {
        time.pop_back();
        if (time.empty()) return std::nullopt;
    }
    std::vector<std::string> fields = Split(time, ':');
    if (fields.size() == 1 && time.find('.') != std::string::npos) fields = Split(time, '.');
    if (fields.size() == 2) fields.emplace_back("0");
    if (fields.size() != 3) return std::nullopt;

    const auto yearValue = ToInt(year), dayValue = ToInt(day), hour = ToInt(fields[0]),
               minute = ToInt(fields[1]), second = ToInt(fields[2]);
    if (!yearValue || !dayValue || !hour || !minute || !second) return std::nullopt;
    long fullYear = *yearValue;
    if (fullYear >= 0 && fullYear < 100) fullYear += fullYear > 68 ? 1900 : 2000;
    FILETIME date;
    if (!com_Create_FileTime(monthNumber, static_cast<int>(*dayValue), static_cast<int>(fullYear),
                             static_cast<int>(*hour), static_cast<int>(*minute),
                             static_cast<int>(*second), &date))
        return std::nullopt;
    return TicksOf(date) - ZoneMinutes(zone).value_or(0) * kTicksPerMinute;
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Parse_Mime_Date(const char* text, mdat* record) {
    if (!text || !record) return 0;
    const std::optional<int64_t> ticks = ParseDate(text);
    if (!ticks) return 0;
    record->MsgDate = FileTimeOf(*ticks);
    return 1;
}
