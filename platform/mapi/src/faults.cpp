/*
 * Holds process-wide test hooks: fault knobs parsed once from an environment variable, plus
 * replaceable clock and sleep functions. Faults() builds its knobs on its first call, so the
 * variable must be set before any code touches a knob, and later changes to it are not seen. Now
 * and Sleep use an installed function first, then the knobs, then the real system clock or sleep.
 */
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "mapi/mapi_session.h"

namespace mapi {
namespace {

// "name=value,name=value"; unknown names and bad numbers are ignored so that
// a mistyped knob never changes anything else.
void ReadKnobs(const char* text, FaultKnobs& k) {
    std::string all = text ? text : "";
    size_t at = 0;
    while (at < all.size()) {
        // Items are split on commas; an item without '=' is skipped.
        size_t end = all.find(',', at);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(at, end - at);
        at = end + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string name = item.substr(0, eq);
        // openstore takes a text value, so it is handled before the number parse, which would
        // reject it.
        if (name == "openstore") {
            k.failOpenStore = item.substr(eq + 1);
            continue;
        }
        char* stop = nullptr;
        unsigned long long n = std::strtoull(item.c_str() + eq + 1, &stop, 10);
        // The whole value must be decimal. For "pass=2x", stop lands on 'x' and the item is
        // skipped, while an empty value leaves stop on the terminator and passes as 0.
        if (!stop || *stop) continue;
        // Names map to pointers to int members, so one assignment serves every counted knob.
        static const std::map<std::string, int FaultKnobs::*> counts = {
            {"neterr", &FaultKnobs::networkErrorsOnOpen},
            {"createmsg", &FaultKnobs::failCreateMessage},
            {"setprops", &FaultKnobs::failSetProps},
            {"init", &FaultKnobs::failInitialize},
            {"adminprofiles", &FaultKnobs::failAdminProfiles},
            {"createprofile", &FaultKnobs::failCreateProfile},
            {"createprofiledenied", &FaultKnobs::deniedCreateProfile},
            {"adminservices", &FaultKnobs::failAdminServices},
            {"servicetable", &FaultKnobs::failServiceTable},
            {"createservice", &FaultKnobs::failCreateService},
            {"createservicedenied", &FaultKnobs::deniedCreateService},
            {"configure", &FaultKnobs::failConfigure},
            {"logon", &FaultKnobs::failLogon},
            {"abwarn", &FaultKnobs::warnAddressBook},
            {"abfail", &FaultKnobs::failAddressBook},
            {"managestore", &FaultKnobs::failManageStore},
            {"storeentryid", &FaultKnobs::failStoreEntryId},
            {"queryrows", &FaultKnobs::failQueryRows},
            {"namedids", &FaultKnobs::failNamedIds},
            {"bigalloc", &FaultKnobs::failBigAllocations},
            {"savemsg", &FaultKnobs::failSaveMessage},
            {"killaftersave", &FaultKnobs::killAfterSave},
            {"killcreatestore", &FaultKnobs::killCreateStore},
            {"pass", &FaultKnobs::passBeforeFault},
        };
        // storecap and clock keep the full 64-bit number; the flag knobs are on for any nonzero
        // value.
        if (auto it = counts.find(name); it != counts.end()) k.*(it->second) = static_cast<int>(n);
        else if (name == "storecap") k.storeSizeCap = n;
        else if (name == "ansi") k.ansiOnlyStores = n != 0;
        else if (name == "nodocfile") k.refuseStreamDocfile = n != 0;
        else if (name == "nosleep") k.noSleep = n != 0;
        else if (name == "clock") k.fixedClock = n;
    }
}

std::function<FILETIME()>& Clock() {
    // A function-local static is built on first use, so a clock can be installed no matter how
    // statics are ordered.
    static std::function<FILETIME()> clock;
    return clock;
}

std::function<void(ULONG)>& Sleeper() {
    static std::function<void(ULONG)> sleep;
    return sleep;
}

}  // namespace

FaultKnobs& Faults() {
    // The lambda runs once, on the first call, and reads the variable only then.
    static FaultKnobs knobs = [] {
        FaultKnobs k;
        ReadKnobs(std::getenv("VELMORA_MAPI_FAULTS"), k);
        return k;
    }();
    return knobs;
}

void SetClock(std::function<FILETIME()> clock) { Clock() = std::move(clock); }

FILETIME Now() {
    if (Clock()) return Clock()();
    // A nonzero clock knob is a raw FILETIME value, split into its low and high 32 bits.
    if (std::uint64_t fixed = Faults().fixedClock)
        return FILETIME{static_cast<std::uint32_t>(fixed), static_cast<std::uint32_t>(fixed >> 32)};
    // 100-ns intervals between 1601-01-01 and the Unix epoch.
    constexpr std::uint64_t kEpochOffset = 116444736000000000ULL;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ticks = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
    std::uint64_t ft = ticks + kEpochOffset;
    return FILETIME{static_cast<std::uint32_t>(ft), static_cast<std::uint32_t>(ft >> 32)};
}

void SetSleep(std::function<void(ULONG)> sleep) { Sleeper() = std::move(sleep); }

void Sleep(ULONG milliseconds) {
    // An installed sleeper replaces the real wait entirely, so noSleep is not consulted.
    if (Sleeper()) return Sleeper()(milliseconds);
    if (!Faults().noSleep) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace mapi
