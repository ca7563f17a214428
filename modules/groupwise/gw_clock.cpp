/*
 * Supplies the clock for polls: a system clock over the steady clock and thread sleep, or
 * whichever clock SetClock installed, until SetClock(nullptr) restores the system one.
 */
#include "gw_clock.h"

#include <chrono>
#include <thread>

namespace {

class SystemClock : public GwClock {
public:
    long long NowMs() override {
        // Steady time cannot jump when the wall clock is set, so elapsed spans stay true.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(int Milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    }
};

GwClock* gClock = nullptr;

}  // namespace

GwClock& Clock() {
    static SystemClock system;
    return gClock ? *gClock : system;
}

void SetClock(GwClock* Clock) { gClock = Clock; }
