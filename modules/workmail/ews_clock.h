// The one seam for time in the transport: the clock that schedules keepalive
// signals and token renewals, and the waits between busy retries. Tests put a
// fake clock in place so that waits of seconds take no time.
#pragma once

#include <cstdint>

class EwsClock {
public:
    virtual ~EwsClock() = default;
    // Seconds since the epoch.
    virtual int64_t Now() = 0;
    virtual void Wait(int seconds) = 0;
};

// The clock in use: the system clock unless a test set another.
EwsClock& Clock();
// nullptr puts the system clock back.
void SetClock(EwsClock* clock);
