#include "notes/notes_faults.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "com/fault_knobs.h"
#include "timedate.h"

namespace notes {
namespace {

void ReadKnobs(std::string_view text, FaultKnobs& k) {
    static const std::map<std::string_view, int FaultKnobs::*> counts = {
        {"busyopen", &FaultKnobs::busyOnOpen},       {"busyread", &FaultKnobs::busyOnRead},
        {"busynote", &FaultKnobs::busyOnNote},
        {"busyupdate", &FaultKnobs::busyOnUpdate},   {"busyattach", &FaultKnobs::busyOnAttach},
        {"locked", &FaultKnobs::lockedIdFile},       {"compact", &FaultKnobs::compactingAfter},
        {"unreachable", &FaultKnobs::unreachable},   {"create", &FaultKnobs::failCreate},
        {"itemset", &FaultKnobs::failItemSet},       {"foldercreate", &FaultKnobs::failFolderCreate},
        {"folderadd", &FaultKnobs::failFolderAdd},   {"idtable", &FaultKnobs::failIdTable},
        {"attach", &FaultKnobs::failAttach},         {"extract", &FaultKnobs::failExtract},
        {"search", &FaultKnobs::failSearch},         {"pagesize", &FaultKnobs::pageSize},
        {"mimebody", &FaultKnobs::failMimeBody},     {"killupdate", &FaultKnobs::killAfterUpdate},
        {"refuseupdate", &FaultKnobs::refuseUpdateAt}, {"killsync", &FaultKnobs::killAfterSync},
        {"failsync", &FaultKnobs::failSync},
    };
    com::ReadKnobList(text, [&](std::string_view name, unsigned long long value) {
        if (auto it = counts.find(name); it != counts.end())
            k.*(it->second) = static_cast<int>(std::min<unsigned long long>(value, 1u << 30));
        else if (name == "nosleep") k.noSleep = value != 0;
        else if (name == "clock") k.fixedClock = value;
        else if (name == "nortf") k.noRtfLibrary = value != 0;
        else if (name == "nohtml") k.noHtmlLibrary = value != 0;
    });
}

std::function<TIMEDATE()>& Clock() {
    static std::function<TIMEDATE()> clock;
    return clock;
}

std::function<void(DWORD)>& Sleeper() {
    static std::function<void(DWORD)> sleep;
    return sleep;
}

}  // namespace

FaultKnobs& Faults() {
    static FaultKnobs knobs = [] {
        FaultKnobs k;
        if (const char* text = std::getenv("VELMORA_NOTES_FAULTS")) ReadKnobs(text, k);
        return k;
    }();
    return knobs;
}

void SetFaults(std::string_view list) {
    Faults() = FaultKnobs{};
    ReadKnobs(list, Faults());
}

void SetClock(std::function<TIMEDATE()> clock) { Clock() = std::move(clock); }

TIMEDATE Now() {
    if (Clock()) return Clock()();
    if (std::uint64_t fixed = Faults().fixedClock)
        return TIMEDATE{{static_cast<DWORD>(fixed), static_cast<DWORD>(fixed >> 32)}};
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return FromUnixMillis(std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), 0, false);
}

void SetSleep(std::function<void(DWORD)> sleep) { Sleeper() = std::move(sleep); }

void Sleep(DWORD milliseconds) {
    if (Sleeper()) return Sleeper()(milliseconds);
    if (!Faults().noSleep) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace notes
