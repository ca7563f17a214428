// Dumping one store file as JSON (see mapidump.cpp). Values the store
// derives itself (entry ids, object types, counts, row and attachment
// numbers, the display lists of recipients, the attachment flag, the
// modification time) are left out, so that a dump seeds an equal store.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "mapi/mapi.h"
#include "mapi/mapi_text.h"
#include "msg_file.h"
#include "prop_json.h"
#include "store_dump.h"
#include "tool_support.h"

namespace {

using namespace mapi;
using mapijson::Check;
using mapijson::Ref;
using mapijson::Rows;

// Kept as a bare id because kDerived compares PROP_ID values, not full tags.
constexpr ULONG PR_ROWID_ID = 0x3000;

// Compared by PROP_ID alone, so a derived property is left out whatever its type; for example,
// both the A and W forms of an id are dropped.
const std::set<ULONG> kDerived = {
    PROP_ID(PR_ENTRYID),        PROP_ID(PR_RECORD_KEY),    PROP_ID(PR_PARENT_ENTRYID),
    PROP_ID(PR_OBJECT_TYPE),    PROP_ID(PR_HASATTACH),     PROP_ID(PR_DISPLAY_TO_A),
    PROP_ID(PR_DISPLAY_CC_A),   PROP_ID(PR_DISPLAY_BCC_A), PROP_ID(PR_LAST_MODIFICATION_TIME),
    PR_ROWID_ID,                PROP_ID(PR_ATTACH_NUM),    PROP_ID(PR_ATTACH_SIZE),
    PROP_ID(PR_FOLDER_TYPE),    PROP_ID(PR_CONTENT_COUNT), PROP_ID(PR_SUBFOLDERS)};

// Makes an entry id usable as a map key and comparable byte for byte with receive_.
std::string Bytes(const SBinary& b) { return std::string(reinterpret_cast<const char*>(b.lpb), b.cb); }

// Frees MAPI buffers and row sets when a failure unwinds the dump.
struct Buffer {
    // Filled through the out-parameter of a MAPI call; the destructor frees whatever was put
    // there, whether the call succeeded or a later Check threw.
    void* p = nullptr;
    ~Buffer() { MAPIFreeBuffer(p); }
};

// Every node joins its parent before it is filled, so a failure part way
// leaves one tree for the caller to delete.
class Dumper {
public:
    // store_ may be null when only Message is called, because that path opens nothing through the
    // store.
    explicit Dumper(IMsgStore* store) : store_(store) {}

    // Order matters: the receive folder and the folder index must be known before any folder or
    // message is written. Folders marks "receive" from the first, and Values turns binaries into
    // folder paths from the second.
    void Store(IMAPIFolder* top, cJSON* root) {
        ULONG cb = 0;
        Buffer eid;
        // A store with no receive folder is no error: receive_ stays empty and no folder gets
        // "receive".
        if (Succeeded(store_->GetReceiveFolder(nullptr, 0, &cb, reinterpret_cast<BYTE**>(&eid.p), nullptr)))
            receive_.assign(static_cast<const char*>(eid.p), cb);
        IndexFolders(top, "");
        ULONG tags[] = {PR_DISPLAY_NAME_W, PR_STORE_SUPPORT_MASK};
        SPropTagArray asked{2, tags};
        ULONG count = 0;
        Buffer values;
        Check(store_->GetProps(&asked, 0, &count, reinterpret_cast<SPropValue**>(&values.p)), "store GetProps");
        auto* v = static_cast<SPropValue*>(values.p);
        // An empty display name is written when the name comes back as any other type, such as
        // PT_ERROR for a missing name.
        std::string name = PROP_TYPE(v[0].ulPropTag) == PT_UNICODE ? Utf16ToUtf8(v[0].Value.lpszW) : "";
        cJSON_AddStringToObject(root, "display_name", name.c_str());
        // ansi_only is true exactly when STORE_UNICODE_OK is absent from the support mask.
        cJSON_AddBoolToObject(root, "ansi_only", !(v[1].Value.l & static_cast<LONG>(STORE_UNICODE_OK)));
        // The top folder's own name and messages (a PST may keep mail there).
        Buffer topName;
        // Written only when the top folder has a non-empty name.
        if (HrGetOneProp(top, PR_DISPLAY_NAME_W, reinterpret_cast<SPropValue**>(&topName.p)) == S_OK)
            if (const std::string text = Utf16ToUtf8(static_cast<SPropValue*>(topName.p)->Value.lpszW); !text.empty())
                cJSON_AddStringToObject(root, "top_name", text.c_str());
        Folders(top, "", cJSON_AddArrayToObject(root, "folders"));
        cJSON* messages = cJSON_AddArrayToObject(root, "messages");
        Messages(top, messages);
        // The "messages" key is dropped when the top folder holds no mail, and kept when it does.
        if (cJSON_GetArraySize(messages) == 0) cJSON_DeleteItemFromObjectCaseSensitive(root, "messages");
    }

private:
    // Every folder's path by entry id, for {"folder": path} values.
    void IndexFolders(IMAPIFolder* folder, const std::string& prefix) {
        // Walks the whole hierarchy depth first, recording each folder's path by entry id in
        // paths_, so a binary pointing to any folder can be named even before that folder is
        // dumped.
        ForEachSubfolder(folder, [&](const SRow& row) {
            std::string path = Path(prefix, row);
            paths_[Bytes(row.lpProps[0].Value.bin)] = path;
            Ref<IMAPIFolder> child;
            Open(row.lpProps[0].Value.bin, reinterpret_cast<IUnknown**>(&child.p));
            IndexFolders(child.p, path);
        });
    }

