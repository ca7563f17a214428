// Wall-clock times of the process's zone (TZ) against the UTC times mapidump
// writes, and test names of zones, for the calendar tests that run in more
// than one zone.
#pragma once

#include <time.h>

#include <string>

// A time as mapidump writes it ("2024-07-02T03:30:00Z") on the wall clock
// of the process's zone, to the minute ("2024-07-01 23:30"); empty when it
// is not a time.
inline std::string LocalTextOfUtc(const std::string& Utc) {
    struct tm t {};
    if (!strptime(Utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t)) return "";
    const time_t at = timegm(&t);
    struct tm local {};
    localtime_r(&at, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// A local wall time ("2024-07-04 00:00") of the process's zone as mapidump
// writes UTC times ("2024-07-04T04:00:00Z"); empty when it is not a time.
inline std::string UtcTextOfLocal(const std::string& Local) {
    struct tm t {};
    if (!strptime(Local.c_str(), "%Y-%m-%d %H:%M", &t)) return "";
    t.tm_isdst = -1;
    const time_t at = mktime(&t);
    struct tm utc {};
    gmtime_r(&at, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// An IANA zone id as a test name ("America_New_York").
inline std::string ZoneTestName(std::string Zone) {
    for (char& c : Zone)
        if (c == '/') c = '_';
    return Zone;
}
