/*
 * Reads whole decimal numbers and UTC dates from text. ParseUtcDate splits the day part with
 * NextField, bounding the day by DaysInMonth, and reads an optional time after a blank. It
 * converts through timegm, so the machine's zone plays no part. ParseUtcRangeEnd moves a day-only
 * end to that day's last tick.
 */
#include "job_values.h"

#include "filetime_ticks.h"

#include <charconv>
#include <ctime>

namespace {

std::string_view Trimmed(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The next field of a date text up to `separator` (or the end), as a number.
bool NextField(std::string_view& text, char separator, int low, int high, int& out) {
    // A zero separator takes the rest of the text as the field. A nonzero one must be present, so
    // "2020-01" fails at the month.
    const size_t end = separator ? text.find(separator) : std::string_view::npos;
    if (separator && end == std::string_view::npos) return false;
    if (!ReadDecimal(text.substr(0, end), low, high, out)) return false;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return true;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ReadDecimal(std::string_view text, int low, int high, int& out) {
    int value = 0;
    // from_chars takes no blanks or '+', and the end check refuses trailing text, so " 5" and "5x"
    // both fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseUtcDate(std::string_view text, FILETIME& out) {
    text = Trimmed(text);
    const size_t blank = text.find(' ');
    std::string_view day = text.substr(0, blank);
    std::string_view time = blank == std::string_view::npos ? std::string_view() : Trimmed(text.substr(blank));
    std::tm tm{};
    int year = 0, month = 0, mday = 0;
    if (!NextField(day, '-', 1601, 9999, year) || !NextField(day, '-', 1, 12, month) ||
        !NextField(day, 0, 1, DaysInMonth(year, month), mday))
        return false;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = mday;
    if (!time.empty()) {
        // Two colons mean seconds are given: "10:30" reads hour and minute, "10:30:15" all three.
        const bool seconds = time.find(':') != time.rfind(':');
        if (!NextField(time, ':', 0, 23, tm.tm_hour) ||
            !NextField(time, seconds ? ':' : 0, 0, 59, tm.tm_min) ||
            (seconds && !NextField(time, 0, 0, 59, tm.tm_sec)))
            return false;
    }
    // Seconds from 1601 on; the ranges above keep every step in range.
    constexpr long long kUnixEpochSeconds = 11644473600LL;
    const long long seconds = static_cast<long long>(timegm(&tm)) + kUnixEpochSeconds;
    out = TicksToFileTime(static_cast<uint64_t>(seconds) * kTicksPerSecond);
    return true;
}

bool ParseUtcRangeEnd(std::string_view text, FILETIME& out) {
    if (!ParseUtcDate(text, out)) return false;
    if (Trimmed(text).find(' ') == std::string_view::npos)
        out = TicksToFileTime(FileTimeTicks(out) + 86400 * kTicksPerSecond - 1);
    return true;
}