    // Each folder object holds its name, its class when set, "receive" on the receive folder, its
    // other properties, its messages and then its subfolders, recursing with the longer path.
    void Folders(IMAPIFolder* parent, const std::string& prefix, cJSON* list) {
        ForEachSubfolder(parent, [&](const SRow& row) {
            std::string path = Path(prefix, row);
            Ref<IMAPIFolder> folder;
            Open(row.lpProps[0].Value.bin, reinterpret_cast<IUnknown**>(&folder.p));
            cJSON* f = cJSON_CreateObject();
            cJSON_AddItemToArray(list, f);
            cJSON_AddStringToObject(f, "name", Utf16ToUtf8(row.lpProps[1].Value.lpszW).c_str());
            Buffer cls;
            if (HrGetOneProp(folder.p, PR_CONTAINER_CLASS_A, reinterpret_cast<SPropValue**>(&cls.p)) == S_OK)
                cJSON_AddStringToObject(f, "class", AnsiToUtf8(static_cast<SPropValue*>(cls.p)->Value.lpszA).c_str());
            if (Bytes(row.lpProps[0].Value.bin) == receive_) cJSON_AddBoolToObject(f, "receive", true);
            // Display name and container class are left out of props because they are already
            // written as "name" and "class".
            Props(folder.p, {PROP_ID(PR_DISPLAY_NAME_W), PROP_ID(PR_CONTAINER_CLASS_A)}, cJSON_AddObjectToObject(f, "props"));
            Messages(folder.p, cJSON_AddArrayToObject(f, "messages"));
            Folders(folder.p, path, cJSON_AddArrayToObject(f, "folders"));
        });
    }

    // Reads entry ids 50 rows at a time and stops at the first empty batch; each message is opened
    // through the store and dumped by Message.
    void Messages(IMAPIFolder* folder, cJSON* list) {
        Ref<IMAPITable> table;
        Check(folder->GetContentsTable(0, &table.p), "GetContentsTable");
        ULONG cols[] = {PR_ENTRYID};
        SPropTagArray columns{1, cols};
        Check(table->SetColumns(&columns, 0), "SetColumns");
        // Batches keep memory flat however large the folder.
        for (;;) {
            Rows rows;
            Check(table->QueryRows(50, 0, &rows.p), "QueryRows");
            if (rows.p->cRows == 0) return;
            for (ULONG r = 0; r < rows.p->cRows; ++r) {
                Ref<IMessage> msg;
                Open(rows.p->aRow[r].lpProps[0].Value.bin, reinterpret_cast<IUnknown**>(&msg.p));
                cJSON* m = cJSON_CreateObject();
                cJSON_AddItemToArray(list, m);
                Message(msg.p, m);
            }
        }
    }

