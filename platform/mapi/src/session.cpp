/*
 * Provides the library's entry points and the session object. MAPIInitialize and MAPIUninitialize
 * keep a count, and MAPILogonEx refuses to run while that count is zero. A logon loads a named or
 * default profile, or builds a one-service profile when the name contains a slash and is therefore
 * a store file path. During logon, each password-protected store whose password matches is
 * recorded in the profile's unlockedStores, which OpenMsgStore checks later. The Session shares
 * its profile with any service admin it hands out and rebuilds its store list from that profile on
 * every table request, so services configured after logon appear.
 */
#include "mapi/mapi_session.h"

#include <strings.h>

#include <string>

#include "address_book.h"
#include "entry_id.h"
#include "faults.h"
#include "mapi/mapi_admin.h"
#include "password_check.h"
#include "prof_admin.h"
#include "profile.h"
#include "services.h"
#include "store_db.h"
#include "store_file.h"
#include "table.h"

namespace mapi {
namespace {

// Counts MAPIInitialize calls not yet matched by MAPIUninitialize; it never drops below zero, and
// MAPILogonEx fails while it is zero.
int gInitCount = 0;

// A store of the session as its tables show it.
struct SessionStore {
    std::string uid;
    std::string path;
    std::string name;
};

class Session final : public IMAPISession {
public:
    explicit Session(std::shared_ptr<ProfileData> profile) : profile_(std::move(profile)) {}

    HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        return Guarded([&] {
            std::vector<PropMap> rows;
            for (const SessionStore& s : Stores()) {
                PropMap row;
                row[PROP_ID(PR_ENTRYID)] = Value::Binary(MakeStoreEntryId(s.uid, s.path));
                row[PROP_ID(PR_RECORD_KEY)] = Value::Binary(s.uid);
                row[PROP_ID(PR_DISPLAY_NAME_W)] = Value::Text(s.name);
                row[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_STORE);
                // Only the first row is the default store, because rows.empty() is true only while
                // the first row is built: with three stores the flags are 1, 0, 0, in the order of
                // profile_->services.
                row[PROP_ID(PR_DEFAULT_STORE)] = Value::Long(rows.empty(), PT_BOOLEAN);
                rows.push_back(std::move(row));
            }
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                              {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE});
            return S_OK;
        });
    }

    HRESULT OpenMsgStore(ULONG, ULONG cb, const BYTE* eid, const IID*, ULONG, IMsgStore** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        std::string uid, path;
        // The entry id carries both the store's uid and its path, and the file at that path is
        // opened afresh on every call.
        if (!ParseStoreEntryId(eid, cb, &uid, &path)) return MAPI_E_INVALID_ENTRYID;
        std::unique_ptr<StoreFile> file;
        HRESULT hr = StoreFile::Open(path, &file);
        if (Failed(hr)) return hr;
        // Comparing the file's uid with the uid in the entry id catches a path that now holds a
        // different store.
        if (file->uid() != uid) return MAPI_E_NOT_FOUND;  // another file took that path
        return Guarded([&] {
            // A store with a password opens only if its uid was put in unlockedStores, either at
            // logon or by configuring it with the password; otherwise the answer is a logon
            // failure.
            if (file->HasPassword() && !profile_->unlockedStores.count(uid)) return MAPI_E_LOGON_FAILED;
            // A Faults() setting naming a store's display name makes opening that store fail; when
            // the setting is empty, no store is affected.
            const std::string& failing = Faults().failOpenStore;
            if (!failing.empty() && failing == file->DisplayName()) return MAPI_E_CALL_FAILED;
            *out = file->NewStore();
            return S_OK;
        });
    }

    // Logoff only sets the flag, and calling it again still returns S_OK. After it, the table,
    // store, admin and address book calls answer MAPI_E_LOGON_FAILED.
    HRESULT Logoff(ULONG, ULONG, ULONG) override {
        loggedOff_ = true;
        return S_OK;
    }

    HRESULT AdminServices(ULONG, IMsgServiceAdmin** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        if (TakeFault(Faults().failAdminServices)) return MAPI_E_CALL_FAILED;
        return Guarded([&] {
            *out = NewServiceAdmin(profile_);
            return S_OK;
        });
    }

    HRESULT GetStatusTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        return Guarded([&] {
            std::vector<PropMap> rows;
            // Every store that opens now gets one status row; the subsystem row is added after
            // them, so the table is never empty.
            for (const SessionStore& s : Stores()) rows.push_back(StatusRow(s.name, MAPI_STORE_PROVIDER));
            rows.push_back(StatusRow(profile_->name, MAPI_SUBSYSTEM));
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                              {PR_DISPLAY_NAME_A, PR_OBJECT_TYPE, PR_RESOURCE_TYPE});
            return S_OK;
        });
    }

    HRESULT OpenAddressBook(ULONG, const IID*, ULONG, IAddrBook** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (loggedOff_) return MAPI_E_LOGON_FAILED;
        if (TakeFault(Faults().failAddressBook)) return MAPI_E_CALL_FAILED;
        return Guarded([&] {
            // The containers of every server the session's mailboxes are on,
            // each server once.
            std::vector<AddressContainer> all;
            std::vector<std::string> seen;
            bool unreadable = false;
            for (const ServiceRecord& s : profile_->services) {
                auto server = s.section.find(PROP_ID(PR_PROFILE_UNRESOLVED_SERVER));
                // Only MSEMS services that hold an unresolved server name count toward the address
                // book.
                if (s.name != "MSEMS" || server == s.section.end()) continue;
                std::string name = Coerce(server->second, PT_STRING8).s;
                bool known = false;
                // Server names are compared without regard to case, so "Mail1" and "mail1" are
                // read only once.
                for (const std::string& other : seen) known = known || strcasecmp(other.c_str(), name.c_str()) == 0;
                if (known) continue;
                seen.push_back(name);
                std::vector<AddressContainer> containers;
                // A server that cannot be read does not fail the call: any containers it filled
                // are still added, and the result becomes a warning.
                if (Failed(ReadAddressBook(name, &containers))) unreadable = true;
                for (AddressContainer& c : containers) all.push_back(std::move(c));
            }
            *out = NewAddressBook(std::move(all));
            // Because of short-circuit evaluation, the warnAddressBook setting is consulted only
            // when every server was read.
            return unreadable || TakeFault(Faults().warnAddressBook) ? MAPI_W_ERRORS_RETURNED : S_OK;
        });
    }

