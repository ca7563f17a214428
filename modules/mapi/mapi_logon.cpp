// Logon and Logoff: which store the logon fields name, the temporary
// profile with its message service, the folder table and the default
// folders.
#include "codec_options.h"
#include "config_paths.h"
#include "mapi_domains.h"
#include "mapi_file_value.h"
#include "mapi_gal.h"
#include "mapi_handles.h"
#include "mapi_profile_builders.h"
#include "mapi_services.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "source_file.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "zone_biases.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

using namespace mapi;

namespace {

// Upper bound on the characters kept from the database and user-id texts: the incoming database is
// cut to it on entry, the user id after "!!" is cut to it, and so is a profile name read back from
// the session.
constexpr size_t kFieldCap = 255;
// Upper bound for folder names, for the display name after ";pfn=" and for the folder path taken
// from Misc. FolderNameOf, FindDefaultFolders and LargestFolderOfClass all cut to it.
constexpr size_t kLogonFolderNameCap = 127;
// Size in bytes of each of the two MAPI buffers allocated at the end of a successful logon;
// MapiLogoff frees both.
constexpr ULONG kBufferSize = 65536;
// Written into every log line and error text in place of the real password.
constexpr const char* kHiddenPassword = "*****";

// One failure of the logon: its log line, its extended error and its result.
int LogonFailed(int result, int code, HRESULT status, const std::string& text) {
    // Records the code and the status for the caller, then hands back result so a failure path can
    // end in a single return. It does not log the text; callers that want a log line write it
    // first.
    com_SetExtendedError(code, static_cast<int>(status), text.c_str());
    return result;
}

// Logs "<text><code>" and answers the line.
std::string Formatted(const char* text, unsigned long value) {
    // Used for HRESULT failures, so the same text goes to the log and, through LogonFailed, into
    // the extended error.
    const std::string line = text + std::to_string(value);
    com_Log("%s", line.c_str());
    return line;
}

// Guarded by the session flag, so the many failure paths may call it more than once and only the
// first call reaches MAPIUninitialize.
void EndInitialisation() {
    MapiSession& m = Session();
    if (!m.initialised) return;
    MAPIUninitialize();
    m.initialised = false;
}

// /D208 keeps the session open through Logoff(1); the next logon releases
// it before it opens its own, so that no session is lost open.
void ReleaseKeptSession(MapiSession& m) {
    // Logoff goes before the release while the session object is still held. MAPI is uninitialised
    // last, after nothing uses it any more.
    if (!m.session) return;
    m.session->Logoff(0, 0, 0);
    UlRelease(m.session);
    m.session = nullptr;
    EndInitialisation();
}

// /CHARSET: a profile or server name typed in UTF-8 goes to MAPI in the
// named charset; file paths stay UTF-8.
void ConvertDatabaseCharset(std::string& database, const std::string& charset) {
    // The charset is cut to 63 characters so the buffer stays NUL-terminated. A code page of 0
    // (name not known) or UTF-8 leaves the text as it is.
    char name[64];
    com_strncpy(name, charset.c_str(), sizeof name - 1);
    const int codePage = com_iso_codepage(0, name, sizeof name);
    if (!codePage || codePage == CP_UTF8) return;
    std::vector<char> text(database.begin(), database.end());
    // The buffer holds four times the text plus one byte, zero-filled, so the converted text stays
    // terminated in place. For "ab" that is 9 bytes. A negative result keeps the original text.
    text.resize(4 * database.size() + 1, '\0');
    if (com_CodepageToWindows(text.data(), CP_UTF8, codePage, text.size()) >= 0) database = text.data();
}

// /D217: the mail client set to Outlook and the PST growth policies lifted.
void SetOutlookAsDefault() {
    com_Log("Setting Outlook as default, and disabling PST/grow group policy");
    const char* const clientKey = "Software\\Clients\\Mail";
    char client[256] = "";
    // The default client is written only when it cannot be read or differs from Outlook. A failed
    // write is only logged.
    if ((!com_GetRegString(HKEY_CURRENT_USER, clientKey, "", client, sizeof client) ||
         std::strcmp(client, "Microsoft Outlook") != 0) &&
        !com_SetRegValue(HKEY_CURRENT_USER, clientKey, "", "Microsoft Outlook"))
        com_Log("VL Warning: unable to write the registry value %s", clientKey);
    // The value is lowered only for versions where PSTDisableGrow exists and is 1. Missing keys
    // and other values are left untouched.
    for (const char* version : {"11.0", "12.0", "14.0", "16.0"}) {
        const std::string key = std::string("Software\\Policies\\Microsoft\\Office\\") + version + "\\Outlook\\PST";
        int grow = 0;
        if (com_GetRegDword(HKEY_CURRENT_USER, key.c_str(), "PSTDisableGrow", &grow) && grow == 1 &&
            !com_SetRegValue(HKEY_CURRENT_USER, key.c_str(), "PSTDisableGrow", "dword:0"))
            com_Log("VL Warning: unable to write the registry value %s\\PSTDisableGrow", key.c_str());
    }
}

// The whole database text must equal one of the three names, in any case. MapiLogon then copies a
// profile through CopyBPOSProfile instead of the standard logon.
bool IsHostedProfile(const std::string& database) {
    for (const char* hosted : {"BPOS", "OFFICE365", "RACKSPACE"})
        if (!strcasecmp(database.c_str(), hosted)) return true;
    return false;
}

// A path in Database: absolute, or a profile name otherwise.
bool HasPstExtension(const std::string& path) { return com_FindNoCase(path.c_str(), ".PST", 0); }

// A profile name a user more likely meant as a file: one ending in ".pst"
// (any case) or holding a directory.
bool LooksLikeFileName(const std::string& profile) {
    // True for any '/' or for a name longer than four characters ending in ".pst". So "a.pst"
    // counts, but ".pst" alone does not.
    return profile.find('/') != std::string::npos ||
           (profile.size() > 4 && !strcasecmp(profile.c_str() + profile.size() - 4, ".pst"));
}

// A user id starting with '/' is treated like no user id. The name is then the prefix, the process
// id and a random number below 100000, written with no separator. For example, a reader with pid
// 1234 and random 567 gets "VLTmpFrom1234567". With zelt and a user id, the prefix is dropped.
std::string TemporaryProfileName(const std::string& userId, int reader) {
    const MapiSettings& s = Settings();
    std::string name = (s.zelt && !userId.empty()) ? "" : (reader ? "VLTmpFrom" : "VLTmpTo");
    if (!userId.empty() && userId[0] != '/') return name + userId;
    std::random_device random;
    return name + std::to_string(getpid()) + std::to_string(random() % 100000);
}

// The recipient domains of /D294, from the common application data.
int OpenDomainList(MapiSession& m) {
    // Both files live in the common application data directory. The domain file is only read; the
    // users file is opened for appending and stays open in the session until MapiLogoff closes it.
    const std::string dir = sys::AppDataDir();
    const std::string domains = dir + "pstdomains.txt";
    std::FILE* in = std::fopen(domains.c_str(), "r");
    if (!in) {
        const std::string line = "VL Error: unable to open domain file: " + domains;
        com_Log("%s", line.c_str());
        return LogonFailed(LOGON_BAD_DATABASE, 0, 0, line);
    }
    const std::string users = dir + "pstusers_unsorted.txt";
    m.usersFile = std::fopen(users.c_str(), "a");
    // The domain file is closed before returning, so a failure here leaves neither file open.
    if (!m.usersFile) {
        std::fclose(in);
        const std::string line = "VL Error: unable to open " + users;
        com_Log("%s", line.c_str());
        return LogonFailed(LOGON_BAD_DATABASE, 0, 0, line);
    }
    m.domains = ReadDomainList(in);
    std::fclose(in);
    com_Log("Domain names:");
    for (const std::string& d : m.domains) com_Log("    %s", d.c_str());
    return LOGON_OK;
}

// The profile name of the open session (its MAPI subsystem row).
std::string ProfileNameOf(IMAPISession* session) {
    // The status table is released on every return by MapiRef, and its rows by MapiRows.
    IMAPITable* raw = nullptr;
    if (session->GetStatusTable(0, &raw) != S_OK) return "";
    MapiRef<IMAPITable> table(raw);
    ULONG tags[] = {PR_DISPLAY_NAME_A, PR_OBJECT_TYPE, PR_RESOURCE_TYPE};
    SPropTagArray columns{3, tags};
    SRowSet* rawRows = nullptr;
    if (HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rawRows) != S_OK) return "";
    MapiRows rows(rawRows);
    // The columns are requested as display name, object type and resource type, so p[2] is the
    // resource type and p[0] the name. Changing the tag order changes these indexes. Without a
    // MAPI subsystem row, the answer is empty.
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* p = rows->aRow[i].lpProps;
        if (p[2].ulPropTag == PR_RESOURCE_TYPE && static_cast<ULONG>(p[2].Value.l) == MAPI_SUBSYSTEM)
            return PropText(p[0]);
    }
    return "";
}