    // Public for .msg files: a message needs no store to be dumped.
public:
    // Writes props, then recipients from every column of the recipient table, then attachments. It
    // recurses into an attachment that opens as a message and puts it under "embedded". It uses
    // store_ nowhere, so DumpMsgFile can call it with a null store.
    void Message(IMessage* msg, cJSON* m) {
        Props(msg, {}, cJSON_AddObjectToObject(m, "props"));

        cJSON* recipients = cJSON_AddArrayToObject(m, "recipients");
        Ref<IMAPITable> table;
        Check(msg->GetRecipientTable(0, &table.p), "GetRecipientTable");
        ForEachRow(table.p, TBL_ALL_COLUMNS, [&](const SRow& row) {
            cJSON* r = cJSON_CreateObject();
            cJSON_AddItemToArray(recipients, r);
            // Recipient properties are keyed against msg, so named properties on a recipient
            // resolve through the message's names.
            Values(msg, row.lpProps, row.cValues, {}, r);
        });

        cJSON* attachments = cJSON_AddArrayToObject(m, "attachments");
        Ref<IMAPITable> attachTable;
        Check(msg->GetAttachmentTable(0, &attachTable.p), "GetAttachmentTable");
        ULONG cols[] = {PR_ATTACH_NUM};
        SPropTagArray columns{1, cols};
        Check(attachTable->SetColumns(&columns, 0), "SetColumns");
        ForEachRow(attachTable.p, 0, [&](const SRow& row) {
            Ref<IAttach> attach;
            // PR_ATTACH_NUM, the one column set, is the number OpenAttach takes; kDerived keeps it
            // out of props.
            Check(msg->OpenAttach(static_cast<ULONG>(row.lpProps[0].Value.l), nullptr, 0, &attach.p), "OpenAttach");
            cJSON* a = cJSON_CreateObject();
            cJSON_AddItemToArray(attachments, a);
            Props(attach.p, {}, cJSON_AddObjectToObject(a, "props"));
            Ref<IMessage> inner;
            // An attachment that is not a message fails OpenProperty and keeps only its props.
            if (Succeeded(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0,
                                               reinterpret_cast<IUnknown**>(&inner.p))))
                Message(inner.p, cJSON_AddObjectToObject(a, "embedded"));
        });
    }

private:
    // Asks for every property of the object; alsoLeftOut names ids to leave out in addition to
    // kDerived.
    void Props(IMAPIProp* obj, const std::set<ULONG>& alsoLeftOut, cJSON* props) {
        ULONG count = 0;
        Buffer values;
        Check(obj->GetProps(nullptr, 0, &count, reinterpret_cast<SPropValue**>(&values.p)), "GetProps");
        Values(obj, static_cast<SPropValue*>(values.p), count, alsoLeftOut, props);
    }

    void Values(IMAPIProp* obj, const SPropValue* values, ULONG count, const std::set<ULONG>& alsoLeftOut,
                cJSON* props) {
        // Answers a binary with a folder path when it equals a known folder entry id. paths_ is
        // empty for a .msg file, so that file's binaries stay hex.
        auto naming = [this](const std::string& eid, std::string* path) {
            auto it = paths_.find(eid);
            return it != paths_.end() && (*path = it->second, true);
        };
        for (ULONG k = 0; k < count; ++k) {
            ULONG tag = values[k].ulPropTag;
            // PT_ERROR values carry no data, and PT_OBJECT ones are written as their own member,
            // so both are skipped.
            bool noValue = PROP_TYPE(tag) == PT_ERROR || PROP_TYPE(tag) == PT_OBJECT;  // embedded: its own member
            if (noValue || kDerived.count(PROP_ID(tag)) || alsoLeftOut.count(PROP_ID(tag)))
                continue;
            cJSON* value = mapijson::ValueToJson(values[k], naming);
            // ValueToJson answers null for a type it does not handle, and such a property is left
            // out.
            if (value) cJSON_AddItemToObject(props, Key(obj, tag).c_str(), value);
        }
    }