private:
    // The stores of the profile's services as they are now, so that a
    // service configured in this session joins it.
    std::vector<SessionStore> Stores() {
        std::vector<SessionStore> stores;
        for (const ServiceRecord& s : profile_->services) {
            std::string path;
            std::unique_ptr<StoreFile> file;
            // A service with no store path, or whose file does not open, is skipped without error,
            // so the tables list only the stores that open at this moment.
            if (Failed(ServiceStorePath(s, &path)) || Failed(StoreFile::Open(path, &file))) continue;
            std::string name = ServiceStoreName(s, file->DisplayName());
            stores.push_back({file->uid(), path, std::move(name)});
        }
        return stores;
    }

    static PropMap StatusRow(const std::string& name, ULONG resourceType) {
        PropMap row;
        row[PROP_ID(PR_DISPLAY_NAME_A)] = Value::Text(name);
        row[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_STATUS);
        row[PROP_ID(PR_RESOURCE_TYPE)] = Value::Long(resourceType);
        return row;
    }

    std::shared_ptr<ProfileData> profile_;
    bool loggedOff_ = false;
};

// These are all the flags MAPILogonEx accepts; any other bit gives MAPI_E_UNKNOWN_FLAGS before a
// profile is loaded.
constexpr ULONG kLogonFlags = MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_FORCE_DOWNLOAD | MAPI_NO_MAIL | MAPI_NT_SERVICE |
                              MAPI_ALLOW_OTHERS | MAPI_EXTENDED | MAPI_USE_DEFAULT | MAPI_UNICODE;

// A profile of this session only, over one store file.
std::shared_ptr<ProfileData> StoreFileProfile(const std::string& path) {
    auto p = std::make_shared<ProfileData>();
    // The path itself serves as the profile name. The generation is never set here, and the
    // logon's password check relies on that to tell this kind of profile apart.
    p->name = path;
    ServiceRecord s;
    // A fresh uid is made for each logon, since this profile exists only for the session.
    s.uid = RandomUid();
    s.name = "MSUPST MS";
    // The logon's 8-bit name holds the file's name as the file system does:
    // kept as those bytes, a name that is not ASCII still leads to the file.
    Value file;
    file.type = PT_STRING8;
    file.s = path;
    s.section[PROP_ID(PR_PST_PATH)] = std::move(file);
    p->services.push_back(std::move(s));
    return p;
}

}  // namespace

HRESULT MAPIInitialize(void*) {
    if (TakeFault(Faults().failInitialize)) return MAPI_E_CALL_FAILED;
    ++gInitCount;
    return S_OK;
}

void MAPIUninitialize() {
    // Extra calls are ignored, so the count stays at zero instead of going negative.
    if (gInitCount > 0) --gInitCount;
}

HRESULT MAPILogonEx(ULONG, const char* profileName, const char* password, ULONG flags, IMAPISession** session) {
    if (!session) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (gInitCount == 0) return MAPI_E_NOT_INITIALIZED;
    if (flags & ~kLogonFlags) return MAPI_E_UNKNOWN_FLAGS;
    if (TakeFault(Faults().failLogon)) return MAPI_E_LOGON_FAILED;
    std::string name = profileName ? profileName : "";
    // A null password is treated as the empty string.
    std::string given = password ? password : "";
    return Guarded([&] {
        std::shared_ptr<ProfileData> profile;
        // A name containing '/' is a store file path, such as "mail/box.db"; a name like "Work"
        // loads a saved profile. The file is opened here only to confirm that it opens.
        if (name.find('/') != std::string::npos) {
            std::unique_ptr<StoreFile> file;
            if (Failed(StoreFile::Open(name, &file))) return MAPI_E_LOGON_FAILED;
            profile = StoreFileProfile(name);
        } else {
            // A missing or empty profile name means the default profile; if there is no default,
            // the logon fails.
            if (name.empty()) name = profiles::DefaultName();
            if (name.empty() || Failed(profiles::Load(name, &profile))) return MAPI_E_LOGON_FAILED;
        }
        // Stores with a password open with the logon's password.
        for (const ServiceRecord& s : profile->services) {
            std::string path;
            std::unique_ptr<StoreFile> file;
            if (Failed(ServiceStorePath(s, &path)) || Failed(StoreFile::Open(path, &file))) continue;
            if (!file->HasPassword()) continue;
            // A wrong password fails the whole logon only when the profile came from a store file.
            // In a saved profile the store simply stays locked, and OpenMsgStore refuses it later.
            if (file->PasswordMatches(given)) profile->unlockedStores.insert(file->uid());
            else if (profile->generation.empty()) return MAPI_E_LOGON_FAILED;  // the store file was the whole logon
        }
        *session = new Session(std::move(profile));
        return S_OK;
    });
}

HRESULT CreateStoreFile(const char* path, const char* displayName, bool ansiOnly) {
    // A null or empty path is rejected; a null display name becomes empty.
    if (!path || !*path) return MAPI_E_INVALID_PARAMETER;
    return StoreDb::Create(path, displayName ? displayName : "", ansiOnly);
}

}  // namespace mapi