// Opens the archive of the logged-on mailbox (GUID text "/guid=...") in
// place of the mailbox. LOGON_OK, or the failure with its extended error.
int OpenArchiveStore(MapiSession& m, const std::string& server, const std::string& mailbox,
                     const std::string& guidText) {
    com_Log("debug: ArchiveGUID=%s", guidText.c_str());
    // A negative primary store number falls back to slot 0. A number at or past kMaxStores gives
    // no store, which ends in error 219.
    const int primary = m.folders.primaryStore >= 0 ? m.folders.primaryStore : 0;
    IMsgStore* mailboxStore = primary < kMaxStores ? m.folders.slots[primary] : nullptr;
    void* rawManage = nullptr;
    if (!mailboxStore ||
        mailboxStore->QueryInterface(IID_IExchangeManageStore, &rawManage) != S_OK) {
        com_Log("VL Error: IExchangeManageStore failed");
        return LogonFailed(LOGON_SYSTEM_FAILURE, 219, 0, "VL Error: IExchangeManageStore failed");
    }
    MapiRef<IExchangeManageStore> manage(static_cast<IExchangeManageStore*>(rawManage));
    // The store DN is built from the server name given in Database. The mailbox DN is the user id
    // with the GUID text appended, for example "jdoe" + "/guid=1234" gives "jdoe/guid=1234".
    const std::string storeDn = "/cn=Configuration/cn=Servers/cn=" + server + "/cn=Microsoft Private MDB";
    const std::string mailboxDn = mailbox + guidText;
    com_Log("debug: starting CreateStoreEntryID, MsgStoreDN: %s, MailboxDN: %s", storeDn.c_str(),
            mailboxDn.c_str());
    ULONG cb = 0;
    BYTE* rawId = nullptr;
    HRESULT hr = manage->CreateStoreEntryID(storeDn.c_str(), mailboxDn.c_str(),
                                            OPENSTORE_HOME_LOGON | OPENSTORE_TAKE_OWNERSHIP, &cb, &rawId);
    // The entry id is freed when the function returns, so rawId is still valid for OpenMsgStore
    // below.
    std::unique_ptr<BYTE, BufferFreer> entryId(rawId);
    if (hr != S_OK)
        return LogonFailed(LOGON_SYSTEM_FAILURE, 220, hr, Formatted("VL Error: CreateStoreEntryID: ", HresultCode(hr)));
    IMsgStore* archive = nullptr;
    hr = m.session->OpenMsgStore(0, cb, rawId, nullptr, MAPI_BEST_ACCESS, &archive);
    if (hr != S_OK)
        return LogonFailed(LOGON_SYSTEM_FAILURE, 221, hr, Formatted("VL Error: OpenMsgStore for archive: ", HresultCode(hr)));
    std::string name;
    SPropValue* rawName = nullptr;
    if (HrGetOneProp(archive, PR_DISPLAY_NAME_W, &rawName) == S_OK) {
        MapiProps value(rawName);
        name = PropText(*rawName);
    }
    // A store without a display name is listed as "Archive Folders".
    FillSingleStore(m.folders, archive, name.empty() ? "Archive Folders" : name);
    com_Log("Archive Folders:");
    for (const FolderRecord& r : m.folders.records)
        com_Log("   Folder=%s, level=%d", r.path.c_str(), r.level);
    return LOGON_OK;
}

