/*
 * Keeps each session's debug copies in one folder per logon user. PrepareDebugFolder, run at
 * logon, resets all state and creates the folder only when the mail, contact or calendar debug
 * switch is on. KeepDebugCopy then copies files into it while the folder is set. Running numbers
 * are counted per kind, so every kind starts at 0 again after each PrepareDebugFolder.
 */
#include "debug_copies.h"

#include "workmail_settings.h"

#include "velcore.h"

#include <map>
#include <vector>

namespace {

std::string gDebugFolder;                // ends in '/'; empty without a copy switch
std::map<std::string, int> gNextNumber;  // by kind of copy

}  // namespace

void PrepareDebugFolder(const std::string& UserId) {
    gDebugFolder.clear();
    gNextNumber.clear();
    if (!gWm.mailDebug && !gWm.conDebug && !gWm.calDebug) return;
    // With no '@' in UserId, find gives npos and the whole id becomes the name.
    std::string name = gWm.debugFolder.empty() ? UserId.substr(0, UserId.find('@')) : gWm.debugFolder;
    // The name goes into a NUL-terminated buffer so that com_MakeValidDosName can clean it in
    // place.
    std::vector<char> cleaned(name.begin(), name.end());
    cleaned.push_back('\0');
    com_MakeValidDosName(cleaned.data(), cleaned.size(), 1);
    name = cleaned.data();
    char base[1024] = "";
    com_GetGlobal(GLOBAL_BASEDIR, base, sizeof base);
    const std::string folder = std::string(base) + "debug/" + name + "/";
    if (!com_mkdir(folder.c_str())) {
        com_Log("VL Warning: cannot create the debug folder %s; no debug copies are kept", folder.c_str());
        return;
    }
    gDebugFolder = folder;
}

// operator[] makes an unseen kind start at 0, so the first call for "cont" answers 0 and the next
// one answers 1.
int NextDebugNumber(const std::string& Kind) { return gNextNumber[Kind]++; }

std::string KeepDebugCopy(const std::string& File, const std::string& Name) {
    if (gDebugFolder.empty()) return {};
    const std::string copy = gDebugFolder + Name;
    if (com_fcopy(File.c_str(), copy.c_str()) >= 0) return copy;
    com_Log("VL Warning: cannot copy %s to %s", File.c_str(), copy.c_str());
    return {};
}
