// Messages in .msg files (IMessage on a structured storage) and the memory
// allocator interface the calls take.
#pragma once

#include <ole/ole.h>

#include <cstddef>

#include "mapi_codes.h"
#include "mapi_interfaces.h"

namespace mapi {

// The process's task allocator.
class IMalloc {
public:
    virtual void* Alloc(std::size_t cb) = 0;
    virtual void* Realloc(void* pv, std::size_t cb) = 0;
    virtual void Free(void* pv) = 0;

protected:
    ~IMalloc() = default;
};
IMalloc* MAPIGetDefaultMalloc();

// A session groups the messages opened on storages; closing it is the
// caller's last use of them.
struct MSGSESS;
HRESULT OpenIMsgSession(IMalloc* lpMalloc, ULONG ulFlags, MSGSESS** lppMsgSess);
void CloseIMsgSession(MSGSESS* lpMsgSess);

using ALLOCATEBUFFER = HRESULT(ULONG cbSize, void** lppBuffer);
using ALLOCATEMORE = HRESULT(ULONG cbSize, void* lpObject, void** lppBuffer);
using FREEBUFFER = ULONG(void* lpBuffer);
// Called when the message's last reference is released.
using MSGCALLRELEASE = void(ULONG ulCallerData, IMessage* lpMessage);

// A message over a .msg storage: an empty storage gives a new message, one
// with a message gives that message (MAPI_E_CORRUPT_DATA when it holds none).
// SaveChanges writes the message into the storage and commits it, with texts
// as Unicode values under MAPI_UNICODE and 8-bit ones otherwise; on a storage
// opened read-only it answers MAPI_E_NO_ACCESS.
HRESULT OpenIMsgOnIStg(MSGSESS* lpMsgSess, ALLOCATEBUFFER* lpAllocateBuffer, ALLOCATEMORE* lpAllocateMore,
                       FREEBUFFER* lpFreeBuffer, IMalloc* lpMalloc, void* lpMapiSup, ole::IStorage* lpStg,
                       MSGCALLRELEASE* lpfMsgCallRelease, ULONG ulCallerData, ULONG ulFlags,
                       IMessage** lppMsg);

// PR_ATTACH_DATA_OBJ of an OLE attachment opened as IID_IStorage: the OLE
// object's compound file, read-only. The storage is this object's and lives
// as long as it does.
class IStorageObject : public IUnknown {
public:
    virtual ole::IStorage* Storage() = 0;

protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IStorage || IUnknown::IsInterface(riid); }
};

}  // namespace mapi
