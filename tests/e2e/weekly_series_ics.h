// A vlrun job's written count and a calendar file's weekly series, shared by
// the jobs that read calendar files.
#pragma once

#include <regex>
#include <string>

// The items vlrun reports written over all folders.
inline int WrittenItems(const std::string& output) {
    int n = 0;
    const std::regex written(R"(; written (\d+))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), written); it != std::sregex_iterator(); ++it)
        n += std::stoi((*it)[1]);
    return n;
}

// Six weekly meetings from 8 January 2024 at 09:00 UTC: the third
// (22 January) is cancelled, the fourth (29 January) moved to 14:00.
inline constexpr char kWeeklySeriesEvents[] =
    "BEGIN:VEVENT\r\nUID:weekly@example.com\r\nDTSTART:20240108T090000Z\r\nDTEND:20240108T093000Z\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE:20240122T090000Z\r\nSUMMARY:Weekly review\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly@example.com\r\nRECURRENCE-ID:20240129T090000Z\r\n"
    "DTSTART:20240129T140000Z\r\nDTEND:20240129T143000Z\r\nSUMMARY:Weekly review (moved)\r\nEND:VEVENT\r\n";
inline constexpr char kCalendarBegin[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora//Test//EN\r\n";
inline constexpr char kCalendarEnd[] = "END:VCALENDAR\r\n";
