// The objects of the MAPI stand-in: session, message store, folder, message,
// attachment, table and stream, each with the methods our modules call.
//
// Objects are reference counted. Every object handed out through an out
// argument carries one reference, which the caller gives back with Release
// (or UlRelease). An object keeps its parent alive, so a message may outlive
// the folder reference it was created through.
#pragma once

#include <cstdint>

#include "mapi_codes.h"
#include "mapi_types.h"

namespace mapi {

class IUnknown {
public:
    ULONG AddRef() { return ++refs_; }
    ULONG Release() {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Another interface of the same object, with a new reference; an
    // interface the object lacks answers E_NOINTERFACE and null.
    virtual HRESULT QueryInterface(const IID& riid, void** ppvObj) {
        if (!ppvObj) return MAPI_E_INVALID_PARAMETER;
        *ppvObj = nullptr;
        if (!IsInterface(riid)) return E_NOINTERFACE;
        AddRef();
        *ppvObj = this;
        return S_OK;
    }

protected:
    IUnknown() = default;
    virtual ~IUnknown() = default;
    // Each interface adds its own id to those of the interface it extends.
    virtual bool IsInterface(const IID& riid) const { return riid == IID_IUnknown; }
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

private:
    ULONG refs_ = 1;
};

class IStream : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IStream || IUnknown::IsInterface(riid); }

public:
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    virtual HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
    // Copies cb bytes from the current position into pstm.
    virtual HRESULT CopyTo(IStream* pstm, std::uint64_t cb, std::uint64_t* pcbRead,
                           std::uint64_t* pcbWritten) = 0;
    virtual HRESULT Commit(ULONG grfCommitFlags) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, ULONG grfStatFlag) = 0;
};

inline constexpr ULONG TBL_ALL_COLUMNS = 0x00000001;

inline constexpr ULONG BOOKMARK_BEGINNING = 0;
inline constexpr ULONG BOOKMARK_CURRENT = 1;
inline constexpr ULONG BOOKMARK_END = 2;

class IMAPITable : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMAPITable || IUnknown::IsInterface(riid); }

public:
    virtual HRESULT SetColumns(const SPropTagArray* lpPropTagArray, ULONG ulFlags) = 0;
    // The columns set, or with TBL_ALL_COLUMNS every column the rows hold.
    virtual HRESULT QueryColumns(ULONG ulFlags, SPropTagArray** lppColumns) = 0;
    virtual HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) = 0;
    // Only the restriction shapes of mapi_types.h; others answer MAPI_E_TOO_COMPLEX.
    virtual HRESULT Restrict(const SRestriction* lpRestriction, ULONG ulFlags) = 0;
    // One sort key; more answer MAPI_E_TOO_COMPLEX.
    virtual HRESULT SortTable(const SSortOrderSet* lpSortCriteria, ULONG ulFlags) = 0;
    virtual HRESULT SeekRow(ULONG bkOrigin, LONG lRowCount, LONG* lplRowsSought) = 0;
    // Reads up to lRowCount rows from the cursor on and moves past them; no
    // row left gives an empty row set.
    virtual HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, SRowSet** lppRows) = 0;
};

class IMAPIProp : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMAPIProp || IUnknown::IsInterface(riid); }

