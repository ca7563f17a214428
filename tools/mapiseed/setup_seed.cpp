// Seeding a set-up: server mailboxes with their archives and address books,
// and profiles with their services, through the stand-in's own calls.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mapi/mapi.h"
#include "mapi/mapi_address_json.h"
#include "prop_json.h"
#include "store_seed.h"
#include "tool_support.h"

namespace {

using namespace mapi;
using mapijson::Check;
using mapijson::Ref;
using SeedError = mapijson::ToolError;

// A member that is required: if it is missing or is not a text, this throws, so a server without
// "name" fails with "\"name\" must be a text".
std::string TextOf(const cJSON* object, const char* name) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsString(v)) throw SeedError{std::string("\"") + name + "\" must be a text"};
    return v->valuestring;
}

// A missing or non-text member reads as empty, so a service without "display_name" gets an empty
// one.
std::string OptionalText(const cJSON* object, const char* name) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(v) ? v->valuestring : "";
}

// What a failed seeding takes back.
struct Made {
    // Paths of store files made so far, which SeedSetup removes when a later step throws.
    std::vector<std::string> storeFiles;
    // Names of profiles created so far, which SeedSetup deletes again on failure.
    std::vector<std::string> profiles;
};

void SeedStoreAt(const std::string& server, const std::string& mailbox, const std::string& guid,
                 const cJSON* description, Made& made) {
    std::string path;
    // SeedServer passes an empty guid for the mailbox's own store and the archive's guid for each
    // archive.
    Check(NewServerStorePath(server, mailbox, guid, &path), "store path of " + server + "/" + mailbox);
    bool created = false;
    try {
        SeedStoreFile(description, path, &created);
    } catch (...) {
        // A file that SeedStoreFile created before it failed is recorded so it gets removed; a
        // path that already existed leaves created false and is not touched.
        if (created) made.storeFiles.push_back(path);
        throw;
    }
    made.storeFiles.push_back(path);
}

void SeedServer(const cJSON* server, Made& made) {
    std::string name = TextOf(server, "name");
    const cJSON* m = nullptr;
    // cJSON_ArrayForEach over a missing member runs zero times, so a server may have no mailboxes
    // and a mailbox may have no archives.
    cJSON_ArrayForEach(m, cJSON_GetObjectItemCaseSensitive(server, "mailboxes")) {
        std::string mailbox = TextOf(m, "name");
        SeedStoreAt(name, mailbox, "", cJSON_GetObjectItemCaseSensitive(m, "store"), made);
        const cJSON* a = nullptr;
        cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(m, "archives"))
            SeedStoreAt(name, mailbox, TextOf(a, "guid"), cJSON_GetObjectItemCaseSensitive(a, "store"), made);
    }
}

// Address books come last, so that a set-up failing before them leaves none.
void SeedAddressBook(const cJSON* server) {
    const cJSON* book = cJSON_GetObjectItemCaseSensitive(server, "address_book");
    // The name is read before the check for a missing book, so a server without a text name throws
    // even when it has no address book.
    std::string name = TextOf(server, "name");
    if (!book) return;
    std::vector<AddressContainer> containers;
    std::string error;
    if (!AddressBookFromJson(book, &containers, &error)) throw SeedError{"address book of " + name + ": " + error};
    Check(WriteAddressBook(name, containers), "address book of " + name);
}

// A section's values, set through a buffer of their own.
void SetSection(const cJSON* section, const std::string& where,
                const std::function<HRESULT(ULONG, const SPropValue*)>& set) {
    // The single allocation holds one SPropValue per member, and ValueFromJson ties each value's
    // own storage to this same buffer, so one MAPIFreeBuffer releases everything.
    int count = cJSON_GetArraySize(section);
    // A missing section or an empty one has size 0: nothing is set and set is never called.
    if (count == 0) return;
    SPropValue* values = nullptr;
    Check(MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * count), reinterpret_cast<void**>(&values)),
          "MAPIAllocateBuffer");
    int k = 0;
    std::string error;
    const cJSON* p = nullptr;
    cJSON_ArrayForEach(p, section) {
        mapijson::PropKey key;
        if (!mapijson::ParseKey(p->string, &key, &error) || key.named ||
            !mapijson::ValueFromJson(p, key.tag, nullptr, values, &values[k], &error)) {
            MAPIFreeBuffer(values);
            // A named key leaves error empty, which gives the "not a plain tag" text; a key or
            // value that fails to parse brings its own error text.
            throw SeedError{where + ": " + p->string + ": " + (error.empty() ? "not a plain tag" : error)};
        }
        ++k;
    }
    HRESULT hr = S_OK;
    // set may throw, as the ConfigureMsgService callback does, so the buffer is freed before the
    // exception is rethrown.
    try {
        hr = set(static_cast<ULONG>(count), values);
    } catch (...) {
        MAPIFreeBuffer(values);
        throw;
    }
    MAPIFreeBuffer(values);
    Check(hr, where);
}

