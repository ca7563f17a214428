// Seeding one store file from its JSON description (see mapiseed.cpp).
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "mapi/mapi.h"
#include "mapi/mapi_text.h"
#include "msg_file.h"
#include "prop_json.h"
#include "store_seed.h"
#include "tool_support.h"

namespace {

using namespace mapi;

using mapijson::Check;
using mapijson::Ref;
using SeedError = mapijson::ToolError;

// Builds one store's content in two passes over the same folder JSON. CreateFolders makes the
// whole tree and records each folder's entry id by its slash path. FillFolders and FillMessages
// then set values, and a {"folder": ...} binary resolves through those recorded ids, so
// CreateFolders must run before anything is filled.
class Seeder {
public:
    explicit Seeder(IMsgStore* store) : store_(store) {}

    // Pass one: the folder tree.
    void CreateFolders(IMAPIFolder* parent, const cJSON* folders, const std::string& prefix) {
        const cJSON* f = nullptr;
        cJSON_ArrayForEach(f, folders) {
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(f, "name");
            // An empty name is refused as well as a missing one, because it would leave an empty
            // path segment.
            if (!cJSON_IsString(name) || !*name->valuestring) throw SeedError{"a folder needs a name"};
            // Example: "Inbox" under "Mail" gets the path "Mail/Inbox"; a folder at the top level
            // has no prefix.
            std::string path = prefix.empty() ? name->valuestring : prefix + "/" + name->valuestring;
            std::u16string wide = Utf8ToUtf16(name->valuestring);
            Ref<IMAPIFolder> folder;
            HRESULT hr = parent->CreateFolder(FOLDER_GENERIC, wide.c_str(), nullptr, nullptr, MAPI_UNICODE, &folder.p);
            // If the store answers MAPI_E_BAD_CHARWIDTH to a Unicode name, the name is converted
            // to 8-bit text and the folder is created with that.
            if (hr == MAPI_E_BAD_CHARWIDTH) {
                std::string ansi = Utf8ToAnsi(name->valuestring);
                hr = parent->CreateFolder(FOLDER_GENERIC, ansi.c_str(), nullptr, nullptr, 0, &folder.p);
            }
            Check(hr, "CreateFolder " + path);
            SPropValue* eid = nullptr;
            Check(HrGetOneProp(folder.p, PR_ENTRYID, &eid), "entry id of " + path);
            entryIds_[path] = std::string(reinterpret_cast<const char*>(eid->Value.bin.lpb), eid->Value.bin.cb);
            MAPIFreeBuffer(eid);
            CreateFolders(folder.p, cJSON_GetObjectItemCaseSensitive(f, "folders"), path);
        }
    }

    // Pass two: folder values and messages.
    void FillFolders(const cJSON* folders, const std::string& prefix) {
        const cJSON* f = nullptr;
        cJSON_ArrayForEach(f, folders) {
            // No name check is needed here, because pass one already threw on any folder without a
            // text name.
            std::string name = cJSON_GetObjectItemCaseSensitive(f, "name")->valuestring;
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            // at cannot miss, because both passes walk the same JSON and pass one recorded every
            // path.
            const std::string& eid = entryIds_.at(path);
            Ref<IMAPIFolder> folder;
            Check(store_->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<const BYTE*>(eid.data()), nullptr,
                                    MAPI_BEST_ACCESS, nullptr, reinterpret_cast<IUnknown**>(&folder.p)),
                  "OpenEntry " + path);
            const cJSON* cls = cJSON_GetObjectItemCaseSensitive(f, "class");
            if (cJSON_IsString(cls)) {
                // The class is written as 8-bit text, taken straight from the JSON's UTF-8.
                SPropValue v{};
                v.ulPropTag = PR_CONTAINER_CLASS_A;
                v.Value.lpszA = cls->valuestring;
                Check(folder->SetProps(1, &v, nullptr), "class of " + path);
            }
            SetProps(folder.p, cJSON_GetObjectItemCaseSensitive(f, "props"), path);
            // SetReceiveFolder with no message class makes this folder the store's default receive
            // folder.
            if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(f, "receive")))
                Check(store_->SetReceiveFolder(nullptr, 0, static_cast<ULONG>(eid.size()),
                                               reinterpret_cast<const BYTE*>(eid.data())),
                      "SetReceiveFolder " + path);
            FillMessages(folder.p, cJSON_GetObjectItemCaseSensitive(f, "messages"), path);
            // A folder's messages are created before its subfolders are visited.
            FillFolders(cJSON_GetObjectItemCaseSensitive(f, "folders"), path);
        }
    }

    void FillMessages(IMAPIFolder* folder, const cJSON* messages, const std::string& path) {
        const cJSON* m = nullptr;
        int n = 0;
        cJSON_ArrayForEach(m, messages) {
            Ref<IMessage> msg;
            Check(folder->CreateMessage(nullptr, 0, &msg.p), "CreateMessage in " + path);
            // where names the message by its index, for example "Inbox message 0", in error texts.
            std::string where = path + " message " + std::to_string(n++);
            FillMessage(msg.p, m, where);
            Check(msg->SaveChanges(0), "SaveChanges of " + where);
        }
    }

