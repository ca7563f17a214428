/*
 * Reads fault-injection settings once from an environment variable into one process-wide knob set,
 * and lets callers reset that set or spend a knob picked by name. ReadEnvironment hands the text
 * to com::ReadKnobList and stores each recognised name in a FaultKnobs field. Names it does not
 * recognise fall through the chain and are ignored. Faults() builds the set on its first call.
 * After ResetFaults the variable is not read again.
 */
#include <cstdlib>

#include "com/fault_knobs.h"
#include "faults.h"

namespace gw {
namespace {

FaultKnobs ReadEnvironment() {
    FaultKnobs k;
    const char* text = std::getenv("VELMORA_GW_FAULTS");
    // A missing variable is passed as an empty list text, not as null.
    com::ReadKnobList(text ? text : "", [&](std::string_view name, unsigned long long value) {
        // Counts are clamped before they are narrowed to int. For example, 5000000000 becomes
        // 1000000 instead of wrapping.
        int n = value > 1000000 ? 1000000 : static_cast<int>(value);
        const std::string key(name);
        // On/off knobs treat any nonzero value as on. Keys with the "qi." or "add.field." prefix
        // go into per-name maps under the rest of the key, so "qi.x" is stored under "x".
        if (key == "password") k.refusePassword = n != 0;
        else if (key == "multilogin") k.multiLoginFails = n != 0;
        else if (key == "proxy") k.refuseProxy = n != 0;
        else if (key == "account") k.failAccount = n;
        else if (key == "archive") k.failArchive = n;
        else if (key == "archiveaccount") k.failArchiveAccount = n;
        else if (key == "rootfolder") k.failRootFolder = n;
        else if (key == "apimajor") k.apiMajor = n;
        else if (key == "item") k.failItemAt = n;
        else if (key.rfind("qi.", 0) == 0) k.failQueryInterface[key.substr(3)] = n;
        else if (key == "attachsave") k.failAttachmentSave = n;
        else if (key == "attachfault") k.attachmentFaultAt = n;
        else if (key == "add.folder") k.failFolderAdd = n;
        else if (key == "add.message") k.failMessageAdd = n;
        else if (key == "add.entry") k.failEntryAdd = n;
        else if (key == "add.member") k.failMemberAdd = n;
        else if (key.rfind("add.field.", 0) == 0) k.failFieldAdd[key.substr(10)] = n;
        else if (key == "allfolders") k.allFoldersMissing = n;
        else if (key == "countextra") k.extraCount = n;
        else if (key == "killafterwrite") k.killAfterKeyPut = n;
        else if (key == "killafteradd") k.killAfterAdd = n;
    });
    return k;
}

}  // namespace

FaultKnobs& Faults() {
    // A function-local static is built once, on the first call, and later calls share it.
    static FaultKnobs knobs = ReadEnvironment();
    return knobs;
}

// Assigning defaults disarms every knob. The environment is not read again.
void ResetFaults() { Faults() = FaultKnobs{}; }

bool TakeNamedFault(std::map<std::string, int>& knobs, const std::string& name) {
    auto it = knobs.find(name);
    // A name that is absent never faults. A name that is present is counted off through
    // com::TakeFault.
    return it != knobs.end() && com::TakeFault(it->second);
}

}  // namespace gw