// The name of the folder of a class with the most items (of equals the last).
void LargestFolderOfClass(const char* cls, std::string& name) {
    // Starting at -1 lets the first matching folder win even with zero items. Because equal counts
    // are not skipped, a later folder with the same count replaces it: counts 5, 7, 7 pick the
    // second 7. When nothing matches, name is left unchanged.
    int most = -1;
    for (const FolderRecord& r : Session().folders.records) {
        if (r.IsStore() || strcasecmp(r.cls.c_str(), cls) != 0 || r.items < most) continue;
        most = r.items;
        name = r.name.substr(0, kLogonFolderNameCap);
    }
}

// Display name of an entry id's folder in a store, or empty.
std::string FolderNameOf(IMsgStore* store, const SBinary& id) {
    ULONG type = 0;
    IUnknown* raw = nullptr;
    // Any failure, whether opening the entry or reading its name, gives an empty name. The caller
    // then keeps looking through other means.
    if (store->OpenEntry(id.cb, id.lpb, nullptr, MAPI_BEST_ACCESS, &type, &raw) != S_OK) return "";
    MapiRef<IUnknown> folder(raw);
    SPropValue* rawName = nullptr;
    if (HrGetOneProp(static_cast<IMAPIProp*>(folder.get()), PR_DISPLAY_NAME_A, &rawName) != S_OK)
        return "";
    MapiProps name(rawName);
    return PropText(*rawName).substr(0, kLogonFolderNameCap);
}