public:
    virtual HRESULT SaveChanges(ULONG ulFlags) = 0;
    // lpPropTagArray null asks for every property. Missing ones come back as
    // PT_ERROR values and the call answers MAPI_W_ERRORS_RETURNED.
    virtual HRESULT GetProps(const SPropTagArray* lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                             SPropValue** lppPropArray) = 0;
    virtual HRESULT GetPropList(ULONG ulFlags, SPropTagArray** lppPropTagArray) = 0;
    virtual HRESULT OpenProperty(ULONG ulPropTag, const IID* lpiid, ULONG ulInterfaceOptions,
                                 ULONG ulFlags, IUnknown** lppUnk) = 0;
    virtual HRESULT SetProps(ULONG cValues, const SPropValue* lpPropArray,
                             SPropProblemArray** lppProblems) = 0;
    virtual HRESULT DeleteProps(const SPropTagArray* lpPropTagArray,
                                SPropProblemArray** lppProblems) = 0;
    // Copies this object's properties (all but lpExcludeProps) and, for
    // messages, recipients and attachments into lpDestObj, an object of the
    // interface lpInterface. The destination keeps them pending until saved.
    virtual HRESULT CopyTo(ULONG ciidExclude, const IID* rgiidExclude,
                           const SPropTagArray* lpExcludeProps, ULONG ulUIParam, void* lpProgress,
                           const IID* lpInterface, void* lpDestObj, ULONG ulFlags,
                           SPropProblemArray** lppProblems) = 0;
    virtual HRESULT GetNamesFromIDs(SPropTagArray** lppPropTags, const GUID* lpPropSetGuid,
                                    ULONG ulFlags, ULONG* lpcPropNames,
                                    MAPINAMEID*** lpppPropNames) = 0;
    // With MAPI_CREATE a name not yet known to the store gets the next free
    // id; without it an unknown name answers a PT_ERROR tag.
    virtual HRESULT GetIDsFromNames(ULONG cPropNames, MAPINAMEID** lppPropNames, ULONG ulFlags,
                                    SPropTagArray** lppPropTags) = 0;
    // What the object knows of the failure hResult of its last call, in one
    // MAPI buffer: the failure's text, and in ulLowLevelError the system's
    // error number behind it. S_OK with null when it knows nothing more.
    virtual HRESULT GetLastError(HRESULT /*hResult*/, ULONG /*ulFlags*/, MAPIERROR** lppMAPIError) {
        if (!lppMAPIError) return MAPI_E_INVALID_PARAMETER;
        *lppMAPIError = nullptr;
        return S_OK;
    }
};

class IAttach : public IMAPIProp {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IAttachment || IMAPIProp::IsInterface(riid); }
};

class IMessage : public IMAPIProp {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMessage || IMAPIProp::IsInterface(riid); }

public:
    virtual HRESULT GetAttachmentTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT OpenAttach(ULONG ulAttachmentNum, const IID* lpInterface, ULONG ulFlags,
                               IAttach** lppAttach) = 0;
    virtual HRESULT CreateAttach(const IID* lpInterface, ULONG ulFlags, ULONG* lpulAttachmentNum,
                                 IAttach** lppAttach) = 0;
    virtual HRESULT GetRecipientTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT ModifyRecipients(ULONG ulFlags, const ADRLIST* lpMods) = 0;
    virtual HRESULT SetReadFlag(ULONG ulFlags) = 0;
};

class IMAPIContainer : public IMAPIProp {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMAPIContainer || IMAPIProp::IsInterface(riid); }

public:
    virtual HRESULT GetContentsTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT GetHierarchyTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
};

class IMAPIFolder : public IMAPIContainer {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMAPIFolder || IMAPIContainer::IsInterface(riid); }

public:
    // Nothing is stored until the message's SaveChanges.
    virtual HRESULT CreateMessage(const IID* lpInterface, ULONG ulFlags, IMessage** lppMessage) = 0;
    virtual HRESULT DeleteMessages(const ENTRYLIST* lpMsgList, ULONG ulUIParam, void* lpProgress,
                                   ULONG ulFlags) = 0;
    // The 8-bit and the Unicode form; a store that refuses Unicode folder
    // names answers MAPI_E_BAD_CHARWIDTH to the second.
    virtual HRESULT CreateFolder(ULONG ulFolderType, const char* lpszFolderName,
                                 const char* lpszFolderComment, const IID* lpInterface,
                                 ULONG ulFlags, IMAPIFolder** lppFolder) = 0;
    virtual HRESULT CreateFolder(ULONG ulFolderType, const char16_t* lpszFolderName,
                                 const char16_t* lpszFolderComment, const IID* lpInterface,
                                 ULONG ulFlags, IMAPIFolder** lppFolder) = 0;
    // Deletes every message and subfolder.
    virtual HRESULT EmptyFolder(ULONG ulUIParam, void* lpProgress, ULONG ulFlags) = 0;
};

