#include "mapi/mapi_session.h"

#include <string>

#include "entry_id.h"
#include "store.h"
#include "table.h"

namespace mapi {
namespace {

int gInitCount = 0;

PropMap StoreRow(StoreDb& db, bool isDefault) {
    PropMap row;
    row[PROP_ID(PR_ENTRYID)] = Value::Binary(MakeStoreEntryId(db.uid(), db.path()));
    row[PROP_ID(PR_RECORD_KEY)] = Value::Binary(db.uid());
    row[PROP_ID(PR_DISPLAY_NAME_W)] = Value::Text(db.DisplayName());
    row[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_STORE);
    row[PROP_ID(PR_DEFAULT_STORE)] = Value::Long(isDefault, PT_BOOLEAN);
    return row;
}

class Session final : public IMAPISession {
public:
    explicit Session(std::vector<PropMap> storeRows) : storeRows_(std::move(storeRows)) {}

    HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        return Guarded([&] {
            *table = NewTable(std::make_shared<MemoryRows>(storeRows_),
                              {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE});
            return S_OK;
        });
    }

    HRESULT OpenMsgStore(ULONG, ULONG cb, const BYTE* eid, const IID*, ULONG, IMsgStore** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        std::string uid, path;
        if (!ParseStoreEntryId(eid, cb, &uid, &path)) return MAPI_E_INVALID_ENTRYID;
        std::shared_ptr<StoreDb> db;
        HRESULT hr = StoreDb::Open(path, &db);
        if (Failed(hr)) return hr;
        if (db->uid() != uid) return MAPI_E_NOT_FOUND;  // another file took that path
        *out = NewStore(std::move(db));
        return S_OK;
    }

    HRESULT Logoff(ULONG, ULONG, ULONG) override {
        loggedOff_ = true;
        return S_OK;
    }

private:
    std::vector<PropMap> storeRows_;
    bool loggedOff_ = false;
};

}  // namespace

HRESULT MAPIInitialize(void*) {
    ++gInitCount;
    return S_OK;
}

void MAPIUninitialize() {
    if (gInitCount > 0) --gInitCount;
}

HRESULT MAPILogonEx(ULONG, const char* profile, const char*, ULONG, IMAPISession** session) {
    if (!session) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (gInitCount == 0) return MAPI_E_NOT_INITIALIZED;
    if (!profile || !*profile) return MAPI_E_LOGON_FAILED;
    std::shared_ptr<StoreDb> db;
    if (Failed(StoreDb::Open(profile, &db))) return MAPI_E_LOGON_FAILED;
    return Guarded([&] {
        *session = new Session({StoreRow(*db, true)});
        return S_OK;
    });
}

HRESULT CreateStoreFile(const char* path, const char* displayName, bool ansiOnly) {
    if (!path || !*path) return MAPI_E_INVALID_PARAMETER;
    return StoreDb::Create(path, displayName ? displayName : "", ansiOnly);
}

}  // namespace mapi
