/*
 * Supplies the transport's time: a system clock in whole Unix seconds with blocking waits, reached
 * through Clock(). SetClock can swap in another EwsClock until nullptr restores the system one.
 */
#include "ews_clock.h"

#include <chrono>
#include <thread>

namespace {

class SystemClock : public EwsClock {
public:
    int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void Wait(int seconds) override { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
};

SystemClock gSystemClock;
EwsClock* gClock = &gSystemClock;

}  // namespace

EwsClock& Clock() { return *gClock; }

void SetClock(EwsClock* clock) { gClock = clock ? clock : &gSystemClock; }
