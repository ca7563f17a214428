/*
 * Provides CreateStoreEntryID for a store object. It takes the server name from the store's
 * distinguished name and looks up either the mailbox or, when the mailbox name carries a /guid=
 * part, an archive store on that server. It then opens the store file found and returns an entry
 * id built from the file's uid and path, in a MAPI-allocated buffer. The object holds a reference
 * on its store from construction to destruction.
 */
#include "manage_store.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "entry_id.h"
#include "faults.h"
#include "guard.h"
#include "mapi/mapi_alloc.h"
#include "mapi/mapi_servers.h"
#include "store_db.h"

namespace mapi {
namespace {

// The text after a marker found without regard to case; npos when absent.
size_t FindNoCase(const std::string& text, const char* marker) {
    size_t n = std::strlen(marker);
    // Compares n characters at each position, case-insensitively; an empty marker matches at 0.
    for (size_t at = 0; at + n <= text.size(); ++at)
        if (strncasecmp(text.c_str() + at, marker, n) == 0) return at;
    return std::string::npos;
}

// "/cn=Configuration/cn=Servers/cn=<server>/cn=Microsoft Private MDB".
bool ServerOf(const std::string& storeDn, std::string* server) {
    constexpr char kServers[] = "/cn=Servers/cn=";
    size_t at = FindNoCase(storeDn, kServers);
    if (at == std::string::npos) return false;
    at += std::strlen(kServers);
    size_t end = storeDn.find('/', at);
    *server = storeDn.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return !server->empty();
}

class ManageStore final : public IExchangeManageStore {
public:
    explicit ManageStore(IMsgStore* store) : store_(store) { store_->AddRef(); }
    ~ManageStore() override { store_->Release(); }

    HRESULT CreateStoreEntryID(const char* storeDn, const char* mailboxDn, ULONG, ULONG* cb, BYTE** eid) override {
        if (!storeDn || !mailboxDn || !cb || !eid) return MAPI_E_INVALID_PARAMETER;
        *eid = nullptr;
        *cb = 0;
        // An armed failStoreEntryId fault makes the call fail before any lookup, with the outputs
        // already cleared.
        if (TakeFault(Faults().failStoreEntryId)) return MAPI_E_CALL_FAILED;
        std::string server, mailbox = mailboxDn, path;
        if (!ServerOf(storeDn, &server)) return MAPI_E_INVALID_PARAMETER;
        size_t marker = FindNoCase(mailbox, "/guid=");
        HRESULT hr = marker == std::string::npos
                         ? FindMailboxStore(server, mailbox, &path)
                         : FindArchiveStore(server, mailbox.substr(0, marker), mailbox.substr(marker + 6), &path);
        if (Failed(hr)) return hr;
        std::shared_ptr<StoreDb> db;
        // The store file is opened only to read its uid; db is let go when the call returns.
        if (Failed(hr = StoreDb::Open(path, &db))) return hr;
        std::string id = MakeStoreEntryId(db->uid(), path);
        // The caller frees *eid with MAPIFreeBuffer. If the allocation fails, *cb stays 0.
        if (Failed(hr = MAPIAllocateBuffer(static_cast<ULONG>(id.size()), reinterpret_cast<void**>(eid)))) return hr;
        std::memcpy(*eid, id.data(), id.size());
        *cb = static_cast<ULONG>(id.size());
        return S_OK;
    }

private:
    IMsgStore* store_;
};

}  // namespace

IExchangeManageStore* NewManageStore(IMsgStore* store) { return new ManageStore(store); }

}  // namespace mapi
