/*
 * Checks and applies the settings of message services in a profile. ConfigureService folds the
 * given values into a copy of the service's section, pulls out the old and new passwords, and
 * checks the copy by service kind. It writes the copy back only on success, so a failed call
 * leaves the section untouched. Personal folders services create their file when it is missing or
 * check the password of an existing one, and may record the store's uid in profile.unlockedStores.
 * Other services are checked against the server mailbox stores once both server and mailbox are
 * named.
 */
#include "services.h"

#include <sys/stat.h>

#include <cstdio>

#include "faults.h"
#include "mapi/mapi_servers.h"
#include "mapi/mapi_text.h"
#include "password_check.h"
#include "store_db.h"
#include "store_file.h"

namespace mapi {
namespace {

constexpr char kUnicodePst[] = "MSUPST MS";
constexpr char kAnsiPst[] = "MSPST MS";
constexpr char kExchange[] = "MSEMS";

bool IsPst(const std::string& name) { return name == kUnicodePst || name == kAnsiPst; }

// A section text as 8-bit bytes, whichever form it was set in.
std::string SectionText(const PropMap& section, ULONG tag) {
    // Looks up by property id alone, so text set as PT_UNICODE or as PT_STRING8 is found either
    // way and coerced to 8-bit.
    auto it = section.find(PROP_ID(tag));
    if (it == section.end()) return {};
    Value v = Coerce(it->second, PT_STRING8);
    return v.present() ? v.s : std::string();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ParentDir(const std::string& path) {
    // a/b gives a, /x gives /, and a bare name gives the current directory.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

HRESULT ConfigurePst(ProfileData& profile, const ServiceRecord& service, const PropMap& section,
                     const std::string* oldPassword, const std::string* newPassword, std::string* errorText) {
    std::string path = SectionText(section, PR_PST_PATH);
    std::string shown = Printable(path);
    if (path.empty()) {
        *errorText = "No personal folders file is named.";
        return MAPI_E_EXTENDED_ERROR;
    }
    if (!Exists(path)) {
        std::string dir = ParentDir(path);
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *errorText = "The folder " + Printable(dir) + " of the file " + shown + " does not exist.";
            return MAPI_E_EXTENDED_ERROR;
        }
        std::string name = SectionText(section, PR_DISPLAY_NAME_A);
        if (name.empty()) name = service.displayName;
        // The display name comes from the section, else from the service's own; the last argument
        // is true only for the ANSI service name.
        HRESULT hr = StoreDb::Create(path, AnsiToUtf8(name), service.name == kAnsiPst);
        if (Failed(hr)) {
            *errorText = "The file " + shown + " could not be created.";
            return MAPI_E_EXTENDED_ERROR;
        }
        std::shared_ptr<StoreDb> db;
        hr = StoreDb::Open(path, &db);
        // An empty new password sets no check.
        if (Succeeded(hr) && newPassword && !newPassword->empty()) {
            hr = Guarded([&] {
                StoreDb::Transaction tx(*db);
                db->SetPasswordCheck(MakePasswordCheck(*newPassword));
                return tx.Commit();
            });
        }
        // Any failure after creation deletes the half-made file so a retry starts over; db is
        // released before the unlink.
        if (Failed(hr)) {
            db.reset();
            ::unlink(path.c_str());
            *errorText = "The file " + shown + " could not be created.";
            return MAPI_E_EXTENDED_ERROR;
        }
        // A store created here counts as unlocked even when it has no password.
        profile.unlockedStores.insert(db->uid());
        return S_OK;
    }
    std::unique_ptr<StoreFile> file;
    std::string why;
    if (Failed(StoreFile::Open(path, &file, &why))) {
        *errorText = why.empty() ? "The file " + shown + " is not a personal folders file." : why;
        return MAPI_E_EXTENDED_ERROR;
    }
    return Guarded([&] {
        // For an existing file, a set password must be matched by the old one. The new password is
        // not applied here, and a file without a password is not added to unlockedStores.
        if (file->HasPassword()) {
            if (!oldPassword || !file->PasswordMatches(*oldPassword)) return MAPI_E_LOGON_FAILED;
            profile.unlockedStores.insert(file->uid());
        }
        return S_OK;
    });
}

HRESULT ConfigureExchange(const PropMap& section, std::string* errorText) {
    std::string server = SectionText(section, PR_PROFILE_UNRESOLVED_SERVER);
    std::string mailbox = SectionText(section, PR_PROFILE_UNRESOLVED_NAME);
    if (server.empty() || mailbox.empty()) {
        // Set-ups that name the mailbox in a later call (or the server in the
        // global section of a hosted profile) stay unresolved until then.
        return S_OK;
    }
    std::string path;
    HRESULT hr = FindMailboxStore(server, mailbox, &path);
    // An invalid-parameter result means a name that is not bare, and it is reported apart from a
    // name that is simply not found.
    if (hr == MAPI_E_INVALID_PARAMETER) {
        *errorText = "\"" + Printable(mailbox) + "\" on \"" + Printable(server) + "\" is not a mailbox name.";
        return MAPI_E_EXTENDED_ERROR;
    }
    if (Failed(hr)) {
        *errorText = "The mailbox " + Printable(mailbox) + " is not known on the server " + Printable(server) + ".";
        return MAPI_E_EXTENDED_ERROR;
    }
    return S_OK;
}

}  // namespace

bool IsKnownService(const std::string& name) { return IsPst(name) || name == kExchange; }

bool IsSectionType(ULONG type) {
    return type == PT_LONG || type == PT_BOOLEAN || type == PT_STRING8 || type == PT_UNICODE || type == PT_BINARY;
}

std::string Printable(std::string text) {
    // Control characters and DEL become ? so names can go into error texts; bytes from 0x80 up are
    // kept.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

HRESULT ServiceStorePath(const ServiceRecord& service, std::string* path) {
    // Any service that is not personal folders is treated as a server mailbox.
    if (IsPst(service.name)) {
        std::string file = SectionText(service.section, PR_PST_PATH);
        if (file.empty() || !Exists(file)) return MAPI_E_NOT_FOUND;
        *path = file;
        return S_OK;
    }
    std::string server = SectionText(service.section, PR_PROFILE_UNRESOLVED_SERVER);
    std::string mailbox = SectionText(service.section, PR_PROFILE_UNRESOLVED_NAME);
    if (server.empty() || mailbox.empty()) return MAPI_E_NOT_FOUND;
    return FindMailboxStore(server, mailbox, path);
}

std::string ServiceStoreName(const ServiceRecord& service, const std::string& storeDisplayName) {
    if (IsPst(service.name)) {
        std::string name = SectionText(service.section, PR_DISPLAY_NAME_A);
        if (!name.empty()) return AnsiToUtf8(name);
    }
    return storeDisplayName;
}

HRESULT ConfigureService(ProfileData& profile, ServiceRecord& service, ULONG count, const SPropValue* values,
                         std::string* errorText) {
    PropMap section = service.section;
    std::string oldPassword, newPassword;
    bool hasOld = false, hasNew = false;
    for (ULONG k = 0; k < count; ++k) {
        Value v = FromPropValue(values[k]);
        ULONG id = PROP_ID(values[k].ulPropTag);
        // Passwords are taken as 8-bit text and are never stored in the section.
        if (id == PROP_ID(PR_PST_PW_SZ_OLD) || id == PROP_ID(PR_PST_PW_SZ_NEW)) {
            Value text = Coerce(v, PT_STRING8);
            (id == PROP_ID(PR_PST_PW_SZ_OLD) ? oldPassword : newPassword) = text.s;
            (id == PROP_ID(PR_PST_PW_SZ_OLD) ? hasOld : hasNew) = true;
            continue;
        }
        // One missing or unsupported value fails the whole call before any check runs.
        if (!v.present() || !IsSectionType(v.type)) return MAPI_E_INVALID_TYPE;
        section[id] = std::move(v);
    }
    if (TakeFault(Faults().failConfigure)) {
        *errorText = "The service could not be configured.";
        return MAPI_E_EXTENDED_ERROR;
    }
    HRESULT hr = IsPst(service.name)
                     ? ConfigurePst(profile, service, section, hasOld ? &oldPassword : nullptr,
                                    hasNew ? &newPassword : nullptr, errorText)
                     : ConfigureExchange(section, errorText);
    if (Failed(hr)) return hr;
    service.section = std::move(section);
    return S_OK;
}

}  // namespace mapi
