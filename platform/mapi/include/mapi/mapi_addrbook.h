// The address book of a session: a root container whose hierarchy lists the
// containers of the session's servers (such as "Global Address List"), each
// with a contents table of its entries. The entries come from each server's
// address-book fixture (mapi_servers.h).
#pragma once

#include "mapi_codes.h"
#include "mapi_interfaces.h"

namespace mapi {

// Hierarchy rows: PR_ENTRYID, PR_DISPLAY_NAME_A, PR_DISPLAY_TYPE,
// PR_OBJECT_TYPE. Contents rows: PR_ENTRYID, PR_DISPLAY_NAME_A,
// PR_SMTP_ADDRESS_A, PR_EMAIL_ADDRESS_A, PR_ADDRTYPE_A, PR_DISPLAY_TYPE,
// PR_OBJECT_TYPE.
class IABContainer : public IMAPIContainer {
protected:
    bool IsInterface(const IID& riid) const override {
        return riid == IID_IABContainer || IMAPIContainer::IsInterface(riid);
    }
};

class IAddrBook : public IMAPIProp {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IAddrBook || IMAPIProp::IsInterface(riid); }

public:
    // An empty entry id opens the root container; a container's entry id
    // opens that container (MAPI_ABCONT).
    virtual HRESULT OpenEntry(ULONG cbEntryID, const BYTE* lpEntryID, const IID* lpInterface, ULONG ulFlags,
                              ULONG* lpulObjType, IUnknown** lppUnk) = 0;
};

}  // namespace mapi