// The inbox and the default contacts, calendar and tasks folders of the
// first open store fill the names still empty.
void FindDefaultFolders(MapiSession& m) {
    const bool debug = Settings().debug;
    if (debug) com_Log("debug: at GetContactApptFolders");
    IMsgStore* store = nullptr;
    int slot = 0;
    // The first non-null slot among the first three is used. Since the loop increments after
    // finding it, its index is slot - 1, as the debug line prints.
    for (; slot < 3 && !store; ++slot) store = m.folders.slots[slot];
    if (!store) {
        com_Log("VL Warning: unable to locate valid message store");
        return;
    }
    if (debug) com_Log("debug: store located at snum=%d", slot - 1);
    ULONG cb = 0;
    BYTE* rawId = nullptr;
    // The receive folder for the default message class is taken as the inbox. Its entry id buffer
    // is freed at return, after OpenEntry has used it.
    if (store->GetReceiveFolder(nullptr, 0, &cb, &rawId, nullptr) != S_OK) return;
    std::unique_ptr<BYTE, BufferFreer> inboxId(rawId);
    ULONG type = 0;
    IUnknown* rawInbox = nullptr;
    if (store->OpenEntry(cb, rawId, nullptr, MAPI_BEST_ACCESS, &type, &rawInbox) != S_OK) return;
    MapiRef<IMAPIProp> inbox(static_cast<IMAPIProp*>(rawInbox));
    SPropValue* rawName = nullptr;
    if (HrGetOneProp(inbox.get(), PR_DISPLAY_NAME_A, &rawName) == S_OK) {
        MapiProps name(rawName);
        if (m.inboxFolder.empty()) m.inboxFolder = PropText(*rawName).substr(0, kLogonFolderNameCap);
    }
    ULONG tags[] = {PR_IPM_CONTACT_ENTRYID, PR_IPM_APPOINTMENT_ENTRYID, PR_IPM_TASK_ENTRYID};
    SPropTagArray columns{3, tags};
    ULONG count = 0;
    SPropValue* rawProps = nullptr;
    // The default contacts, calendar and tasks entry ids are read from the inbox object. A partial
    // answer (MAPI_W_ERRORS_RETURNED) is accepted; a property that came back as PT_ERROR is then
    // skipped on its own.
    const HRESULT hr = inbox->GetProps(&columns, 0, &count, &rawProps);
    MapiProps props(rawProps);
    if ((hr != S_OK && hr != MAPI_W_ERRORS_RETURNED) || !rawProps) return;
    // This order must match the tag array above. Only names still empty are filled, so folders
    // given through Misc or found earlier win.
    std::string* names[] = {&m.contactsFolder, &m.calendarFolder, &m.tasksFolder};
    for (int i = 0; i < 3; ++i) {
        if (PROP_TYPE(rawProps[i].ulPropTag) == PT_ERROR || !names[i]->empty()) continue;
        *names[i] = FolderNameOf(store, rawProps[i].Value.bin);
    }
}

// Default folders of a new target PST, below the root of store /MSN.
void CreateDefaultFolders(MapiSession& m) {
    // The fallback names are set even when default-folder creation is switched off, so later code
    // always has names.
    if (m.contactsFolder.empty()) m.contactsFolder = "Contacts";
    if (m.calendarFolder.empty()) m.calendarFolder = "Calendar";
    if (m.tasksFolder.empty()) m.tasksFolder = "Tasks";
    if (m.inboxFolder.empty()) m.inboxFolder = "Inbox";
    com_Log("Creating default folders, contacts=%s", m.contactsFolder.c_str());
    if (!Settings().defaultFolders) return;
    const std::pair<const std::string*, const char*> folders[] = {
        {&m.contactsFolder, "IPF.Contact"},
        {&m.calendarFolder, "IPF.Appointment"},
        {&m.tasksFolder, "IPF.Task"}};
    // Folders go into the target store, or store 1 when none is set above zero.
    const int store = Settings().targetStore > 0 ? Settings().targetStore : 1;
    for (const auto& [name, cls] : folders) {
        const size_t slash = name->find('/');
        // Only the text after the first '/' is used as the folder name, so "Top/Contacts" creates
        // "Contacts" below the root.
        CreateRootFolder(store, slash == std::string::npos ? *name : name->substr(slash + 1), cls);
    }
}

