/*
 * Converts Unix seconds to local-time OLE dates and formats OLE dates as text. The local offset is
 * added on the way in, so formatting reads the clock fields as UTC.
 */
#include "ole_date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr double kUnixEpochOleDays = 25569.0;  // 1 January 1970
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

double OleDateFromUnix(long long unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    // At offset +3600, Unix 0 gives 25569 + 3600/86400 ≈ 25569.0417.
    return kUnixEpochOleDays + static_cast<double>(unixSeconds + local.tm_gmtoff) / kSecondsPerDay;
}

std::string OleDateText(double oleDate) {
    const long long localSeconds = std::llround((oleDate - kUnixEpochOleDays) * kSecondsPerDay);
    const time_t asUtc = static_cast<time_t>(localSeconds);
    struct tm f {};
    // gmtime_r, not localtime_r, because the seconds already hold local time.
    gmtime_r(&asUtc, &f);
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", f.tm_mon + 1, f.tm_mday,
                  f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
    return text;
}
