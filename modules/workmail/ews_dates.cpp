/*
 * Converts between FILETIME and EWS date texts. FormatEwsDate reshapes the text of
 * com_FileTimeToText. ParseEwsDate reads the parts by hand with Number and Expect and builds the
 * FILETIME with com_Create_FileTime. The birthday functions carry the record's MM/DD/YYYY form
 * through these two.
 */
#include "ews_dates.h"

#include "velcore.h"
#include "velcore_intl.h"
#include "filetime_ticks.h"
#include "month_day_year.h"

#include <cctype>
#include <cstdio>

namespace {

// Reads a run of digits at *p into *value; false when there is none.
bool Number(const char*& p, int* value) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int n = 0;
    // At most nine digits are taken so the value fits an int; further digits stay at *p and fail
    // the next Expect.
    for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p)) && digits < 9; ++digits)
        n = n * 10 + (*p++ - '0');
    *value = n;
    return true;
}

bool Expect(const char*& p, char c) { return *p == c ? (++p, true) : false; }

}  // namespace

void FormatEwsDate(char* Out, size_t OutCap, const FILETIME& Date) {
    char text[32];
    com_FileTimeToText(&Date, text, sizeof text);  // "YYYY-MM-DD HH:MM:SS"
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    std::snprintf(Out, OutCap, "%d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute,
                  second);
}

int ParseEwsDate(const char* Text, FILETIME* Out) {
    *Out = FILETIME{};
    if (!Text) return 0;
    const char* p = Text;
    int year, month, day, hour, minute, second = 0;
    if (!Number(p, &year) || !Expect(p, '-') || !Number(p, &month) || !Expect(p, '-') ||
        !Number(p, &day))
        return 0;
    // A '-' is accepted in place of 'T' between date and time.
    if (!Expect(p, 'T') && !Expect(p, '-')) return 0;
    if (!Number(p, &hour) || !Expect(p, ':') || !Number(p, &minute)) return 0;
    // With no ':' after the minutes, second stays 0; a ':' with no digits after it makes the text
    // malformed.
    if (Expect(p, ':') && !Number(p, &second)) return 0;
    return com_Create_FileTime(month, day, year, hour, minute, second, Out) ? 1 : 0;
}

std::string BirthdayToEws(const char* Birthday) {
    int month = 0, day = 0, year = 0;
    if (!ReadMonthDayYear(Birthday, month, day, year)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00Z", year, month, day);
    FILETIME check{};
    // Parsing the built text back gives an empty result for any day com_Create_FileTime refuses.
    return ParseEwsDate(text, &check) ? std::string(text) : std::string();
}

std::string BirthdayFromEws(const std::string& Text) {
    FILETIME date{};
    if (Text.empty() || !ParseEwsDate(Text.c_str(), &date)) return {};
    constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
    // Adding half a day before truncating rounds to the nearest midnight: 23:00 UTC gives the next
    // day, 11:00 UTC the same day.
    const FILETIME day = TicksToFileTime((FileTimeTicks(date) + kTicksPerDay / 2) / kTicksPerDay * kTicksPerDay);
    char text[40];
    // The rounded FILETIME is formatted again so that year, month and day come from the rounded
    // value.
    FormatEwsDate(text, sizeof text, day);
    int y = 0, m = 0, d = 0;
    if (std::sscanf(text, "%d-%d-%d", &y, &m, &d) != 3) return {};
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", m, d, y);
    return text;
}
