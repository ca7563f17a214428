/*
 * Implements IMsgStore over a shared StoreDb. Store-level properties are computed from the
 * database on each read. OpenEntry turns an entry id into a folder or message object over the same
 * database. The receive folder is one value kept in store_info, and the message class argument is
 * ignored, so every class shares it. Server mailbox stores also expose IExchangeManageStore.
 * AnswerReceiveFolder packs a receive-folder answer into MAPI buffers that the caller frees.
 */
#include "store.h"

#include <cstring>

#include "entry_id.h"
#include "faults.h"
#include "folder.h"
#include "manage_store.h"
#include "message.h"
#include "mapi/mapi_alloc.h"
#include "prop_object.h"
#include "server_paths.h"

namespace mapi {
namespace {

class Store final : public PropObject<IMsgStore> {
public:
    explicit Store(std::shared_ptr<StoreDb> db) : PropObject(std::move(db)) {}

    // There is nothing to save: properties are computed on read, and SetReceiveFolder commits its
    // own change.
    HRESULT SaveChanges(ULONG) override { return S_OK; }

    // Server mailbox stores also answer IExchangeManageStore.
    HRESULT QueryInterface(const IID& riid, void** out) override {
        // Every interface except IExchangeManageStore is handled by PropObject.
        if (!(riid == IID_IExchangeManageStore)) return PropObject::QueryInterface(riid, out);
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        // A store whose path is not a server store path answers E_NOINTERFACE, as it does when the
        // failManageStore setting is taken.
        if (!IsServerStorePath(db().path()) || TakeFault(Faults().failManageStore)) return E_NOINTERFACE;
        return Guarded([&] {
            *out = NewManageStore(this);
            return S_OK;
        });
    }

    HRESULT OpenEntry(ULONG cb, const BYTE* eid, const IID*, ULONG, ULONG* type, IUnknown** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        return Guarded([&] {
            std::int64_t id = 0, parent = 0;
            ObjectKind kind;
            // An empty entry id opens the root folder.
            if (cb == 0) id = db().RootFolder();
            else if (!ParseObjectEntryId(eid, cb, db().uid(), &id)) return MAPI_E_INVALID_ENTRYID;
            if (!db().ObjectInfo(id, &kind, &parent)) return MAPI_E_NOT_FOUND;
            if (kind == kFolderObject) {
                if (type) *type = MAPI_FOLDER;
                *out = NewFolder(sharedDb(), id);
                return S_OK;
            }
            ObjectKind parentKind;
            std::int64_t grandParent = 0;
            // A message opens only if its parent is a folder. Embedded messages sit under
            // attachment rows, so their ids give MAPI_E_INVALID_ENTRYID, as recipient and
            // attachment ids do.
            bool inFolder = db().ObjectInfo(parent, &parentKind, &grandParent) && parentKind == kFolderObject;
            if (kind != kMessageObject || !inFolder) return MAPI_E_INVALID_ENTRYID;
            if (TakeFault(Faults().networkErrorsOnOpen)) return MAPI_E_NETWORK_ERROR;
            if (type) *type = MAPI_MESSAGE;
            *out = Message::Open(sharedDb(), id);
            return S_OK;
        });
    }

    HRESULT GetReceiveFolder(const char*, ULONG, ULONG* cb, BYTE** eid, char** explicitClass) override {
        if (!cb || !eid) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::int64_t folder = db().ReceiveFolder();
            // Zero means no folder was ever set, because InfoInt reads a missing key as 0.
            if (!folder) return MAPI_E_NOT_FOUND;
            return AnswerReceiveFolder(MakeObjectEntryId(db().uid(), folder), cb, eid, explicitClass);
        });
    }

    HRESULT SetReceiveFolder(const char*, ULONG, ULONG cb, const BYTE* eid) override {
        return Guarded([&] {
            std::int64_t id = 0, parent = 0;
            ObjectKind kind;
            if (!ParseObjectEntryId(eid, cb, db().uid(), &id)) return MAPI_E_INVALID_ENTRYID;
            // Only an existing folder can become the receive folder.
            if (!db().ObjectInfo(id, &kind, &parent) || kind != kFolderObject) return MAPI_E_NOT_FOUND;
            StoreDb::Transaction tx(db());
            db().SetReceiveFolder(id);
            return tx.Commit();
        });
    }

private:
    Value GetValue(ULONG propId) override {
        switch (propId) {
        case PROP_ID(PR_ENTRYID): return Value::Binary(MakeStoreEntryId(db().uid(), db().path()));
        case PROP_ID(PR_RECORD_KEY): return Value::Binary(db().uid());
        case PROP_ID(PR_DISPLAY_NAME_W): return Value::Text(db().DisplayName());
        case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_STORE);
        case PROP_ID(PR_IPM_SUBTREE_ENTRYID): return Value::Binary(MakeObjectEntryId(db().uid(), db().IpmSubtree()));
        case PROP_ID(PR_STORE_SUPPORT_MASK): {
            ULONG mask = STORE_ENTRYID_UNIQUE | STORE_MODIFY_OK | STORE_CREATE_OK | STORE_ATTACH_OK | STORE_RTF_OK;
            // Unicode support is advertised unless the store was created ANSI-only or the
            // ansiOnlyStores setting is on.
            if (!db().AnsiOnly() && !Faults().ansiOnlyStores) mask |= STORE_UNICODE_OK;
            return Value::Long(mask);
        }
        // Any other property id reads as not found.
        default: return Value::Missing(MAPI_E_NOT_FOUND);
        }
    }

    std::vector<ULONG> ListTags() override {
        return {PR_ENTRYID, PR_RECORD_KEY, PR_DISPLAY_NAME_W, PR_OBJECT_TYPE, PR_IPM_SUBTREE_ENTRYID,
                PR_STORE_SUPPORT_MASK};
    }
};

}  // namespace

IMsgStore* NewStore(std::shared_ptr<StoreDb> db) { return new Store(std::move(db)); }

HRESULT AnswerReceiveFolder(const std::string& id, ULONG* cb, BYTE** eid, char** explicitClass) {
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(id.size()), reinterpret_cast<void**>(eid));
    if (Failed(hr)) return hr;
    std::memcpy(*eid, id.data(), id.size());
    *cb = static_cast<ULONG>(id.size());
    if (explicitClass) {
        hr = MAPIAllocateBuffer(1, reinterpret_cast<void**>(explicitClass));
        if (Failed(hr)) {
            // If the second allocation fails, the entry id buffer is freed so the caller is not
            // left holding it.
            MAPIFreeBuffer(*eid);
            return hr;
        }
        **explicitClass = 0;
    }
    return S_OK;
}

}  // namespace mapi
