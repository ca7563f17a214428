// Dumping a set-up: every server with its mailboxes, archives and address
// book, and every profile with its services, read through the stand-in's
// own calls. Service UIDs are left out: a seed gives new ones.
#include <memory>
#include <string>

#include "mapi/mapi.h"
#include "mapi/mapi_address_json.h"
#include "prop_json.h"
#include "store_dump.h"
#include "tool_support.h"

namespace {

using namespace mapi;
using mapijson::Check;
using mapijson::Ref;
using mapijson::Rows;

// Lets DumpSetup own the tree while it is built, so a failure in Servers or Profiles deletes
// everything added so far.
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

// Nests the full dump of one store file under "store", in the same form DumpStoreFile gives for a
// lone file.
void AddStore(cJSON* parent, const std::string& path) { cJSON_AddItemToObject(parent, "store", DumpStoreFile(path)); }

// Appends one object per server with its name, its mailboxes and its address book; each mailbox
// carries its store and an "archives" list, and each archive carries its guid and store.
void Servers(cJSON* list) {
    for (const std::string& name : ListServers()) {
        cJSON* server = cJSON_CreateObject();
        // The object joins the list before it is filled, so a throw part way leaves it inside the
        // tree that DumpSetup deletes.
        cJSON_AddItemToArray(list, server);
        cJSON_AddStringToObject(server, "name", name.c_str());
        cJSON* mailboxes = cJSON_AddArrayToObject(server, "mailboxes");
        for (const std::string& mailbox : ListMailboxes(name)) {
            // path is reused: each FindMailboxStore and FindArchiveStore call overwrites it before
            // AddStore reads it.
            std::string path;
            Check(FindMailboxStore(name, mailbox, &path), "mailbox " + name + "/" + mailbox);
            cJSON* m = cJSON_CreateObject();
            cJSON_AddItemToArray(mailboxes, m);
            cJSON_AddStringToObject(m, "name", mailbox.c_str());
            AddStore(m, path);
            cJSON* archives = cJSON_AddArrayToObject(m, "archives");
            for (const std::string& guid : ListArchives(name, mailbox)) {
                Check(FindArchiveStore(name, mailbox, guid, &path), "archive " + guid + " of " + mailbox);
                cJSON* a = cJSON_CreateObject();
                cJSON_AddItemToArray(archives, a);
                cJSON_AddStringToObject(a, "guid", guid.c_str());
                AddStore(a, path);
            }
        }
        std::vector<AddressContainer> book;
        Check(ReadAddressBook(name, &book), "address book of " + name);
        cJSON_AddItemToObject(server, "address_book", AddressBookToJson(book));
    }
}

// Reads every property of one profile section and keys each by its plain tag through FormatKey. No
// named-property lookup and no folder naming are done, so binaries come out as hex. The guard
// hands the value array back to MAPIFreeBuffer even when a later step throws.
cJSON* Section(IMsgServiceAdmin* services, const MAPIUID& uid, const std::string& where) {
    Ref<IProfSect> section;
    Check(services->OpenProfileSection(&uid, nullptr, 0, &section.p), "OpenProfileSection " + where);
    ULONG count = 0;
    SPropValue* values = nullptr;
    Check(section->GetProps(nullptr, 0, &count, &values), "GetProps " + where);
    std::unique_ptr<SPropValue, ULONG (*)(void*)> guard(values, MAPIFreeBuffer);
    cJSON* props = cJSON_CreateObject();
    for (ULONG k = 0; k < count; ++k) {
        mapijson::PropKey key;
        key.tag = values[k].ulPropTag;
        cJSON_AddItemToObject(props, mapijson::FormatKey(key).c_str(), mapijson::ValueToJson(values[k], nullptr));
    }
    return props;
}

// Lists the profiles with their display name and default flag, then each profile's services with
// their service name, display name and own section, and finally the profile's global section under
// "global".
void Profiles(cJSON* list) {
    Ref<IProfAdmin> admin;
    Check(MAPIAdminProfiles(0, &admin.p), "MAPIAdminProfiles");
    Ref<IMAPITable> table;
    Check(admin->GetProfileTable(0, &table.p), "GetProfileTable");
    ULONG cols[] = {PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE};
    SPropTagArray columns{2, cols};
    Rows profiles;
    Check(HrQueryAllRows(table.p, &columns, nullptr, nullptr, 0, &profiles.p), "HrQueryAllRows of the profiles");
    // lpProps follows the order of the columns asked for: [0] is PR_DISPLAY_NAME_A and [1] is
    // PR_DEFAULT_PROFILE, just as row[0..2] below follow serviceCols.
    for (ULONG r = 0; r < profiles.p->cRows; ++r) {
        std::string name = profiles.p->aRow[r].lpProps[0].Value.lpszA;
        cJSON* profile = cJSON_CreateObject();
        cJSON_AddItemToArray(list, profile);
        cJSON_AddStringToObject(profile, "name", name.c_str());
        // Only a true default flag is written; the other profiles carry no "default" key.
        if (profiles.p->aRow[r].lpProps[1].Value.b) cJSON_AddBoolToObject(profile, "default", true);
        Ref<IMsgServiceAdmin> services;
        Check(admin->AdminServices(name.c_str(), nullptr, 0, 0, &services.p), "AdminServices " + name);
        Ref<IMAPITable> serviceTable;
        Check(services->GetMsgServiceTable(0, &serviceTable.p), "GetMsgServiceTable " + name);
        ULONG serviceCols[] = {PR_SERVICE_NAME_A, PR_SERVICE_UID, PR_DISPLAY_NAME_A};
        SPropTagArray serviceColumns{3, serviceCols};
        Rows rows;
        Check(HrQueryAllRows(serviceTable.p, &serviceColumns, nullptr, nullptr, 0, &rows.p),
              "HrQueryAllRows of the services of " + name);
        cJSON* serviceList = cJSON_AddArrayToObject(profile, "services");
        for (ULONG s = 0; s < rows.p->cRows; ++s) {
            const SPropValue* row = rows.p->aRow[s].lpProps;
            cJSON* service = cJSON_CreateObject();
            cJSON_AddItemToArray(serviceList, service);
            cJSON_AddStringToObject(service, "service", row[0].Value.lpszA);
            cJSON_AddStringToObject(service, "display_name", row[2].Value.lpszA);
            // The service UID binary is copied into a zeroed MAPIUID, at most sizeof uid.ab bytes,
            // so a short value leaves the rest zero. The UID is used only to open the section and
            // is not written.
            MAPIUID uid{};
            std::copy_n(row[1].Value.bin.lpb, std::min<ULONG>(row[1].Value.bin.cb, sizeof uid.ab), uid.ab);
            cJSON_AddItemToObject(service, "section", Section(services.p, uid, name + " " + row[0].Value.lpszA));
        }
        cJSON_AddItemToObject(profile, "global", Section(services.p, pbGlobalProfileSectionGuid, name));
    }
}

}  // namespace

// Servers are dumped before profiles, both under one MapiRun that lives until the tree is
// complete. release hands the finished tree to the caller, who must cJSON_Delete it.
cJSON* DumpSetup() {
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    mapijson::MapiRun run;
    Servers(cJSON_AddArrayToObject(root.get(), "servers"));
    Profiles(cJSON_AddArrayToObject(root.get(), "profiles"));
    return root.release();
}
