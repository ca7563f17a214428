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
#include <string_view>
#include <utility>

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

// The words of a date, as views into its text. Only the first five are read
// after the day name goes, so no more than six are kept; count stops there
// too, which keeps "five or more" apart from four and fewer.
struct DateWords {
    static constexpr size_t kKept = 6;
    std::string_view word[kKept];
    size_t count = 0;

    void Add(std::string_view text) {
        if (count < kKept) word[count++] = text;
    }
    void DropFirst() {
        for (size_t i = 1; i < count; ++i) word[i - 1] = word[i];
        --count;
    }
};

bool IsDateBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

DateWords SplitBlanks(std::string_view text) {
    DateWords words;
    size_t pos = 0;
    while (words.count < DateWords::kKept) {
        while (pos < text.size() && IsDateBlank(text[pos])) ++pos;
        if (pos == text.size()) break;
        const size_t start = pos;
        while (pos < text.size() && !IsDateBlank(text[pos])) ++pos;
        words.Add(text.substr(start, pos - start));
    }
    return words;
}

// Splits text at separator into at most Max fields; answers the number of
// fields, or Max + 1 when there are more.
template <size_t Max>
size_t Split(std::string_view text, char separator, std::string_view (&fields)[Max]) {
    size_t count = 0;
    size_t pos = 0;
    while (true) {
        if (count == Max) return Max + 1;
        const size_t end = text.find(separator, pos);
        fields[count++] = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        if (end == std::string_view::npos) return count;
        pos = end + 1;
    }
}

bool EndsWithComma(std::string_view word) { return !word.empty() && word.back() == ','; }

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

void DropTrailingComma(std::string_view& word) {
    if (EndsWithComma(word)) word.remove_suffix(1);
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
    DateWords words = SplitBlanks(text);
    if (words.count == 0) return std::nullopt;
    // The day name, with or without its comma; or a comma glued to the day.
    if (EndsWithComma(words.word[0]) || IsDayName(words.word[0])) {
        words.DropFirst();
    } else {
        const size_t comma = words.word[0].rfind(',');
        if (comma != std::string_view::npos) words.word[0].remove_prefix(comma + 1);
    }
    if (words.count == 3) {
        // An RFC 850 date: "12-Jan-01 00:05:05 GMT".
        std::string_view parts[3];
        if (Split(words.word[0], '-', parts) == 3) {
            words.word[4] = words.word[2];
            words.word[3] = words.word[1];
            for (size_t i = 0; i < 3; ++i) words.word[i] = parts[i];
            words.count = 5;
        }
    }
    if (words.count == 4) {
        // A zone glued to the time: "12:00:00+0100".
        const std::string_view last = words.word[3];
        size_t sign = last.find('+');
        if (sign == std::string_view::npos) sign = last.find('-');
        if (sign != std::string_view::npos && sign > 0) {
            words.word[3] = last.substr(0, sign);
            words.Add(last.substr(sign));
        } else {
            words.Add({});
        }
    }
    if (words.count < 5) return std::nullopt;
    std::string_view day = words.word[0], month = words.word[1], year = words.word[2],
                     time = words.word[3], zone = words.word[4];
    if (day.empty() || month.empty() || year.empty()) return std::nullopt;
    int monthNumber = MonthIndex(month);
    if (monthNumber == 0) {
        std::swap(day, month);
        monthNumber = MonthIndex(month);
        if (monthNumber == 0) return std::nullopt;
    }
    DropTrailingComma(day);
    if (const size_t colon = year.find(':'); colon != std::string_view::npos && colon > 0)
        std::swap(year, time);
    if (EndsWithComma(year)) {
        year.remove_suffix(1);
        if (year.empty()) return std::nullopt;
    }
    if (year.empty() || year[0] < '0' || year[0] > '9') std::swap(year, zone);
    if (EndsWithComma(time)) {
        time.remove_suffix(1);
        if (time.empty()) return std::nullopt;
    }
    std::string_view fields[3];
    size_t fieldCount = Split(time, ':', fields);
    if (fieldCount == 1 && time.find('.') != std::string_view::npos) fieldCount = Split(time, '.', fields);
    if (fieldCount == 2) {
        fields[2] = "0";
        fieldCount = 3;
    }
    if (fieldCount != 3) return std::nullopt;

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