private:
    void SetProps(IMAPIProp* obj, const cJSON* props, const std::string& where) {
        const cJSON* p = nullptr;
        cJSON_ArrayForEach(p, props) {
            SPropValue* v = nullptr;
            // Each property gets a buffer of its own, and v serves both as the value and as the
            // base its storage hangs from; it lives only until SetProps has taken it.
            Check(MAPIAllocateBuffer(sizeof(SPropValue), reinterpret_cast<void**>(&v)), "MAPIAllocateBuffer");
            std::string error;
            bool ok = ValueFor(obj, p, v, v, &error);
            // The buffer is freed before either failure is reported, so neither throw leaks it.
            HRESULT hr = ok ? obj->SetProps(1, v, nullptr) : S_OK;
            MAPIFreeBuffer(v);
            if (!ok) throw SeedError{where + ": " + p->string + ": " + error};
            Check(hr, where + ": SetProps " + p->string);
        }
    }

    // Fills v from a JSON member, with storage from the buffer base.
    bool ValueFor(IMAPIProp* obj, const cJSON* p, void* base, SPropValue* v, std::string* error) {
        mapijson::PropKey key;
        if (!mapijson::ParseKey(p->string, &key, error)) return false;
        ULONG tag = key.tag;
        if (key.named) {
            std::u16string wide = Utf8ToUtf16(key.name);
            // wide must outlive name, because lpwstrName points into it until GetIDsFromNames
            // returns.
            MAPINAMEID name{&key.guid, key.kind, {}};
            if (key.kind == MNID_ID) name.Kind.lID = key.id;
            else name.Kind.lpwstrName = wide.data();
            MAPINAMEID* names[] = {&name};
            SPropTagArray* ids = nullptr;
            // MAPI_CREATE makes the store assign an id to a name it does not know yet.
            Check(obj->GetIDsFromNames(1, names, MAPI_CREATE, &ids), "GetIDsFromNames");
            // The id comes from the store and the type from the key, since key.tag holds only the
            // type for a named key: a returned 0x80010000 with type 0x001F gives 0x8001001F.
            tag = CHANGE_PROP_TYPE(ids->aulPropTag[0], key.tag);
            MAPIFreeBuffer(ids);
        }
        auto folders = [this](const std::string& path, std::string* eid) {
            auto it = entryIds_.find(path);
            // The lookup for {"folder": ...} binaries: for a known path it is true and gives that
            // folder's entry id bytes; otherwise it is false.
            return it != entryIds_.end() && (*eid = it->second, true);
        };
        return mapijson::ValueFromJson(p, tag, folders, base, v, error);
    }

    void FillMessage(IMessage* msg, const cJSON* m, const std::string& where) {
        // {"msg_file": path}: the message of a .msg file, then any values given.
        const cJSON* file = cJSON_GetObjectItemCaseSensitive(m, "msg_file");
        // The .msg content is copied first, so "props", recipients and attachments given beside it
        // are set over it or added to it.
        if (cJSON_IsString(file)) {
            mapijson::MsgFileMessage source(file->valuestring);
            Check(source.get()->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, msg, 0, nullptr),
                  where + ": CopyTo from " + file->valuestring);
        }
        SetProps(msg, cJSON_GetObjectItemCaseSensitive(m, "props"), where);
        const cJSON* r = nullptr;
        cJSON_ArrayForEach(r, cJSON_GetObjectItemCaseSensitive(m, "recipients")) AddRecipient(msg, r, where);
        const cJSON* a = nullptr;
        cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(m, "attachments")) {
            Ref<IAttach> attach;
            Check(msg->CreateAttach(nullptr, 0, nullptr, &attach.p), where + ": CreateAttach");
            SetProps(attach.p, cJSON_GetObjectItemCaseSensitive(a, "props"), where + " attachment");
            const cJSON* embedded = cJSON_GetObjectItemCaseSensitive(a, "embedded");
            if (cJSON_IsObject(embedded)) {
                Ref<IMessage> inner;
                // Save order goes from inside out: the embedded message, then its attachment, then
                // the outer message, which its caller saves.
                Check(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                           reinterpret_cast<IUnknown**>(&inner.p)),
                      where + ": embedded message");
                // The recursion lets embedded messages nest to any depth.
                FillMessage(inner.p, embedded, where + " embedded");
                Check(inner->SaveChanges(0), where + ": SaveChanges of embedded message");
            }
            Check(attach->SaveChanges(0), where + ": SaveChanges of attachment");
        }
    }

    // A recipient row is its values; named keys resolve through the message.
    void AddRecipient(IMessage* msg, const cJSON* r, const std::string& where) {
        // Each member of the recipient object is one property of the row.
        int count = cJSON_GetArraySize(r);
        SPropValue* values = nullptr;
        // At least one SPropValue is allocated, even for an empty object.
        Check(MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (count ? count : 1)),
                                 reinterpret_cast<void**>(&values)),
              "MAPIAllocateBuffer");
        int k = 0;
        const cJSON* p = nullptr;
        std::string error;
        cJSON_ArrayForEach(p, r) {
            // Every value uses the one buffer as its base, so the single MAPIFreeBuffer below
            // releases them all; the loop stops at the first bad member, which leaves k short of
            // count.
            if (!ValueFor(msg, p, values, &values[k], &error)) break;
            ++k;
        }
        HRESULT hr = S_OK;
        // An empty object still reaches ModifyRecipients, as a row with no values.
        if (k == count) {
            ADRENTRY entry{0, static_cast<ULONG>(count), values};
            ADRLIST list{1, &entry};
            hr = msg->ModifyRecipients(MODRECIP_ADD, &list);
        }
        MAPIFreeBuffer(values);
        // The error is thrown only after the buffer has been freed.
        if (k != count) throw SeedError{where + " recipient: " + error};
        Check(hr, where + ": ModifyRecipients");
    }

    IMsgStore* store_;
    // Maps each slash path below the top folder to the raw bytes of that folder's entry id;
    // CreateFolders fills it and everything after reads it.
    std::map<std::string, std::string> entryIds_;
};

}  // namespace

