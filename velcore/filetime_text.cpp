#include "filetime_text.h"

#include "velcore.h"
#include "text_util.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace velcore {

std::string FileTimeText(const FILETIME& date) {
    using namespace std::chrono;
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr int64_t kSecondsPerDay = 86'400;
    // Days from 1601-01-01 to 1970-01-01.
    constexpr int64_t kEpochDays = 134'774;
    const uint64_t ticks = (static_cast<uint64_t>(date.dwHighDateTime) << 32) | date.dwLowDateTime;
    const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond);
    const int64_t dayNumber = seconds / kSecondsPerDay;
    const int64_t secondOfDay = seconds % kSecondsPerDay;
    const year_month_day ymd{sys_days{days{dayNumber - kEpochDays}}};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return text;
}

}  // namespace velcore

VELCORE_API void com_FileTimeToText(const FILETIME* Date, char* Out, size_t OutCap) {
    velcore::CopyOut(Date ? velcore::FileTimeText(*Date) : std::string(), Out, OutCap);
}