    // Tags below FIRST_NAMED_PROP_ID format as their plain hex tag. A named tag is resolved to its
    // guid plus an id or name, and only the property type is kept in key.tag. When the object has
    // no name for the tag, it falls back to the plain hex tag.
    std::string Key(IMAPIProp* obj, ULONG tag) {
        mapijson::PropKey key;
        key.tag = tag;
        if (PROP_ID(tag) < FIRST_NAMED_PROP_ID) return mapijson::FormatKey(key);
        ULONG one[] = {tag};
        SPropTagArray asked{1, one};
        SPropTagArray* tags = &asked;
        ULONG count = 0;
        Buffer names;
        Check(obj->GetNamesFromIDs(&tags, nullptr, 0, &count, reinterpret_cast<MAPINAMEID***>(&names.p)),
              "GetNamesFromIDs");
        const MAPINAMEID* name = static_cast<MAPINAMEID**>(names.p)[0];
        if (name) {
            key.named = true;
            key.tag = PROP_TYPE(tag);
            key.guid = *name->lpguid;
            key.kind = name->ulKind;
            if (key.kind == MNID_ID) key.id = name->Kind.lID;
            else key.name = Utf16ToUtf8(name->Kind.lpwstrName);
        }
        return mapijson::FormatKey(key);
    }

    // Joins folder names with "/": "" and "Inbox" give "Inbox", while "Inbox" and "Work" give
    // "Inbox/Work".
    static std::string Path(const std::string& prefix, const SRow& row) {
        std::string name = Utf16ToUtf8(row.lpProps[1].Value.lpszW);
        return prefix.empty() ? name : prefix + "/" + name;
    }

    // Restricts the hierarchy table to entry id and display name, so callers read lpProps[0] and
    // lpProps[1] in that order.
    template <typename F>
    void ForEachSubfolder(IMAPIFolder* folder, F&& f) {
        Ref<IMAPITable> table;
        Check(folder->GetHierarchyTable(0, &table.p), "GetHierarchyTable");
        ULONG cols[] = {PR_ENTRYID, PR_DISPLAY_NAME_W};
        SPropTagArray columns{2, cols};
        Check(table->SetColumns(&columns, 0), "SetColumns");
        ForEachRow(table.p, 0, f);
    }

    // Every row, with the columns set or (TBL_ALL_COLUMNS) all the rows hold.
    template <typename F>
    void ForEachRow(IMAPITable* table, ULONG columnFlags, F&& f) {
        // All rows are fetched in one call, unlike the 50-row batches of Messages.
        Buffer columns;
        Check(table->QueryColumns(columnFlags, reinterpret_cast<SPropTagArray**>(&columns.p)), "QueryColumns");
        Rows rows;
        Check(HrQueryAllRows(table, static_cast<SPropTagArray*>(columns.p), nullptr, nullptr, 0, &rows.p),
              "HrQueryAllRows");
        for (ULONG r = 0; r < rows.p->cRows; ++r) f(rows.p->aRow[r]);
    }

    // Opens folders and messages alike by entry id; only the store paths call it, since store_ is
    // null for a .msg file.
    void Open(const SBinary& eid, IUnknown** out) {
        Check(store_->OpenEntry(eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, nullptr, out), "OpenEntry");
    }

    IMsgStore* store_;
    // Entry id bytes of the receive folder, or empty when the store names none.
    std::string receive_;
    // Filled once by IndexFolders and only read afterwards.
    std::map<std::string, std::string> paths_;
};

}  // namespace

// The caller owns the returned tree; on any failure the partial tree is deleted and the error is
// passed on.
cJSON* DumpMsgFile(const std::string& msgPath) {
    cJSON* root = cJSON_CreateObject();
    try {
        mapijson::MsgFileMessage msg(msgPath);
        Dumper(nullptr).Message(msg.get(), cJSON_AddObjectToObject(root, "message"));
    } catch (...) {
        cJSON_Delete(root);
        throw;
    }
    return root;
}

// Runs under its own MapiRun on every call, including each store nested in a set-up dump; the tree
// is deleted if anything throws.
cJSON* DumpStoreFile(const std::string& storePath) {
    cJSON* root = cJSON_CreateObject();
    try {
        mapijson::MapiRun run;
        Ref<IMAPISession> session;
        Ref<IMsgStore> store;
        Ref<IMAPIFolder> top;
        // The store layer answers a missing file as a refused logon: say what is wrong.
        if (access(storePath.c_str(), R_OK) != 0)
            throw mapijson::ToolError{"cannot open " + storePath + ": " + std::strerror(errno)};
        Check(mapijson::OpenStoreTop(storePath, &session.p, &store.p, &top.p), "opening " + storePath);
        // session, store and top are declared inside the try, so they stay open until Store has
        // finished.
        Dumper(store.p).Store(top.p, root);
    } catch (...) {
        cJSON_Delete(root);
        throw;
    }
    return root;
}