class IMsgStore : public IMAPIProp {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMsgStore || IMAPIProp::IsInterface(riid); }

public:
    // An empty entry id opens the store's root folder.
    virtual HRESULT OpenEntry(ULONG cbEntryID, const BYTE* lpEntryID, const IID* lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, IUnknown** lppUnk) = 0;
    // The entry id (and class) of the folder that receives messages of a
    // class; lpszMessageClass null or empty asks for the default (the inbox).
    virtual HRESULT GetReceiveFolder(const char* lpszMessageClass, ULONG ulFlags,
                                     ULONG* lpcbEntryID, BYTE** lppEntryID,
                                     char** lppszExplicitClass) = 0;
    // Makes a folder of this store the one that receives every class.
    virtual HRESULT SetReceiveFolder(const char* lpszMessageClass, ULONG ulFlags,
                                     ULONG cbEntryID, const BYTE* lpEntryID) = 0;
};

inline constexpr ULONG OPENSTORE_HOME_LOGON = 0x00000004;
inline constexpr ULONG OPENSTORE_TAKE_OWNERSHIP = 0x00000008;

// The Exchange store administration a mailbox store answers through
// QueryInterface.
class IExchangeManageStore : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override {
        return riid == IID_IExchangeManageStore || IUnknown::IsInterface(riid);
    }

public:
    // The store entry id of a mailbox: lpszMsgStoreDN names the server as
    // "/cn=Configuration/cn=Servers/cn=<server>/cn=Microsoft Private MDB",
    // lpszMailboxDN the mailbox, or its archive as "<mailbox>/guid=<GUID>".
    // The entry id is one MAPI buffer.
    virtual HRESULT CreateStoreEntryID(const char* lpszMsgStoreDN, const char* lpszMailboxDN, ULONG ulFlags,
                                       ULONG* lpcbEntryID, BYTE** lppEntryID) = 0;
};

class IMsgServiceAdmin;
class IAddrBook;

class IMAPISession : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IMAPISession || IUnknown::IsInterface(riid); }

public:
    virtual HRESULT GetMsgStoresTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT OpenMsgStore(ULONG ulUIParam, ULONG cbEntryID, const BYTE* lpEntryID,
                                 const IID* lpInterface, ULONG ulFlags, IMsgStore** lppMDB) = 0;
    virtual HRESULT Logoff(ULONG ulUIParam, ULONG ulFlags, ULONG ulReserved) = 0;
    // The message services of the session's profile; a service added and
    // configured there joins the open session.
    virtual HRESULT AdminServices(ULONG ulFlags, IMsgServiceAdmin** lppServiceAdmin) = 0;
    // A row per store provider of the session and one for the MAPI
    // subsystem (PR_RESOURCE_TYPE MAPI_SUBSYSTEM), named after the profile.
    virtual HRESULT GetStatusTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT OpenAddressBook(ULONG ulUIParam, const IID* lpInterface, ULONG ulFlags,
                                    IAddrBook** lppAdrBook) = 0;
};

// Releases an object when there is one; answers the count left (0 for none).
inline ULONG UlRelease(IUnknown* punk) { return punk ? punk->Release() : 0; }

// SetColumns, Restrict and SortTable as given (each only when not null), then
// every row from the start. A nonzero crowsMax below the row count answers
// MAPI_E_TABLE_TOO_BIG.
HRESULT HrQueryAllRows(IMAPITable* lpTable, const SPropTagArray* lpPropTags,
                       const SRestriction* lpRestriction, const SSortOrderSet* lpSortOrderSet,
                       LONG crowsMax, SRowSet** lppRows);

// One property; a missing one answers MAPI_E_NOT_FOUND and no value.
HRESULT HrGetOneProp(IMAPIProp* lpMapiProp, ULONG ulPropTag, SPropValue** lppProp);

}  // namespace mapi