// The standard way in: a profile of the machine, or a temporary profile
// with the message service added once the session is open. LOGON_OK, or the
// failure with its extended error (MAPI then uninitialised).
int StandardLogon(MapiSession& m, const MapiSettings& s, const ServiceRequest& service,
                  const std::string& database, const std::string& profile,
                  const std::string& existingProfile, bool existingProfilePst,
                  const std::string& password) {
    // By default, the logon profile is the database text itself, taken as the name of a profile on
    // the machine.
    std::string logonProfile = database;
    MapiRef<IProfAdmin> admin;
    HRESULT hr = S_OK;
    // A temporary profile is created only when a PST or Exchange service is to be added, outside
    // fems, and not for a PST going into an existing profile.
    if (m.makeProfile && !s.fems && !existingProfilePst) {
        IProfAdmin* rawAdmin = nullptr;
        hr = MAPIAdminProfiles(0, &rawAdmin);
        if (hr != S_OK) {
            const std::string line = Formatted("VL Error: return from MAPIAdminProfiles: ", HresultCode(hr));
            EndInitialisation();
            return LogonFailed(LOGON_SYSTEM_FAILURE, 208, hr, line);
        }
        admin.reset(rawAdmin);
        // Any leftover profile of the same name is deleted first, and that result is ignored.
        // E_ACCESSDENIED from CreateProfile is tolerated, and the logon carries on.
        admin->DeleteProfile(profile.c_str(), 0);
        hr = admin->CreateProfile(profile.c_str(), password.c_str(), 0, 0);
        if (hr != S_OK && hr != E_ACCESSDENIED) {
            char line[600];
            std::snprintf(line, sizeof line, "VL Error: return from CreateProfile (%s/%s): %lu",
                          profile.c_str(), kHiddenPassword, HresultCode(hr));
            com_Log("%s", line);
            EndInitialisation();
            return LogonFailed(LOGON_SYSTEM_FAILURE, 209, hr, line);
        }
        logonProfile = profile;
    }
    if (s.fems) logonProfile.clear();
    if (existingProfilePst) logonProfile = existingProfile;

    // Batch jobs and existing-profile PSTs must not show logon UI. An NT service replaces all
    // flags, which also drops MAPI_FORCE_DOWNLOAD. A new session is forced for temporary profiles
    // or when requested, but never under fems.
    ULONG flags = MAPI_NO_MAIL | MAPI_FORCE_DOWNLOAD | MAPI_LOGON_UI;
    if (s.jobNumber || existingProfilePst) flags &= ~MAPI_LOGON_UI;
    if (s.ntService) flags = MAPI_NT_SERVICE | MAPI_NO_MAIL;
    if ((m.makeProfile || s.newSession) && !s.fems) flags |= MAPI_NEW_SESSION;
    com_Log("Starting MAPI Logon (3), Profile=%s, password=%s, flags=%lu", logonProfile.c_str(),
            kHiddenPassword, static_cast<unsigned long>(flags));
    hr = MAPILogonEx(0, logonProfile.c_str(), password.c_str(), flags, &m.session);
    if (hr != S_OK) {
        // The hint is logged only when the failed profile name holds a '/' or ends in ".pst",
        // since such a name was probably meant as a PST file.
        if (LooksLikeFileName(logonProfile))
            com_Log("VL Error: no MAPI profile \"%s\" could be opened: a name that names no file in the "
                    "directory the job runs in, and holds no directory there, is taken for a profile's; a new "
                    "PST file is named with its directory, as ./%s or /<directory>/%s",
                    logonProfile.c_str(), std::filesystem::path(logonProfile).filename().c_str(),
                    std::filesystem::path(logonProfile).filename().c_str());
        const std::string line = Formatted("VL Error: return from MapiLogonEx: ", HresultCode(hr));
        // The session pointer is cleared so that MapiLogoff and ReleaseKeptSession do not touch a
        // failed logon. The temporary profile is deleted before MAPI is uninitialised.
        m.session = nullptr;
        if (admin) admin->DeleteProfile(profile.c_str(), 0);
        EndInitialisation();
        return LogonFailed(LOGON_SYSTEM_FAILURE, 210, hr, line);
    }
    if (m.makeProfile) {
        const ServiceFailure failure = AddMessageService(m.session, service, s.debug);
        // The open session keeps working without its temporary profile; a
        // failed set-up leaves none behind either.
        if (admin) admin->DeleteProfile(profile.c_str(), 0);
        if (failure.code) {
            MapiLogoff(1);
            EndInitialisation();
            return LogonFailed(LOGON_SYSTEM_FAILURE, failure.code, failure.status, failure.text);
        }
        // Under fems, the logon always ends here once the service is added. It reports 218 with
        // the text "gFEMS: no error" after logging off.
        if (s.fems) {
            MapiLogoff(1);
            EndInitialisation();
            return LogonFailed(LOGON_SYSTEM_FAILURE, 218, 0, "gFEMS: no error");
        }
    }
    return LOGON_OK;
}

}  // namespace

// One MapiSession for the whole process, created on first use. Every function in this file reads
// and changes this same object across logons.
MapiSession& Session() {
    static MapiSession session;
    return session;
}

