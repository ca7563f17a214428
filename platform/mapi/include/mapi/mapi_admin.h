// Profiles and their message services.
//
// A profile is a named set of message services, each with its own profile
// section of settings, plus the profile's global section. Profiles persist
// per user, one file each, under $VELMORA_CONFIG_DIR/mapi-profiles/; the
// default profile is the registry value
// HKCU "Software\Microsoft\Windows NT\CurrentVersion\Windows Messaging Subsystem\Profiles"
// "DefaultProfile". A profile name becomes a file name as it stands, so names
// with '/', "..", control characters or a leading '.' are refused; names
// match without regard to case.
//
// Services:
//   "MSUPST MS", "MSPST MS": a personal folders file named by PR_PST_PATH. A
//     missing file becomes a new store (8-bit folder names only for
//     "MSPST MS"), with the password PR_PST_PW_SZ_NEW when one is given; an
//     existing store with a password opens only when PR_PST_PW_SZ_OLD
//     matches. Passwords are never kept in a profile: the store keeps a
//     salted check value.
//   "MSEMS": the mailbox PR_PROFILE_UNRESOLVED_NAME on the server
//     PR_PROFILE_UNRESOLVED_SERVER, the store file <server>/<mailbox> under
//     $VELMORA_APPDATA/Velmora/mapi-servers/ (see mapi_servers.h). Unknown
//     servers and mailboxes are refused, never created.
#pragma once

#include <string>

#include "mapi_codes.h"
#include "mapi_interfaces.h"

namespace mapi {

class IProfSect : public IMAPIProp {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IProfSect || IMAPIProp::IsInterface(riid); }
};

class IMsgServiceAdmin : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override {
        return riid == IID_IMsgServiceAdmin || IUnknown::IsInterface(riid);
    }

public:
    // A row per service: PR_SERVICE_NAME_A, PR_SERVICE_UID, PR_DISPLAY_NAME_A.
    virtual HRESULT GetMsgServiceTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    // Adds a service, not yet configured; an unknown service name answers
    // MAPI_E_NOT_FOUND.
    virtual HRESULT CreateMsgService(const char* lpszService, const char* lpszDisplayName, ULONG ulUIParam,
                                     ULONG ulFlags) = 0;
    // Sets the values in the service's section and opens (or creates) its
    // store. A store that cannot be had answers MAPI_E_EXTENDED_ERROR (see
    // GetLastError) or MAPI_E_LOGON_FAILED for a wrong password, and leaves
    // the section as it was.
    virtual HRESULT ConfigureMsgService(const MAPIUID* lpUID, ULONG ulUIParam, ULONG ulFlags, ULONG cValues,
                                        const SPropValue* lpProps) = 0;
    // A service's section by its UID, or pbGlobalProfileSectionGuid.
    virtual HRESULT OpenProfileSection(const MAPIUID* lpUID, const IID* lpInterface, ULONG ulFlags,
                                       IProfSect** lppProfSect) = 0;
    // The component and text of the last MAPI_E_EXTENDED_ERROR, in one MAPI
    // buffer; S_OK with null when there is none.
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, MAPIERROR** lppMAPIError) = 0;
};

class IProfAdmin : public IUnknown {
protected:
    bool IsInterface(const IID& riid) const override { return riid == IID_IProfAdmin || IUnknown::IsInterface(riid); }

public:
    // A row per readable profile: PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE.
    virtual HRESULT GetProfileTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    // An existing name answers MAPI_E_NO_ACCESS. The password is not kept.
    virtual HRESULT CreateProfile(const char* lpszProfileName, const char* lpszPassword, ULONG ulUIParam,
                                  ULONG ulFlags) = 0;
    // Sessions on the profile keep working; an unknown name answers
    // MAPI_E_NOT_FOUND.
    virtual HRESULT DeleteProfile(const char* lpszProfileName, ULONG ulFlags) = 0;
    virtual HRESULT CopyProfile(const char* lpszOldProfileName, const char* lpszOldPassword,
                                const char* lpszNewProfileName, ULONG ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT SetDefaultProfile(const char* lpszProfileName, ULONG ulFlags) = 0;
    virtual HRESULT AdminServices(const char* lpszProfileName, const char* lpszPassword, ULONG ulUIParam,
                                  ULONG ulFlags, IMsgServiceAdmin** lppServiceAdmin) = 0;
};

HRESULT MAPIAdminProfiles(ULONG ulFlags, IProfAdmin** lppProfAdmin);

// Test hook: what was last written to a profile section in this process
// (by ConfigureMsgService or a section's SetProps), kept when the profile is
// deleted. Password values read as "*****".
struct ProfileSectionRecord {
    std::string profile;  // the profile's name
    std::string service;  // the service's name; empty for the global section
    ULONG cValues = 0;
    SPropValue* lpProps = nullptr;  // one MAPI buffer, the caller's to free
};
// global picks the last global section, else the last service section;
// MAPI_E_NOT_FOUND when none was written.
HRESULT GetLastProfileSection(bool global, ProfileSectionRecord* record);

}  // namespace mapi