void SeedProfile(IProfAdmin* admin, const cJSON* profile, Made& made) {
    std::string name = TextOf(profile, "name");
    Check(admin->CreateProfile(name.c_str(), nullptr, 0, 0), "CreateProfile " + name);
    // The name is recorded right after CreateProfile succeeds, so a failure later in this profile
    // still deletes it.
    made.profiles.push_back(name);
    if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(profile, "default")))
        Check(admin->SetDefaultProfile(name.c_str(), 0), "SetDefaultProfile " + name);
    Ref<IMsgServiceAdmin> services;
    Check(admin->AdminServices(name.c_str(), nullptr, 0, 0, &services.p), "AdminServices " + name);
    const cJSON* s = nullptr;
    // number indexes the service table: the n-th service created here is taken to be row n, which
    // holds only if the table lists services in creation order and the new profile started with
    // none.
    ULONG number = 0;
    cJSON_ArrayForEach(s, cJSON_GetObjectItemCaseSensitive(profile, "services")) {
        std::string service = TextOf(s, "service"), where = name + " service " + service;
        Check(services->CreateMsgService(service.c_str(), OptionalText(s, "display_name").c_str(), 0, 0),
              "CreateMsgService " + where);
        Ref<IMAPITable> table;
        Check(services->GetMsgServiceTable(0, &table.p), "GetMsgServiceTable " + where);
        ULONG cols[] = {PR_SERVICE_UID};
        SPropTagArray columns{1, cols};
        SRowSet* rows = nullptr;
        Check(HrQueryAllRows(table.p, &columns, nullptr, nullptr, 0, &rows), "HrQueryAllRows " + where);
        MAPIUID uid{};
        // A table shorter than number, or a PR_SERVICE_UID that is not exactly the size of a
        // MAPIUID, counts as not found.
        bool found = number < rows->cRows && rows->aRow[number].lpProps[0].Value.bin.cb == sizeof uid.ab;
        if (found) std::copy_n(rows->aRow[number].lpProps[0].Value.bin.lpb, sizeof uid.ab, uid.ab);
        FreeProws(rows);
        if (!found) throw SeedError{where + ": the new service is not in the service table"};
        ++number;
        SetSection(cJSON_GetObjectItemCaseSensitive(s, "section"), "ConfigureMsgService " + where,
                   [&](ULONG count, const SPropValue* values) {
                       HRESULT hr = services->ConfigureMsgService(&uid, 0, 0, count, values);
                       MAPIERROR* error = nullptr;
                       // On MAPI_E_EXTENDED_ERROR the service's own error text replaces the bare
                       // code; any other result goes back to SetSection's Check.
                       if (hr == MAPI_E_EXTENDED_ERROR && services->GetLastError(hr, 0, &error) == S_OK && error) {
                           std::string text = where + ": " + error->lpszError;
                           MAPIFreeBuffer(error);
                           throw SeedError{text};
                       }
                       return hr;
                   });
    }
    // The global section is opened even when the profile has no "global" member; SetSection then
    // writes nothing to it.
    Ref<IProfSect> global;
    Check(services->OpenProfileSection(&pbGlobalProfileSectionGuid, nullptr, MAPI_MODIFY, &global.p),
          "OpenProfileSection " + name);
    SetSection(cJSON_GetObjectItemCaseSensitive(profile, "global"), "global section of " + name,
               [&](ULONG count, const SPropValue* values) { return global->SetProps(count, values, nullptr); });
}

}  // namespace

void SeedSetup(const cJSON* setup) {
    // run is declared first, so it is destroyed last, after admin's Ref has released the profile
    // admin object.
    mapijson::MapiRun run;
    Made made;
    Ref<IProfAdmin> admin;
    try {
        const cJSON* server = nullptr;
        // Servers are seeded first, so their mailbox stores exist before any profile service that
        // names them is configured.
        cJSON_ArrayForEach(server, cJSON_GetObjectItemCaseSensitive(setup, "servers")) SeedServer(server, made);
        Check(MAPIAdminProfiles(0, &admin.p), "MAPIAdminProfiles");
        const cJSON* profile = nullptr;
        cJSON_ArrayForEach(profile, cJSON_GetObjectItemCaseSensitive(setup, "profiles"))
            SeedProfile(admin.p, profile, made);
        const cJSON* book = nullptr;
        cJSON_ArrayForEach(book, cJSON_GetObjectItemCaseSensitive(setup, "servers")) SeedAddressBook(book);
    } catch (const SeedError&) {
        // made.profiles gets entries only after MAPIAdminProfiles has succeeded, so admin is never
        // dereferenced while it is null.
        for (const std::string& name : made.profiles) admin->DeleteProfile(name.c_str(), 0);
        // Store files are removed after the profiles that may refer to them are gone.
        for (const std::string& path : made.storeFiles) std::remove(path.c_str());
        throw;
    }
}
