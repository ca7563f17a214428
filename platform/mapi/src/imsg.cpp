/*
 * Implements the IMsg session calls that present a structured-storage object as an IMessage. A
 * session owns an in-memory StoreDb holding named-property mappings. OpenIMsgOnIStg reads any
 * message already in the storage into MessageData and wraps it in a detached Message, whose save
 * callback empties, rewrites and commits the storage. The storage is referenced while the message
 * lives, and it is released after the caller's release callback when the message is destroyed.
 */
#include <cstdlib>
#include <memory>

#include "mapi/mapi_imsg.h"
#include "message.h"
#include "msg_file.h"

namespace mapi {

struct MSGSESS {
    std::shared_ptr<StoreDb> names;  // the named properties of the session's messages
};

namespace {

class DefaultMalloc final : public IMalloc {
public:
    // A zero-byte request is raised to one byte, so the call does not depend on what malloc
    // returns for size 0.
    void* Alloc(std::size_t cb) override { return std::malloc(cb ? cb : 1); }
    void* Realloc(void* pv, std::size_t cb) override { return std::realloc(pv, cb ? cb : 1); }
    void Free(void* pv) override { std::free(pv); }
};

// Replaces what the storage holds with the message and commits it.
HRESULT SaveToStorage(ole::IStorage* stg, StoreDb& db, bool unicode, const MessageData& data) {
    std::vector<ole::STATSTG> elements;
    if (ole::Failed(ole::ListElements(stg, &elements))) return MAPI_E_CALL_FAILED;
    // Every existing element is destroyed before writing, so streams the new message no longer has
    // do not survive the save.
    for (const auto& e : elements)
        if (ole::Failed(stg->DestroyElement(e.name))) return MAPI_E_NO_ACCESS;
    HRESULT hr = WriteMsgFile(data, db, unicode, stg);
    if (Succeeded(hr) && ole::Failed(stg->Commit(ole::STGC_DEFAULT))) hr = MAPI_E_CALL_FAILED;
    return hr;
}

}  // namespace

IMalloc* MAPIGetDefaultMalloc() {
    static DefaultMalloc malloc;
    return &malloc;
}

HRESULT OpenIMsgSession(IMalloc*, ULONG, MSGSESS** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    auto session = std::make_unique<MSGSESS>();
    HRESULT hr = StoreDb::OpenInMemory(&session->names);
    if (Failed(hr)) return hr;
    *out = session.release();
    return S_OK;
}

void CloseIMsgSession(MSGSESS* session) { delete session; }

HRESULT OpenIMsgOnIStg(MSGSESS* session, ALLOCATEBUFFER*, ALLOCATEMORE*, FREEBUFFER*, IMalloc*, void*,
                       ole::IStorage* stg, MSGCALLRELEASE* onRelease, ULONG callerData, ULONG flags,
                       IMessage** out) {
    if (!session || !stg || !out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    return Guarded([&] {
        std::vector<ole::STATSTG> elements;
        if (ole::Failed(ole::ListElements(stg, &elements))) return MAPI_E_CORRUPT_DATA;
        auto data = std::make_shared<MessageData>();
        // An empty storage is taken as a new message; only a storage that has elements is parsed.
        if (!elements.empty()) {
            HRESULT hr = ReadMsgFile(stg, *session->names, data.get());
            if (Failed(hr)) return hr;
        }
        // This reference is dropped by the released callback below, which the message runs from
        // its destructor.
        stg->AddRef();
        std::shared_ptr<StoreDb> db = session->names;
        bool unicode = flags & MAPI_UNICODE;
        // The callback holds the session's StoreDb by shared pointer, so the name mappings stay
        // alive while the message is open, even after CloseIMsgSession.
        auto save = [stg, db, unicode](const MessageData& m) { return SaveToStorage(stg, *db, unicode, m); };
        auto released = [stg, onRelease, callerData](IMessage* message) {
            if (onRelease) onRelease(callerData, message);
            stg->Release();
        };
        *out = Message::Detached(db, std::move(data), save, released);
        return S_OK;
    });
}

}  // namespace mapi