int MapiLogon(const char* UserIdIn, const char* Password, char* Database, size_t DatabaseCap,
              const char* MiscIn, char* LogonInfo, int CheckValue, int Reader, int AdrType,
              const char* Tag, StatusMsgProc StatusMsg, bool RollOver) {
    MapiSession& m = Session();
    // On a rollover the user id is dropped, and the switches and time-zone offsets from the
    // previous logon are kept.
    std::string userId = RollOver ? "" : (UserIdIn ? UserIdIn : "");
    std::string misc = MiscIn ? MiscIn : "";
    const std::string password = Password ? Password : "";
    std::string database = std::string(Database ? Database : "").substr(0, kFieldCap);
    if (AdrType == 1) AdrType = 2;
    // Any open logon, and any session kept by /D208, is closed before state is set for this one.
    MapiLogoff(1);
    ReleaseKeptSession(m);
    m.adrType = AdrType;
    m.tag = Tag ? Tag : "";
    MapiSettings& s = Settings();
    if (!RollOver) {
        ParseMapiSwitches();
        char offsets[64] = "";
        com_GetGlobal(GLOBAL_TZOFFSETS, offsets, sizeof offsets);
        std::sscanf(offsets, "%d %d", &m.dstOffset, &m.zoneOffset);
    }
    // The date-zone text is recomputed on every logon, including rollovers, from the zone offset
    // then in the session.
    com_strncpy(gDateZone, GmtOffsetText(m.zoneOffset).c_str(), DATE_ZONE_CAP - 1);

    com_Log("Outlook/Exch logon, Param=1, Database=%s, UserId=%s, Password=%s, Misc=%s, Reader=%d, "
            "AdrType=%d, Tag=%s, CheckValue=%d",
            database.c_str(), userId.c_str(), password.empty() ? "" : kHiddenPassword, misc.c_str(),
            Reader, AdrType, m.tag.c_str(), CheckValue);

    char baseDir[1024] = "";
    com_GetGlobal(GLOBAL_BASEDIR, baseDir, sizeof baseDir);
    if (s.dataDebugName.empty()) s.dataDebugName = "OutlookUser";
    if (s.mailDebug || s.conDebug) {
        const std::string debugDir = std::string(baseDir) + "debug/";
        com_mkdir((debugDir + s.dataDebugName).c_str());
    }
    // A writer uses the proxy target when one is set. A reader uses the proxy. A writer without a
    // proxy target gets no proxy.
    const std::string proxy = (!Reader && !s.proxyTarget.empty()) ? s.proxyTarget
                              : Reader ? s.proxy : "";
    if (s.fakeIt & 1) com_Log("VL Error: this is a fake error message");
    if (s.fakeIt & 2) com_Log("VL Warning: this is a fake warning message");
    if (s.unid) std::remove((std::string(baseDir) + "unid.exh").c_str());

    // Only profile and server names are converted; a database that names a file is passed on in
    // UTF-8.
    if (!s.charset.empty() && !NamesFile(database)) ConvertDatabaseCharset(database, s.charset);
    if (LogonInfo) LogonInfo[0] = 0;
    // The size is taken from the full database text, before any "Profile|" prefix or ";pfn="
    // suffix is removed.
    com_GetFileSize(database.c_str(), &m.pstSizeAtLogon);

    std::string existingProfile;
    bool existingProfilePst = s.existingProfilePst;
    if (existingProfilePst) {
        // For example, "Work|/data/x.pst" gives profile "Work" and file "/data/x.pst". Without a
        // '|', this logon is handled as if the setting were off.
        const size_t bar = database.find('|');
        if (bar == std::string::npos) {
            existingProfilePst = false;
        } else {
            existingProfile = database.substr(0, bar);
            database.erase(0, bar + 1);
            com_Log("Profile=%s, PstFile=%s", existingProfile.c_str(), database.c_str());
        }
    }
    // The marker is found in any case. The display name runs to the next ';', or at most 127
    // characters, and the database is cut before the marker: "a.pst;pfn=Old Mail;x" gives "a.pst"
    // and "Old Mail".
    if (const char* pfn = com_FindNoCase(database.c_str(), ";pfn=", 0)) {
        const size_t at = static_cast<size_t>(pfn - database.c_str());
        const std::string rest = database.substr(at + 5);
        s.pstDisplayName = rest.substr(0, std::min(rest.find(';'), kLogonFolderNameCap));
        database.resize(at);
        com_Log("Database=%s, PFN=%s", database.c_str(), s.pstDisplayName.c_str());
    }
    if (!misc.empty()) {
        misc = SlashPathToCaret(misc, kLogonFolderNameCap);
        // The folder path from Misc goes to the folder kind matching AdrType. For other types it
        // is converted but not stored.
        if (AdrType == 2) m.contactsFolder = misc;
        else if (AdrType == ADRTYPE_CALENDAR) m.calendarFolder = misc;
        else if (AdrType == ADRTYPE_TASKS) m.tasksFolder = misc;
    }
    m.upcomingOnly = AdrType == ADRTYPE_CALENDAR && CheckValue == 1;
    if (s.setDefaultClient) SetOutlookAsDefault();
    com_Log("Batch Mode: %d", s.jobNumber != 0);
    if (s.domainList && Reader) {
        // The domain list is used only by readers. Its failure ends the logon before MAPI is
        // initialised.
        if (const int failed = OpenDomainList(m)) return failed;
    }

    ULONG initFlags = s.ntService ? MAPI_NT_SERVICE : 0;
    if (s.multithreadNotify) {
        initFlags |= MAPI_MULTITHREAD_NOTIFICATIONS | MAPI_NO_COINIT;
        com_Log("MAPIInitialize with MAPI_MULTITHREAD_NOTIFICATIONS, MAPI_NO_COINIT");
    } else {
        com_Log("MAPIInitialize, ulFlags=%lu", static_cast<unsigned long>(initFlags));
    }
    HRESULT hr = MAPIInitialize(nullptr);
    if (!s.multithreadNotify) com_Log("Return from MAPIInitialize: %lu", HresultCode(hr));
    if (hr != S_OK) {
        Formatted("VL Error: return from MAPIInitialize: ", HresultCode(hr));
        return LogonFailed(LOGON_SYSTEM_FAILURE, 202, hr, "MAPIInitialize");
    }
    // Set only after MAPIInitialize succeeds, so EndInitialisation undoes exactly one successful
    // initialisation. The two make flags start false for every logon.
    m.initialised = true;
    m.makePst = m.makeProfile = false;

    ServiceRequest service;
    if (NamesFile(database) || existingProfilePst) {
        // /D89 forbids both reading and writing a PST here; error 203.
        if (s.refusePst) {
            EndInitialisation();
            return LogonFailed(LOGON_BAD_DATABASE, 203, 0, "VL Error: /D89: creation of PST not allowed");
        }
        if (Reader && !existingProfilePst) {
            // Looked at before it is opened: a FIFO would hold the open.
            const std::string notFile = sys::NotARegularFile(database);
            std::FILE* probe = notFile.empty() ? std::fopen(database.c_str(), "rb") : nullptr;
            if (!probe) {
                com_Log("VL Error: the PST file %s cannot be read: %s", database.c_str(),
                        notFile.empty() ? std::strerror(errno) : notFile.c_str());
                EndInitialisation();
                return LogonFailed(LOGON_BAD_DATABASE, 204, 0, "File does not exist");
            }
            std::fclose(probe);
        }
        if (existingProfilePst) NextFreePstName(existingProfile, s.pstDisplayName);
        // The file becomes a PST service in a temporary profile. The Unicode setting picks MSUPST
        // over MSPST.
        m.makePst = m.makeProfile = true;
        service.pst = true;
        service.service = s.unicodePst ? "MSUPST MS" : "MSPST MS";
        service.displayName = s.pstDisplayName;
        // Writers get ".pst" appended when ".pst" appears nowhere in the path, in any case. Only
        // the first PST path of the session is kept in pstPath.
        if (!Reader && !HasPstExtension(database)) database += ".pst";
        service.pstPath = database;
        if (m.pstPath.empty()) m.pstPath = database;
        if (s.passwordRow) service.password = password;
        com_Log("ProfService=%s, ServiceName=%s", service.service.c_str(), service.displayName.c_str());
    }
    std::string archiveGuid;
    // For example, "ex1!!jdoe/guid=1234" gives server "ex1", user id "jdoe" and archive GUID text
    // "/guid=1234". Only the all-lower and all-upper spellings of the marker are recognised.
    if (const size_t bang = database.find("!!"); bang != std::string::npos) {
        userId = database.substr(bang + 2).substr(0, kFieldCap);
        database.resize(bang);
        size_t marker = userId.find("/guid=");
        if (marker == std::string::npos) marker = userId.find("/GUID=");
        if (marker != std::string::npos) {
            archiveGuid = userId.substr(marker);
            userId.resize(marker);
        }
    }
    // A user id without a PST means an Exchange mailbox, with the database text as the server
    // name.
    if (!userId.empty() && !service.pst) {
        m.makeProfile = true;
        m.makePst = false;
        service.service = "MSEMS";
        service.displayName = "Microsoft Exchange Server";
        service.mailbox = userId;
        service.server = database;
    }
    const std::string profile = TemporaryProfileName(userId, Reader);
    com_Log("Profile=%s", profile.c_str());

    // Three routes: a proxy builds an Outlook Anywhere profile (error 206), a hosted name copies a
    // profile (207), and anything else goes through StandardLogon.
    if (!proxy.empty()) {
        if (!BuildOAProfile(proxy, database, userId, profile)) {
            EndInitialisation();
            return LogonFailed(LOGON_SYSTEM_FAILURE, 206, 0, "BuildOAProfile");
        }
    } else if (IsHostedProfile(database)) {
        if (!CopyBPOSProfile(profile, database, userId)) {
            EndInitialisation();
            return LogonFailed(LOGON_SYSTEM_FAILURE, 207, 0, "CopyBPOSProfile");
        }
    } else if (const int failed = StandardLogon(m, s, service, database, profile, existingProfile,
                                                 existingProfilePst, password)) {
        return failed;
    }

    m.keepAlive = StatusMsg;
    IAddrBook* book = nullptr;
    hr = m.session->OpenAddressBook(0, nullptr, 0, &book);
    // Warnings count as success. On any other result the address book is released and left null,
    // and the logon still goes on.
    m.addressBook = (hr == S_OK || hr == MAPI_W_ERRORS_RETURNED) ? book : nullptr;
    if (!m.addressBook) UlRelease(book);
    // A GAL load failure is only logged.
    if (s.loadGal)
        if (const int failed = LoadGal()) com_Log("VL Error: unable to load GAL, error %d", failed);

    // The session is marked on before the folder walk, so MapiLogoff(1) on later failures also
    // clears folders, buffers and the address book.
    m.on = true;
    const StoreWalk walk{m.session, m.makePst && !existingProfilePst};
    const int found = CreateFolderPaths(m.folders, walk, s.pstDisplayName);
    int storeRecords = 0;
    m.pstStoreNumber = 0;
    // Store records are counted from 1. pstStoreNumber becomes the number of the store whose name
    // is the PST display name, or stays 0.
    for (const FolderRecord& r : m.folders.records) {
        if (r.IsStore()) {
            ++storeRecords;
            if (existingProfilePst && r.name == s.pstDisplayName) m.pstStoreNumber = storeRecords;
        }
        // "Mailbox - " is 10 characters, so the owner is the rest of the store name; a name of
        // exactly 10 characters gives an empty owner.
        if (r.IsStore() && !strncasecmp(r.name.c_str(), "Mailbox -", 9))
            m.mailboxOwner = r.name.size() > 10 ? r.name.substr(10) : "";
        com_Log("Folder=%s, level=%d, class=%s", r.path.empty() ? r.name.c_str() : r.path.c_str(),
                r.level, r.cls.c_str());
        if (r.level == 0 && r.name == "Inbox") m.inboxEntryId = r.entryId;
    }
    com_Log("(End of folder list)");
    if (existingProfilePst) com_Log("New PST Store number: %d", m.pstStoreNumber);
    if (!archiveGuid.empty()) {
        if (const int failed = OpenArchiveStore(m, database, userId, archiveGuid)) {
            MapiLogoff(1);
            EndInitialisation();
            return failed;
        }
    }
    // In a new PST opened for writing, the default folders are created, and the walk is repeated
    // so the folder list includes them.
    if (m.makePst && found && !existingProfilePst && !Reader) {
        CreateDefaultFolders(m);
        CreateFolderPaths(m.folders, walk, "");
    }
    // No folders is a failure, code 223. MapiLogoff(1) already uninitialises MAPI when it logs the
    // session off, unless the session is kept.
    if (m.folders.records.empty()) {
        MapiLogoff(1);
        return LogonFailed(LOGON_SYSTEM_FAILURE, 223, 0, "");
    }
    // With a profile of the machine, the profile name actually in use is written back in place of
    // the typed database text.
    if (!m.makeProfile) {
        const std::string used = ProfileNameOf(m.session);
        if (!used.empty()) database = used.substr(0, kFieldCap);
        com_Log("Using MAPI Profile: %s", database.c_str());
    }
    if (MAPIAllocateBuffer(kBufferSize, &m.textBuffer) != S_OK) {
        MapiLogoff(1);
        return LogonFailed(LOGON_SYSTEM_FAILURE, 224, 0, "MAPIAllocateBuffer 1");
    }
    if (MAPIAllocateBuffer(kBufferSize, &m.headerBuffer) != S_OK) {
        MapiLogoff(1);
        return LogonFailed(LOGON_SYSTEM_FAILURE, 225, 0, "MapiAllocateBuffer 2");
    }
    // Names are filled in order: from the store's defaults, then from the largest folder of each
    // class, then from English names. Each step fills only names still empty.
    FindDefaultFolders(m);
    if (m.contactsFolder.empty()) LargestFolderOfClass("IPF.Contact", m.contactsFolder);
    if (m.calendarFolder.empty()) LargestFolderOfClass("IPF.Appointment", m.calendarFolder);
    if (m.tasksFolder.empty()) LargestFolderOfClass("IPF.Task", m.tasksFolder);
    if (m.contactsFolder.empty()) m.contactsFolder = "Contacts";
    if (m.calendarFolder.empty()) m.calendarFolder = "Calendar";
    if (m.tasksFolder.empty()) m.tasksFolder = "Tasks";
    if (m.inboxFolder.empty()) m.inboxFolder = "Inbox";
    com_Log("Inbox Folder=%s, Contact folder=%s, Calendar Folder=%s, Task Folder=%s",
            m.inboxFolder.c_str(), m.contactsFolder.c_str(), m.calendarFolder.c_str(),
            m.tasksFolder.c_str());
    // A writer gets "Message Store:;" followed by each store name and ';'. Listing stops at the
    // first name that would not fit in LOGON_INFO_CAP - 1 characters.
    if (!Reader && LogonInfo) {
        std::string info = "Message Store:;";
        for (const FolderRecord& r : m.folders.records) {
            if (!r.IsStore()) continue;
            if (info.size() + r.name.size() + 1 > LOGON_INFO_CAP - 1) break;
            info += r.name + ';';
        }
        com_strncpy(LogonInfo, info.c_str(), LOGON_INFO_CAP - 1);
    }
    // The possibly changed database text is written back, cut to DatabaseCap - 1 characters.
    if (Database && DatabaseCap) com_strncpy(Database, database.c_str(), DatabaseCap - 1);
    return LOGON_OK;
}

