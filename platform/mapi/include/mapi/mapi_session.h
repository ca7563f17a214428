// Entry points of the MAPI stand-in: initialisation, logon, store files,
// streams on files, and the fault knobs and clock that tests set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mapi_codes.h"
#include "mapi_interfaces.h"

namespace mapi {

// Every MAPIInitialize is matched by one MAPIUninitialize; logons need at
// least one open initialisation.
inline constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
inline constexpr ULONG MAPI_NO_COINIT = 0x00000008;
inline constexpr ULONG MAPI_NT_SERVICE = 0x00010000;
HRESULT MAPIInitialize(void* lpMapiInit);
void MAPIUninitialize();

inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
inline constexpr ULONG MAPI_ALLOW_OTHERS = 0x00000008;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_USE_DEFAULT = 0x00000040;
inline constexpr ULONG MAPI_FORCE_DOWNLOAD = 0x00001000;
inline constexpr ULONG MAPI_NO_MAIL = 0x00008000;

// Opens a session on a profile (mapi_admin.h); an empty name opens the
// default profile, and a name with a '/' is the path of one store file,
// which becomes the session's only store. A store with a password opens only
// with lpszPassword. Unknown profiles answer MAPI_E_LOGON_FAILED.
HRESULT MAPILogonEx(ULONG ulUIParam, const char* lpszProfileName, const char* lpszPassword,
                    ULONG ulFlags, IMAPISession** lppSession);

// Store files: one SQLite file per mailbox or PST file. A new file gets a
// root folder, the top of its information store below it and the display
// name; ansiOnly makes a store that refuses Unicode folder names, as old PST
// files do. An existing file answers MAPI_E_COLLISION.
HRESULT CreateStoreFile(const char* path, const char* displayName, bool ansiOnly);

// A stream over a file: STGM_READ (optionally with share flags) reads an
// existing file, STGM_CREATE | STGM_READWRITE creates or truncates one.
using AllocateBufferFn = HRESULT (*)(ULONG, void**);
using FreeBufferFn = ULONG (*)(void*);
HRESULT OpenStreamOnFile(AllocateBufferFn lpAllocateBuffer, FreeBufferFn lpFreeBuffer,
                         ULONG ulFlags, const char* lpszFileName, const char* lpszPrefix,
                         IStream** lppStream);

// Failure branches the modules handle, switched on by tests or, for whole
// runs, by the environment variable VELMORA_MAPI_FAULTS, a comma-separated
// list of name=value: storecap (bytes), ansi (0/1), neterr, createmsg,
// setprops, init, adminprofiles, createprofile, createprofiledenied,
// adminservices, servicetable, createservice, createservicedenied,
// configure, logon, abwarn, abfail, managestore, storeentryid, queryrows,
// bigalloc, killaftersave, killcreatestore (counts), pass (calls a due fault lets through first), openstore
// (a store's display name), nosleep (0/1), clock (a fixed time in 100-ns
// ticks since 1601, so that whole runs stamp the same times). Counts say how
// many of the next calls fail.
struct FaultKnobs {
    std::uint64_t storeSizeCap = 0;  // a save that grows a store file past it: MAPI_E_STORE_FULL
    bool ansiOnlyStores = false;     // every store refuses Unicode folder names
    int networkErrorsOnOpen = 0;     // OpenEntry of a message: MAPI_E_NETWORK_ERROR
    int failCreateMessage = 0;       // CreateMessage: MAPI_E_CALL_FAILED
    int failSetProps = 0;            // SetProps: MAPI_E_CALL_FAILED
    int failInitialize = 0;          // MAPIInitialize: MAPI_E_CALL_FAILED
    int failAdminProfiles = 0;       // MAPIAdminProfiles: MAPI_E_CALL_FAILED
    int failCreateProfile = 0;       // CreateProfile: MAPI_E_CALL_FAILED, nothing made
    int deniedCreateProfile = 0;     // CreateProfile: E_ACCESSDENIED, the profile made all the same
    int failAdminServices = 0;       // AdminServices (session and profile): MAPI_E_CALL_FAILED
    int failServiceTable = 0;        // GetMsgServiceTable: MAPI_E_CALL_FAILED
    int failCreateService = 0;       // CreateMsgService: MAPI_E_CALL_FAILED, nothing added
    int deniedCreateService = 0;     // CreateMsgService: E_ACCESSDENIED, the service added all the same
    int failConfigure = 0;           // ConfigureMsgService: MAPI_E_EXTENDED_ERROR
    int failLogon = 0;               // MAPILogonEx: MAPI_E_LOGON_FAILED
    int warnAddressBook = 0;         // OpenAddressBook: MAPI_W_ERRORS_RETURNED with the address book
    int failAddressBook = 0;         // OpenAddressBook: MAPI_E_CALL_FAILED
    int failManageStore = 0;         // QueryInterface for IExchangeManageStore: E_NOINTERFACE
    int failStoreEntryId = 0;        // CreateStoreEntryID: MAPI_E_CALL_FAILED
    int failQueryRows = 0;           // QueryRows of any table: MAPI_E_CALL_FAILED
    int failNamedIds = 0;            // GetIDsFromNames of a store's object: MAPI_E_CALL_FAILED
    int failBigAllocations = 0;      // MAPIAllocateBuffer of 64 KiB or more: MAPI_E_NOT_ENOUGH_MEMORY
    int failSaveMessage = 0;         // SaveChanges of a message of a folder: MAPI_E_CALL_FAILED, nothing saved
    int killAfterSave = 0;           // the n-th message saved into a folder: the process dies (SIGKILL) once it is stored
    int killCreateStore = 0;         // the n-th store file made: the process dies (SIGKILL) once its tables exist
    int passBeforeFault = 0;         // calls a due counted fault lets through first (a later call fails)
    bool refuseStreamDocfile = false; // OpenProperty of an OLE object as IID_IStreamDocfile: E_NOINTERFACE
    std::string failOpenStore;       // OpenMsgStore of the store of this name: MAPI_E_CALL_FAILED
    bool noSleep = false;            // Sleep returns at once
    std::uint64_t fixedClock = 0;    // nonzero: the time Now answers when no clock is set
};

// The process-wide knobs; read from the environment on first use.
FaultKnobs& Faults();

// The clock that stamps creation and modification times; tests replace it.
// An empty function restores the system clock.
void SetClock(std::function<FILETIME()> clock);
FILETIME Now();

// The wait callers take between retries of the calls above (a message that
// met a network error, a CreateMessage that failed), so that tests replace
// it and retry paths run in milliseconds. An empty function restores the
// real wait.
void SetSleep(std::function<void(ULONG milliseconds)> sleep);
void Sleep(ULONG milliseconds);

}  // namespace mapi
