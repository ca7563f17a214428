// OLE objects of attachments: the compound file kept in the data value,
// opened as a stream over its bytes or as a read-only storage.
#include "mapi/mapi_imsg.h"
#include "mapi/mapi_session.h"
#include "mapi/mapi_tags.h"
#include "message.h"

namespace mapi {
namespace {

// Pairs a storage opened on the attachment's bytes with a reference on its owner, so the owner
// outlives the storage. The destructor releases the storage first and the owner last.
class StorageObject final : public IStorageObject {
public:
    // The storage is adopted without AddRef: the reference handed back by StgOpenStorageOnBytes
    // becomes this object's, and the destructor drops it.
    StorageObject(IUnknown* owner, ole::IStorage* storage) : owner_(owner), storage_(storage) { owner_->AddRef(); }
    ole::IStorage* Storage() override { return storage_; }

private:
    ~StorageObject() override {
        storage_->Release();
        owner_->Release();
    }
    IUnknown* owner_;
    ole::IStorage* storage_;
};

}  // namespace

// Stream requests are served from PR_ATTACH_DATA_BIN. Storage requests are served read-only from a
// binary PR_ATTACH_DATA_OBJ, and a bad compound-file header is reported as MAPI_E_CORRUPT_DATA.
HRESULT OpenOleObject(IUnknown* owner, PropMap& props, const IID& iid, ULONG flags, IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (iid == IID_IStreamDocfile) {
        if (Faults().refuseStreamDocfile) return E_NOINTERFACE;
        return OpenValueStream(owner, props, PR_ATTACH_DATA_BIN, flags, out);
    }
    if (!(iid == IID_IStorage)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (flags & (MAPI_CREATE | MAPI_MODIFY)) return MAPI_E_NO_ACCESS;
    auto it = props.find(PROP_ID(PR_ATTACH_DATA_OBJ));
    if (it == props.end() || it->second.type != PT_BINARY) return MAPI_E_NOT_FOUND;
    ole::IStorage* storage = nullptr;
    HRESULT hr = ole::StgOpenStorageOnBytes(it->second.s, &storage);
    if (Failed(hr)) return hr == ole::STG_E_INVALIDHEADER ? MAPI_E_CORRUPT_DATA : hr;
    *out = new StorageObject(owner, storage);
    return S_OK;
}

}  // namespace mapi
