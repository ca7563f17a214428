// Time for the polls of GroupWise queries; tests put in their own clock so a
// query that never completes costs no real minute.
#pragma once

class GwClock {
public:
    virtual ~GwClock() = default;
    virtual long long NowMs() = 0;
    virtual void SleepMs(int Milliseconds) = 0;
};

// The clock in force: the system's, unless a test set one (null: back to it).
GwClock& Clock();
void SetClock(GwClock* Clock);
