#include "runtime.h"

#include "dir_paths.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <openssl/crypto.h>

#include "calendar_event.h"
#include "com/fault_knobs.h"
#include "config_paths.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_id_file.h"
#include "text_buffer.h"

namespace notes {
namespace {

struct Hook {
    WORD event;
    EMHANDLER handler;
};

struct RunTime {
    int starts = 0;
    std::string programDir;  // ends in '/'
    IniValues ini;
    bool idUnlocked = false;
    bool addInsCalled = false;
    std::vector<void*> addIns;
    std::map<HEMREGISTRATION, Hook> hooks;
    HEMREGISTRATION nextHook = 1;
};

RunTime& State() {
    static RunTime state;
    return state;
}

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return !in.bad();
}

// A name or relative path from settings or a caller: '\' taken as '/', no
// "..", no empty or control-character part.
bool SafeRelative(const std::string& in, std::string* out) {
    std::string path = in;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path.front() == '/') return false;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F) return false;
    }
    *out = path;
    return true;
}

std::string DataDirectory() {
    std::string dir = IniValue("Directory");
    return sys::WithTrailingSlash(dir.empty() ? State().programDir : dir);
}

// The add-ins notes.ini names (EXTMGR_ADDINS, comma-separated; relative
// names in the program directory): each MainEntryPoint, once per run time.
void CallAddIns() {
    RunTime& s = State();
    if (s.addInsCalled) return;
    s.addInsCalled = true;
    std::stringstream list(IniValue("EXTMGR_ADDINS"));
    std::string name;
    while (std::getline(list, name, ',')) {
        if (name.empty()) continue;
        std::string path = name.front() == '/' ? name : s.programDir + name;
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        s.addIns.push_back(lib);
        using Entry = STATUS (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(lib, "MainEntryPoint"))) entry();
    }
}

// Asks the password hooks in the order they registered; true when one
// supplied a password.
bool AskPassword(const IdFile& id, const std::string& idPath, std::string* password) {
    std::vector<EMHANDLER> handlers;
    for (const auto& [handle, hook] : State().hooks)
        if (hook.event == EM_GETPASSWORD) handlers.push_back(hook.handler);
    for (EMHANDLER handler : handlers) {
        char buffer[256] = {};
        DWORD length = 0;
        std::string owner = id.user;
        void* args[7] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(sizeof buffer)), &length, buffer,
                         const_cast<char*>(idPath.c_str()), owner.data(), nullptr, nullptr};
        EMRECORD record{};
        record.EId = EM_GETPASSWORD;
        record.NotificationType = EM_REG_BEFORE;
        record.Ap = args;
        if (handler(&record) != ERR_BSAFE_EXTERNAL_PASSWORD) continue;
        // A length past the buffer's capacity is not believed.
        if (length > sizeof buffer) return false;
        password->assign(buffer, length);
        OPENSSL_cleanse(buffer, sizeof buffer);
        return true;
    }
    return false;
}

}  // namespace

bool ClientStarted() { return State().starts > 0; }

std::string IniValue(const std::string& name) {
    const IniValues& ini = State().ini;
    auto it = ini.find(name);
    return it == ini.end() ? std::string() : it->second;
}

STATUS NotesInitExtended(int argc, const char* const* argv) {
    RunTime& s = State();
    if (s.starts > 0) {
        ++s.starts;
        return NOERROR;
    }
    std::string programDir = argc > 0 && argv && argv[0] ? argv[0] : "";
    std::string iniPath;
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && argv[i][0] == '=') iniPath = argv[i] + 1;
    if (programDir.empty()) programDir = sys::AppDataDir() + "Notes/";
    programDir = sys::WithTrailingSlash(programDir);
    if (iniPath.empty()) iniPath = programDir + "notes.ini";
    std::string text;
    if (!ReadFile(iniPath, &text)) return ERR_NO_SUCH_FILE;
    s.programDir = programDir;
    s.ini = ParseNotesIni(text);
    s.idUnlocked = false;
    s.addInsCalled = false;
    s.starts = 1;
    return NOERROR;
}

void NotesTerm() {
    RunTime& s = State();
    if (s.starts == 0 || --s.starts > 0) return;
    s.ini.clear();
    s.hooks.clear();
    s.idUnlocked = false;
    for (void* lib : s.addIns) dlclose(lib);
    s.addIns.clear();
    FreeCalendarZones();
}

