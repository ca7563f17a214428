// The series tables of the calendar and task readers, kept for one folder:
// repeating series met (instances counted, duration of the first), series
// written whole as one repeating entry, and the last all-day entry handed
// on. Looked up by the series' "ApptUNID".
#pragma once

#include <string>

struct RepeatSeries {
    int instances = 0;        // instances met; -1 starts the count again
    int singleInstances = 0;  // instances whose date list held one date
    long long duration = 0;   // minutes, end minus start of the first met
};

inline constexpr size_t kMaxRepeatSeries = 4999;
inline constexpr size_t kMaxConvertedSeries = 5000;

// The series of that id, or null.
RepeatSeries* FindRepeatSeries(const std::string& Id);
// Adds a series; null when the table is full.
RepeatSeries* AddRepeatSeries(const std::string& Id, long long Duration);
size_t RepeatSeriesCount();
void FreeRepeatSeries();

bool SeriesConverted(const std::string& Id);
// False when the table is full (the series is then not remembered).
bool MarkSeriesConverted(const std::string& Id);
void FreeConvertedSeries();

// The series' id and start of the last entry handed on, for the check of
// an all-day entry met again.
std::string& LastAllDayUnid();
