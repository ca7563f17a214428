/*
 * Keeps each profile as one JSON file in a directory under the config directory, located through
 * FindNameNoCase. ToText and FromText convert between ProfileData and that JSON, with section
 * values keyed by hex property tag. Create and Copy write new files under a directory lock and
 * give each a fresh generation. Save merges the in-memory profile into the file only while that
 * file still carries the same generation. The default profile's name lives in the registry.
 */
#include "profile.h"

#include <cjson/cJSON.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config_paths.h"
#include "entry_id.h"
#include "hex_text.h"
#include "file_names.h"
#include "mapi/mapi_text.h"
#include "registry_store.h"

namespace mapi {

// Linear search by 16-byte uid. The returned pointer points into services and stays valid only
// until that vector next grows.
ServiceRecord* ProfileData::FindService(const std::string& uid) {
    for (ServiceRecord& s : services)
        if (s.uid == uid) return &s;
    return nullptr;
}

namespace profiles {
namespace {

constexpr char kDefaultKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
constexpr char kDefaultValue[] = "DefaultProfile";

// Lets Json own a built or parsed tree, so every return from ToText and FromText frees it.
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Empty when no config directory is known, and callers treat that as no profiles. The trailing
// slash lets file names be appended directly.
std::string Dir() {
    std::string config = sys::ConfigDir();
    return config.empty() ? std::string() : config + "mapi-profiles/";
}

// Each value is keyed by its full tag as eight upper-case hex digits. For example, id 0x3001 with
// PT_STRING8 (0x001E) becomes "0x3001001E". ANSI text is stored as UTF-8 and binary as hex; values
// of other types are left out.
cJSON* SectionToJson(const PropMap& section) {
    cJSON* obj = cJSON_CreateObject();
    for (const auto& [id, v] : section) {
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", static_cast<unsigned>(PROP_TAG(v.type, id)));
        switch (v.type) {
        // The value travels through a double, which holds every 32-bit PT_LONG value exactly.
        case PT_LONG: cJSON_AddNumberToObject(obj, key, static_cast<double>(v.i)); break;
        case PT_BOOLEAN: cJSON_AddBoolToObject(obj, key, v.i != 0); break;
        case PT_STRING8: cJSON_AddStringToObject(obj, key, AnsiToUtf8(v.s).c_str()); break;
        case PT_UNICODE: cJSON_AddStringToObject(obj, key, v.s.c_str()); break;
        case PT_BINARY: cJSON_AddStringToObject(obj, key, sys::HexText(v.s, sys::HexCase::kUpper).c_str()); break;
        default: break;  // sections take no other types
        }
    }
    return obj;
}

// strtoul in base 16 accepts the "0x" prefix that SectionToJson writes. A key that is not fully
// consumed or exceeds 32 bits, an unsupported type, or a value of the wrong JSON kind fails the
// whole section. Entries read before the failure remain in section.
bool SectionFromJson(const cJSON* obj, PropMap* section) {
    if (!cJSON_IsObject(obj)) return false;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, obj) {
        char* end = nullptr;
        unsigned long tag = std::strtoul(item->string, &end, 16);
        if (*end || tag > 0xFFFFFFFFul) return false;
        Value v;
        v.type = PROP_TYPE(static_cast<ULONG>(tag));
        switch (v.type) {
        case PT_LONG:
            if (!cJSON_IsNumber(item)) return false;
            // Converting the double truncates toward zero, with no range check.
            v.i = static_cast<std::int64_t>(item->valuedouble);
            break;
        case PT_BOOLEAN:
            if (!cJSON_IsBool(item)) return false;
            v.i = cJSON_IsTrue(item);
            break;
        case PT_STRING8:
        case PT_UNICODE:
        case PT_BINARY:
            if (!cJSON_IsString(item)) return false;
            // PT_STRING8 text is converted from UTF-8 back to ANSI, and PT_BINARY text is replaced
            // by the bytes its hex decodes to.
            v.s = item->valuestring;
            if (v.type == PT_STRING8) v.s = Utf8ToAnsi(v.s);
            if (v.type == PT_BINARY && !sys::HexBytes(item->valuestring, &v.s)) return false;
            break;
        default: return false;
        }
        (*section)[PROP_ID(static_cast<ULONG>(tag))] = std::move(v);
    }
    return true;
}

// Writes the name, generation, each service with its uid in hex and its section, and the global
// section. A null result from cJSON_Print is raised as bad_alloc.
std::string ToText(const ProfileData& p) {
    Json root(cJSON_CreateObject());
    cJSON_AddStringToObject(root.get(), "name", p.name.c_str());
    cJSON_AddStringToObject(root.get(), "generation", p.generation.c_str());
    cJSON* services = cJSON_AddArrayToObject(root.get(), "services");
    for (const ServiceRecord& s : p.services) {
        cJSON* o = cJSON_CreateObject();
        cJSON_AddItemToArray(services, o);
        cJSON_AddStringToObject(o, "uid", sys::HexText(s.uid, sys::HexCase::kUpper).c_str());
        cJSON_AddStringToObject(o, "service", s.name.c_str());
        cJSON_AddStringToObject(o, "display_name", s.displayName.c_str());
        cJSON_AddItemToObject(o, "section", SectionToJson(s.section));
    }
    cJSON_AddItemToObject(root.get(), "global", SectionToJson(p.global));
    char* text = cJSON_Print(root.get());
    if (!text) throw std::bad_alloc();
    std::string out = std::string(text) + "\n";
    cJSON_free(text);
    return out;
}

// Text that does not parse gives a null root; lookups on it return null and fail the checks below.
// Requires a string name and generation, a services array and a global object. Any malformed
// service fails the whole parse, possibly after p is partly filled, so callers pass a fresh
// ProfileData.
bool FromText(const std::string& text, ProfileData* p) {
    Json root(cJSON_Parse(text.c_str()));
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(root.get(), "name");
    const cJSON* generation = cJSON_GetObjectItemCaseSensitive(root.get(), "generation");
    const cJSON* services = cJSON_GetObjectItemCaseSensitive(root.get(), "services");
    if (!cJSON_IsString(name) || !cJSON_IsString(generation) || !cJSON_IsArray(services)) return false;
    p->name = name->valuestring;
    p->generation = generation->valuestring;
    const cJSON* o = nullptr;
    cJSON_ArrayForEach(o, services) {
        ServiceRecord s;
        const cJSON* uid = cJSON_GetObjectItemCaseSensitive(o, "uid");
        const cJSON* service = cJSON_GetObjectItemCaseSensitive(o, "service");
        const cJSON* display = cJSON_GetObjectItemCaseSensitive(o, "display_name");
        // Each uid must decode to exactly 16 bytes, matching the 16-byte strings that UidOf and
        // kGlobalSection produce.
        if (!cJSON_IsString(uid) || !sys::HexBytes(uid->valuestring, &s.uid) || s.uid.size() != 16 ||
            !cJSON_IsString(service) || !cJSON_IsString(display) ||
            !SectionFromJson(cJSON_GetObjectItemCaseSensitive(o, "section"), &s.section))
            return false;
        s.name = service->valuestring;
        s.displayName = display->valuestring;
        p->services.push_back(std::move(s));
    }
    return SectionFromJson(cJSON_GetObjectItemCaseSensitive(root.get(), "global"), &p->global);
}

// The file of an existing profile, found by name.
HRESULT FindFile(const std::string& name, std::string* path) {
    // The name must pass IsBareName before it is used to look up an entry in the directory.
    if (!IsBareName(name)) return MAPI_E_INVALID_PARAMETER;
    std::string dir = Dir(), found;
    // found is the directory entry's own spelling, so path names the file that actually exists.
    if (dir.empty() || !FindNameNoCase(dir, name, &found)) return MAPI_E_NOT_FOUND;
    *path = dir + found;
    return S_OK;
}

HRESULT ReadFile(const std::string& path, ProfileData* p) {
    std::string text;
    if (!ReadWholeFile(path, &text)) return MAPI_E_NOT_FOUND;
    return FromText(text, p) ? S_OK : MAPI_E_CORRUPT_DATA;
}

// Hex of 16 random bytes, giving 32 characters.
std::string NewGeneration() { return sys::HexText(RandomUid(), sys::HexCase::kUpper); }

// Writes a new profile file under the directory lock; MAPI_E_NO_ACCESS when
// the name is taken.
HRESULT WriteNew(const ProfileData& p) {
    // The directory is created without its trailing slash before the lock, because DirLock needs
    // it to exist.
    std::string dir = Dir(), taken;
    if (dir.empty() || !sys::MakePrivateDirs(dir.substr(0, dir.size() - 1))) return MAPI_E_NO_ACCESS;
    DirLock lock(dir);
    if (!lock.held()) return MAPI_E_NO_ACCESS;
    // The name check runs under the lock, so two processes cannot both create the same name. A
    // match found by FindNameNoCase counts as taken.
    if (FindNameNoCase(dir, p.name, &taken)) return MAPI_E_NO_ACCESS;
    return WriteFileAtomically(dir + p.name, ToText(p)) ? S_OK : MAPI_E_CALL_FAILED;
}

}  // namespace

HRESULT Load(const std::string& name, std::shared_ptr<ProfileData>* out) {
    std::string path;
    HRESULT hr = FindFile(name, &path);
    if (Failed(hr)) return hr;
    auto p = std::make_shared<ProfileData>();
    hr = ReadFile(path, p.get());
    if (Failed(hr)) return hr;
    *out = std::move(p);
    return S_OK;
}

HRESULT Create(const std::string& name) {
    if (!IsBareName(name)) return MAPI_E_INVALID_PARAMETER;
    ProfileData p;
    p.name = name;
    p.generation = NewGeneration();
    return WriteNew(p);
}

// FindFile locates the file before the lock is taken, and the unlink happens under it. If the
// deleted profile was the default, the registry default is cleared, and the result of that write
// is ignored.
HRESULT Delete(const std::string& name) {
    std::string path;
    HRESULT hr = FindFile(name, &path);
    if (Failed(hr)) return hr;
    DirLock lock(Dir());
    if (!lock.held()) return MAPI_E_NO_ACCESS;
    if (::unlink(path.c_str()) != 0) return errno == ENOENT ? MAPI_E_NOT_FOUND : MAPI_E_NO_ACCESS;
    if (strcasecmp(DefaultName().c_str(), name.c_str()) == 0) SetDefault("");
    return S_OK;
}

// The copy gets a new generation, so saves from holders of the source profile never reach the
// copy's file.
HRESULT Copy(const std::string& from, const std::string& to) {
    if (!IsBareName(to)) return MAPI_E_INVALID_PARAMETER;
    std::shared_ptr<ProfileData> p;
    HRESULT hr = Load(from, &p);
    if (Failed(hr)) return hr;
    p->name = to;
    p->generation = NewGeneration();
    return WriteNew(*p);
}

// Returns S_OK without writing when the profile has no generation, its file is gone, or the file
// now carries another generation. Such saves are dropped silently.
HRESULT Save(const ProfileData& p) {
    if (p.generation.empty()) return S_OK;
    std::string path;
    if (Failed(FindFile(p.name, &path))) return S_OK;
    DirLock lock(Dir());
    if (!lock.held()) return MAPI_E_NO_ACCESS;
    ProfileData onDisk;
    if (Failed(ReadFile(path, &onDisk)) || onDisk.generation != p.generation) return S_OK;
    // Another process may have changed the profile since this one read it:
    // its services and values stay, ours replace theirs by uid and tag.
    for (const ServiceRecord& s : p.services) {
        if (ServiceRecord* there = onDisk.FindService(s.uid)) *there = s;
        else onDisk.services.push_back(s);
    }
    // Global values are merged by id: values held in memory overwrite or add, and all other values
    // in the file stay.
    for (const auto& [id, v] : p.global) onDisk.global[id] = v;
    return WriteFileAtomically(path, ToText(onDisk)) ? S_OK : MAPI_E_CALL_FAILED;
}

// Names are taken from each file's contents, and files that fail to read or parse are skipped.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    std::string dir = Dir();
    if (dir.empty()) return names;
    for (const std::string& file : ListNames(dir, false)) {
        ProfileData p;
        if (Succeeded(ReadFile(dir + file, &p))) names.push_back(p.name);
    }
    return names;
}

// Empty when the registry value is missing or is not a string.
std::string DefaultName() {
    auto v = sys::RegistryRead(sys::RegistryRoot::CurrentUser, kDefaultKey, kDefaultValue);
    return v && v->kind == sys::RegistryValue::Kind::String ? v->text : std::string();
}

// An empty name stores empty text, which DefaultName then returns as the empty default.
HRESULT SetDefault(const std::string& name) {
    sys::RegistryValue v;
    v.text = name;
    return sys::RegistryWrite(sys::RegistryRoot::CurrentUser, kDefaultKey, kDefaultValue, v) ? S_OK
                                                                                              : MAPI_E_NO_ACCESS;
}

}  // namespace profiles
}  // namespace mapi