void MapiLogoff(int UI_Shutdown) {
    MapiSession& m = Session();
    const MapiSettings& s = Settings();
    com_Log("In MAPI Logoff, UI_Shutdown=%d, MAPI_On=%d", UI_Shutdown, m.on);
    // Cleanup runs only for a shutdown with something open. With keepSession, the session and MAPI
    // stay up for ReleaseKeptSession at the next logon, while folders, buffers, the address book
    // and the GAL are still freed.
    if (UI_Shutdown && (m.on || m.session)) {
        m.folders.Clear();
        UlRelease(m.addressBook);
        m.addressBook = nullptr;
        ClearGal();
        MAPIFreeBuffer(m.textBuffer);
        MAPIFreeBuffer(m.headerBuffer);
        m.textBuffer = m.headerBuffer = nullptr;
        if (!s.keepSession && m.session) {
            m.session->Logoff(0, 0, 0);
            UlRelease(m.session);
            m.session = nullptr;
            EndInitialisation();
        }
        m.domains.clear();
        // Closes the users file that OpenDomainList opened, so each reader logon reopens it for
        // appending.
        if (m.usersFile) std::fclose(m.usersFile);
        m.usersFile = nullptr;
        m.on = false;
    } else if (!m.session && !s.keepSession) {
        // Without a session, the initialisation is released; with one it is
        // released together with the session, so nothing uses MAPI after.
        EndInitialisation();
    }
    com_Log("Finished MAPI Logoff");
}