bool OSGetEnvironmentString(const char* name, char* value, WORD capacity) {
    if (!ClientStarted() || !name) return false;
    auto it = State().ini.find(name);
    if (it == State().ini.end()) return false;
    CopyText(it->second, value, capacity);
    return true;
}

STATUS OSPathNetConstruct(const char* port, const char* server, const char* file, char* path, WORD capacity) {
    (void)port;
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!file) return ERR_INVALID;
    std::string text = server && *server ? std::string(server) + "!!" + file : file;
    if (text.size() + 1 > capacity) return ERR_INVALID;
    CopyText(text, path, capacity);
    return NOERROR;
}

STATUS ResolveDatabasePath(const std::string& path, std::string* file) {
    size_t bang = path.find("!!");
    if (bang == std::string::npos) {
        std::string relative;
        if (!path.empty() && path.front() == '/') *file = path;
        else if (SafeRelative(path, &relative)) *file = DataDirectory() + relative;
        else return ERR_NO_SUCH_FILE;
        return NOERROR;
    }
    std::string root = IniValue("ServerRoot");
    std::string server = path.substr(0, bang), relative;
    if (root.empty() || server.empty()) return ERR_SERVER_UNREACHABLE;
    // A hierarchical server name ("Mail1/Acme") names one directory.
    for (char& c : server)
        if (c == '/' || c == '\\') c = '_';
    std::string serverDir;
    if (!SafeRelative(server, &serverDir)) return ERR_SERVER_UNREACHABLE;
    serverDir = sys::WithTrailingSlash(root) + serverDir;
    struct stat st;
    if (::stat(serverDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERR_SERVER_UNREACHABLE;
    if (!SafeRelative(path.substr(bang + 2), &relative)) return ERR_NO_SUCH_FILE;
    *file = serverDir + "/" + relative;
    return NOERROR;
}

namespace {

// The ID file notes.ini names (KeyFileName, relative to the data directory).
STATUS ReadIdFile(IdFile* id, std::string* path) {
    std::string keyFile = IniValue("KeyFileName"), relative, text;
    if (keyFile.empty()) return ERR_NO_SUCH_FILE;
    *path = keyFile.front() == '/' ? keyFile
            : SafeRelative(keyFile, &relative) ? DataDirectory() + relative
                                               : std::string();
    if (path->empty() || !ReadFile(*path, &text)) return ERR_NO_SUCH_FILE;
    return ParseIdFile(text, id) ? NOERROR : ERR_BAD_ID_FILE;
}

}  // namespace

std::string CurrentUser() {
    IdFile id;
    std::string path;
    return ReadIdFile(&id, &path) == NOERROR ? id.user : std::string();
}

STATUS SECKFMGetUserName(char* name, WORD capacity) {
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    IdFile id;
    std::string path;
    if (STATUS s = ReadIdFile(&id, &path)) return s;
    CopyText(id.user, name, capacity, Utf8Prefix);
    return NOERROR;
}

STATUS UnlockIdFile() {
    RunTime& s = State();
    if (s.idUnlocked) return NOERROR;
    if (com::TakeFault(Faults().lockedIdFile)) return ERR_ID_LOCKED;
    // A client without an ID file opens databases as an anonymous reader.
    if (IniValue("KeyFileName").empty()) {
        s.idUnlocked = true;
        return NOERROR;
    }
    IdFile id;
    std::string path;
    if (STATUS status = ReadIdFile(&id, &path)) return status;
    if (id.HasPassword()) {
        CallAddIns();
        std::string password;
        if (!AskPassword(id, path, &password)) return ERR_NO_PASSWORD;
        bool right = CheckIdPassword(id, password);
        OPENSSL_cleanse(password.data(), password.size());
        if (!right) return ERR_WRONG_PASSWORD;
    }
    s.idUnlocked = true;
    return NOERROR;
}

STATUS ExtensionRegister(WORD event, WORD flags, EMHANDLER handler, HEMREGISTRATION* handle) {
    (void)flags;
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!handler || !handle) return ERR_INVALID;
    RunTime& s = State();
    *handle = s.nextHook++;
    s.hooks[*handle] = Hook{event, handler};
    return NOERROR;
}

STATUS ExtensionDeregister(HEMREGISTRATION handle) {
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    return State().hooks.erase(handle) ? NOERROR : ERR_NOT_FOUND;
}

}  // namespace notes
