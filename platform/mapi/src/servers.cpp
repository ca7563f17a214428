/*
 * Maps server and mailbox names onto a directory tree under the app data folder. Each server is a
 * directory that holds one store file per mailbox, archive files named .archive.<mailbox>.<guid>,
 * and an optional .addressbook.json. Lookups match existing names through FindNameNoCase and build
 * paths from the name as found on disk. Creation goes through MakeServerDir, which reuses a
 * matching directory before making a new one. GUIDs are normalised to 36 lower-case characters
 * before they become part of any file name.
 */
#include "mapi/mapi_servers.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "config_paths.h"
#include "file_names.h"
#include "mapi/mapi_address_json.h"
#include "server_paths.h"

namespace mapi {
namespace {

constexpr char kArchivePrefix[] = ".archive.";
constexpr char kAddressBook[] = ".addressbook.json";

// The server's directory as it exists, found by name.
bool FindServerDir(const std::string& server, std::string* dir) {
    std::string root = ServersDir(), found;
    if (root.empty() || !FindNameNoCase(root, server, &found)) return false;
    *dir = root + found + "/";
    return true;
}

// A GUID text, with or without braces, in lower case without them; false
// for anything else.
bool NormalGuid(std::string text, std::string* out) {
    // A braced form loses its braces only when it is exactly 38 characters long. Dashes must stand
    // at offsets 8, 13, 18 and 23 and every other character must be a hex digit, which is lowered
    // in place.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    for (size_t k = 0; k < text.size(); ++k) {
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? text[k] != '-' : !std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
        text[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    }
    *out = text;
    return true;
}

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// The server's directory, made (0700) when it is not there yet.
HRESULT MakeServerDir(const std::string& server, std::string* dir) {
    // An existing directory wins whatever its case, so Srv and srv share one directory; only a new
    // directory takes the caller's spelling.
    if (FindServerDir(server, dir)) return S_OK;
    std::string root = ServersDir();
    if (root.empty()) return MAPI_E_NOT_FOUND;
    *dir = root + server + "/";
    return sys::MakePrivateDirs(root + server) ? S_OK : MAPI_E_NO_ACCESS;
}

}  // namespace

std::string ServersDir() {
    std::string base = sys::AppDataDir();
    // An empty app data folder yields an empty root, which every caller here treats as not found.
    return base.empty() ? std::string() : base + "mapi-servers/";
}

bool IsServerStorePath(const std::string& path) {
    std::string root = ServersDir();
    // A plain prefix test on the text; the path is not resolved first.
    return !root.empty() && path.compare(0, root.size(), root) == 0;
}

HRESULT FindMailboxStore(const std::string& server, const std::string& mailbox, std::string* path) {
    if (!IsBareName(server) || !IsBareName(mailbox)) return MAPI_E_INVALID_PARAMETER;
    std::string dir, found;
    if (!FindServerDir(server, &dir) || !FindNameNoCase(dir, mailbox, &found)) return MAPI_E_NOT_FOUND;
    *path = dir + found;
    return S_OK;
}

HRESULT FindArchiveStore(const std::string& server, const std::string& mailbox, const std::string& guid,
                         std::string* path) {
    std::string mailboxPath, normal;
    if (!NormalGuid(guid, &normal)) return MAPI_E_INVALID_PARAMETER;
    HRESULT hr = FindMailboxStore(server, mailbox, &mailboxPath);
    if (Failed(hr)) return hr;
    size_t slash = mailboxPath.rfind('/');
    // The archive sits beside the mailbox file and uses its name as found, so root/srv/alice with
    // guid g becomes root/srv/.archive.alice.g.
    std::string archive = mailboxPath.substr(0, slash + 1) + kArchivePrefix + mailboxPath.substr(slash + 1) + "." + normal;
    if (::access(archive.c_str(), F_OK) != 0) return MAPI_E_NOT_FOUND;
    *path = archive;
    return S_OK;
}

HRESULT NewServerStorePath(const std::string& server, const std::string& mailbox, const std::string& guid,
                           std::string* path) {
    if (!IsBareName(server) || !IsBareName(mailbox)) return MAPI_E_INVALID_PARAMETER;
    std::string normal;
    if (!guid.empty() && !NormalGuid(guid, &normal)) return MAPI_E_INVALID_PARAMETER;
    std::string dir;
    HRESULT hr = MakeServerDir(server, &dir);
    if (Failed(hr)) return hr;
    *path = normal.empty() ? dir + mailbox : dir + kArchivePrefix + mailbox + "." + normal;
    return S_OK;
}

std::vector<std::string> ListServers() {
    std::string root = ServersDir();
    return root.empty() ? std::vector<std::string>() : ListNames(root, true);
}

std::vector<std::string> ListMailboxes(const std::string& server) {
    std::string dir;
    return FindServerDir(server, &dir) ? ListNames(dir, false) : std::vector<std::string>();
}

std::vector<std::string> ListArchives(const std::string& server, const std::string& mailbox) {
    std::vector<std::string> guids;
    std::string dir;
    if (!FindServerDir(server, &dir)) return guids;
    std::string prefix = std::string(kArchivePrefix) + mailbox + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return guids;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name, guid;
        // The prefix match ignores case and the tail must be a GUID, so other files are skipped;
        // results come back normalised and sorted.
        if (name.size() > prefix.size() && strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) == 0 &&
            NormalGuid(name.substr(prefix.size()), &guid))
            guids.push_back(guid);
    }
    closedir(d);
    std::sort(guids.begin(), guids.end());
    return guids;
}

HRESULT ReadAddressBook(const std::string& server, std::vector<AddressContainer>* containers) {
    containers->clear();
    std::string dir, text, error;
    if (!FindServerDir(server, &dir)) return MAPI_E_NOT_FOUND;
    // A server without an address book file reads as one with no containers.
    if (::access((dir + kAddressBook).c_str(), F_OK) != 0) return S_OK;
    if (!ReadWholeFile(dir + kAddressBook, &text)) return MAPI_E_CORRUPT_DATA;
    Json root(cJSON_Parse(text.c_str()));
    return AddressBookFromJson(cJSON_GetObjectItemCaseSensitive(root.get(), "containers"), containers, &error)
               ? S_OK
               : MAPI_E_CORRUPT_DATA;
}

HRESULT WriteAddressBook(const std::string& server, const std::vector<AddressContainer>& containers) {
    std::string dir;
    if (!IsBareName(server)) return MAPI_E_INVALID_PARAMETER;
    HRESULT hr = MakeServerDir(server, &dir);
    if (Failed(hr)) return hr;
    Json root(cJSON_CreateObject());
    cJSON_AddItemToObject(root.get(), "containers", AddressBookToJson(containers));
    char* text = cJSON_Print(root.get());
    if (!text) return MAPI_E_NOT_ENOUGH_MEMORY;
    // The printed JSON plus a trailing newline replaces the file in one step.
    bool ok = WriteFileAtomically(dir + kAddressBook, std::string(text) + "\n");
    cJSON_free(text);
    return ok ? S_OK : MAPI_E_CALL_FAILED;
}

}  // namespace mapi