void SeedStoreFile(const cJSON* root, const std::string& storePath, bool* created) {
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(root, "display_name");
    bool ansiOnly = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root, "ansi_only"));
    struct stat st {};
    // lstat also finds a dangling symbolic link, so even a broken link at the path is not
    // replaced.
    if (::lstat(storePath.c_str(), &st) == 0)
        throw SeedError{storePath + " exists already: a seed tool does not overwrite a store"};
    Check(CreateStoreFile(storePath.c_str(), cJSON_IsString(name) ? name->valuestring : "", ansiOnly),
          "creating " + storePath);
    *created = true;
    // MAPI is initialized only once the file exists, and session, store and top are declared after
    // run, so they are released before MAPIUninitialize.
    mapijson::MapiRun run;
    Ref<IMAPISession> session;
    Ref<IMsgStore> store;
    Ref<IMAPIFolder> top;
    Check(mapijson::OpenStoreTop(storePath, &session.p, &store.p, &top.p), "opening " + storePath);

    const cJSON* folders = cJSON_GetObjectItemCaseSensitive(root, "folders");
    Seeder seeder(store.p);
    seeder.CreateFolders(top.p, folders, "");
    seeder.FillFolders(folders, "");
    const cJSON* topName = cJSON_GetObjectItemCaseSensitive(root, "top_name");
    // The top folder's name is written as Unicode text and saved on its own.
    if (cJSON_IsString(topName)) {
        std::u16string wide = Utf8ToUtf16(topName->valuestring);
        SPropValue v{};
        v.ulPropTag = PR_DISPLAY_NAME_W;
        v.Value.lpszW = wide.data();
        Check(top->SetProps(1, &v, nullptr), "name of the top folder");
        Check(top->SaveChanges(0), "saving the top folder");
    }
    // The top folder's own messages come after every folder has been filled.
    seeder.FillMessages(top.p, cJSON_GetObjectItemCaseSensitive(root, "messages"), "the top folder");
}
