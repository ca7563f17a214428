// A VelcoreApi whose logon-test and folder-list entry points note each call
// as a line of text, in order, and answer from a script: for call-order
// tables.
#pragma once

#include "velcore_api.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace fake_velcore {

// The calls recorded and the answers to give, shared by every entry point through gScript.
struct Script {
    std::vector<std::string> calls;
    // What LoadLibraries returns.
    int loadResult = 0;
    std::deque<int> realLogonResults;  // answers of the Param 1 logons; 0 when none left
    std::vector<std::string> folderTexts;  // what GetFolderNames hands its callback
};
// One global script; Start resets it, so each test must call Start before using the API.
inline Script gScript;

// Null pointers are logged as "(null)" rather than building a std::string from null.
inline std::string Text(const char* text) { return text ? text : "(null)"; }

inline int UpdateParams(const char* switches) {
    gScript.calls.push_back("UpdateParams " + Text(switches));
    return 0;
}
inline int LoadLibraries(int source, int target) {
    gScript.calls.push_back("LoadLibraries " + std::to_string(source) + " " + std::to_string(target));
    return gScript.loadResult;
}
inline int Logon(int reader, const char* user, const char* password, char* database, const char* misc,
                 const char* extra1, const char*, const char*, const char*, const char*, const char*,
                 char* info, int checkValue, int param, int adrType, const char* tag, StatusMsgProc) {
    // The five unnamed strings and the status callback are not recorded.
    gScript.calls.push_back("Logon " + std::to_string(reader) + " " + Text(user) + " " + Text(password) + " " +
                            Text(database) + " " + Text(misc) + " [" + Text(extra1) + "] info[" + Text(info) +
                            "] check " + std::to_string(checkValue) + " param " + std::to_string(param) +
                            " adr " + std::to_string(adrType) + " " + Text(tag));
    // Only logons with param 1 take an answer from the queue, in order; all other logons return 0.
    if (param != 1 || gScript.realLogonResults.empty()) return 0;
    const int result = gScript.realLogonResults.front();
    gScript.realLogonResults.pop_front();
    return result;
}
inline int Logoff(int shutdown) {
    gScript.calls.push_back("Logoff " + std::to_string(shutdown));
    return 0;
}
inline int Terminate() {
    gScript.calls.push_back("Terminate");
    return 0;
}
// Expands "%HOME%" to "/home/ann".
inline int ExpandEnv(char* text, size_t capacity) {
    gScript.calls.push_back("ExpandEnv " + Text(text) + " " + std::to_string(capacity));
    std::string expanded = text;
    // Only the first "%HOME%" is replaced (6 characters).
    if (const size_t at = expanded.find("%HOME%"); at != std::string::npos) expanded.replace(at, 6, "/home/ann");
    // If the result plus its terminator does not fit, 0 is returned and `text` is left unchanged;
    // "%HOME%/x" with capacity 16 gives "/home/ann/x" (11 characters) and returns 1.
    if (expanded.size() >= capacity) return 0;
    expanded.copy(text, expanded.size());
    text[expanded.size()] = 0;
    return 1;
}
inline int GetFolderNames(const char* database, FolderNameProc folderName) {
    gScript.calls.push_back("GetFolderNames " + Text(database));
    // Calls the callback once per scripted folder text, in order, and always returns 0.
    for (const std::string& folder : gScript.folderTexts) folderName(folder.c_str());
    return 0;
}
inline void Logit(const char* format, ...) {
    // vsnprintf cuts a longer message to 1023 characters.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gScript.calls.push_back(std::string("Log ") + line);
}

// A fresh script and the API that follows it.
inline VelcoreApi Start() {
    gScript = {};
    // Value-initialised, so any entry point not set below stays null.
    VelcoreApi api{};
    api.UpdateParams = &UpdateParams;
    api.LoadLibraries = &LoadLibraries;
    api.Logon = &Logon;
    api.Logoff = &Logoff;
    api.Terminate = &Terminate;
    api.Logit = &Logit;
    api.ExpandEnv = &ExpandEnv;
    api.GetFolderNames = &GetFolderNames;
    return api;
}

}  // namespace fake_velcore
