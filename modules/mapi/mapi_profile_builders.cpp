/*
 * Builds temporary MAPI profiles and logs on through them, and finds a PST display name that does
 * not clash with the stores of an existing profile. BuildOAProfile and CopyBPOSProfile both get a
 * profile admin and then make or copy a profile. They find its Exchange service row through
 * ExchangeServiceRows, write that service's settings with ConfigureMsgService and end in LogOnTo,
 * which puts the session into Session().session. BuiltProfile deletes the profile whatever the
 * outcome. NextFreePstName logs on by itself, walks at most kStoreSearchLimit stores and logs off
 * before it changes the name.
 */
#include "mapi_profile_builders.h"

#include "mapi_folder_table.h"
#include "mapi_handles.h"
#include "mapi_prop_values.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "module_text.h"
#include "velcore.h"

#include <cctype>
#include <cstring>

using namespace mapi;

namespace {

// The logon flags of LogOnTo, which let a logon dialog appear; NextFreePstName logs on with no
// flags instead.
constexpr ULONG kInteractiveLogon = MAPI_NO_MAIL | MAPI_FORCE_DOWNLOAD | MAPI_LOGON_UI;
constexpr LONG kRpcOverHttpFlags = 43;
constexpr LONG kConnectThroughHttp = 2;
// The PR_ROH_PROXY_AUTH_SCHEME values: a httpAuth setting of 1 picks basic, any other value picks
// NTLM.
constexpr LONG kNtlmAuthentication = 2;
constexpr LONG kBasicAuthentication = 1;
// NextFreePstName looks at store indexes 0 to 19 at most.
constexpr int kStoreSearchLimit = 20;

// Logs "<text><code>" and answers 0, the builders' failure.
int WarnProfile(const char* text, HRESULT hr) {
    // Returning 0 lets callers write return WarnProfile(...) as their failure exit.
    com_Log("%s%lu", text, HresultCode(hr));
    return 0;
}

// The profile a builder made: deleted when the builder ends, whatever the
// outcome (a session on it keeps working).
struct BuiltProfile {
    MapiRef<IProfAdmin> admin;
    std::string name;
    // Runs on every return of a builder once admin is set; before MAPIAdminProfiles succeeds admin
    // is null and nothing is deleted.
    ~BuiltProfile() {
        if (admin) admin->DeleteProfile(name.c_str(), 0);
    }
};

// The Exchange service rows of the profile's services: name and UID.
HRESULT ExchangeServiceRows(IMsgServiceAdmin* services, MapiRows& rows) {
    IMAPITable* rawTable = nullptr;
    HRESULT hr = services->GetMsgServiceTable(0, &rawTable);
    if (hr != S_OK) {
        WarnProfile("VL Warning: GetMsgServiceTable error ", hr);
        return hr;
    }
    MapiRef<IMAPITable> table(rawTable);
    // The column order matters: FirstServiceUid reads the UID as the second property of a row.
    ULONG tags[] = {PR_SERVICE_NAME_A, PR_SERVICE_UID};
    SPropTagArray columns{2, tags};
    std::string exchange = "MSEMS";
    SPropValue value = PropText(PR_SERVICE_NAME_A, exchange);
    // Only rows whose service name equals "MSEMS" in full are kept; value points into exchange,
    // which outlives the query.
    SRestriction only{};
    only.rt = RES_CONTENT;
    only.res.resContent = {FL_FULLSTRING, PR_SERVICE_NAME_A, &value};
    SRowSet* rawRows = nullptr;
    hr = HrQueryAllRows(table.get(), &columns, &only, nullptr, 0, &rawRows);
    if (hr != S_OK) {
        WarnProfile("VL Warning: hrQueryAllRows error ", hr);
        return hr;
    }
    // rows takes the set only on success, so a failed query leaves the caller's rows untouched.
    rows.reset(rawRows);
    return S_OK;
}

// The UID of the first row; false when there is no row with one.
bool FirstServiceUid(const MapiRows& rows, MAPIUID& uid) {
    if (!rows || rows->cRows == 0) return false;
    const SPropValue& v = rows->aRow[0].lpProps[1];
    // A column the service did not fill comes back under a different tag, and a UID must be
    // exactly the bytes of MAPIUID; either way the row is refused.
    if (v.ulPropTag != PR_SERVICE_UID || v.Value.bin.cb != sizeof uid.ab) return false;
    std::memcpy(uid.ab, v.Value.bin.lpb, sizeof uid.ab);
    return true;
}

// Logs on to the profile into the session slot.
int LogOnTo(const std::string& profile, int step) {
    com_Log("Starting MAPI Logon (%d), Profile=%s", step, profile.c_str());
    IMAPISession* session = nullptr;
    // The raw session pointer goes into the session slot, which holds it after this returns.
    const HRESULT hr = MAPILogonEx(0, profile.c_str(), nullptr, kInteractiveLogon, &session);
    if (hr != S_OK) return WarnProfile("VL Warning: return from MapiLogonEx: ", hr);
    Session().session = session;
    return 1;
}

// The digit a store name ends in, 0 for any other last character.
int LastDigit(const std::string& name) {
    // Example: "Mailbox 3" gives 3, "Mailbox 12" only 2, and "Mailbox" or an empty name gives 0.
    const unsigned char last = name.empty() ? 0 : static_cast<unsigned char>(name.back());
    return std::isdigit(last) ? last - '0' : 0;
}

}  // namespace

int BuildOAProfile(const std::string& proxy, const std::string& server, const std::string& user,
                   const std::string& profile) {
    constexpr size_t kProxyChars = 256;
    // Twice the character count in bytes, so the buffer holds kProxyChars two-byte characters once
    // Utf8ToWideInPlace has turned the UTF-8 copy into wide text in place; the copy takes at most
    // 255 bytes.
    char proxyWide[2 * kProxyChars] = "";
    com_strncpy(proxyWide, proxy.c_str(), kProxyChars - 1);
    Utf8ToWideInPlace(proxyWide, kProxyChars);
    com_Log("At BuildOAProfile: Proxy=%s, Server=%s, User=%s, Profile=%s", proxy.c_str(), server.c_str(),
            user.c_str(), profile.c_str());

    // Given the profile name now, so any return after MAPIAdminProfiles deletes whatever was made
    // under that name.
    BuiltProfile built{nullptr, profile};
    IProfAdmin* rawAdmin = nullptr;
    HRESULT hr = MAPIAdminProfiles(0, &rawAdmin);
    if (hr != S_OK) return WarnProfile("VL Warning: MAPIAdminProfiles error ", hr);
    built.admin.reset(rawAdmin);
    // Removes any profile left under this name before it is created again; the results of both
    // calls are not checked.
    built.admin->DeleteProfile(profile.c_str(), 0);
    built.admin->CreateProfile(profile.c_str(), "", 0, 0);
    IMsgServiceAdmin* rawServices = nullptr;
    hr = built.admin->AdminServices(profile.c_str(), "", 0, 0, &rawServices);
    if (hr != S_OK) return WarnProfile("VL Warning: AdminServices error ", hr);
    MapiRef<IMsgServiceAdmin> services(rawServices);
    hr = services->CreateMsgService("MSEMS", nullptr, 0, 0);
    if (hr != S_OK) return WarnProfile("VL Warning: CreateMsgService error ", hr);
    MapiRows rows;
    if (ExchangeServiceRows(services.get(), rows) != S_OK) return 0;

    // Built before the section is opened and applied to the Exchange service only after the UID
    // lookup, with 3 as their count.
    const SPropValue serviceProps[] = {PropText(PR_PROFILE_UNRESOLVED_SERVER, server),
                                       PropText(PR_PROFILE_UNRESOLVED_NAME, user),
                                       PropLong(PR_PROFILE_CONNECT_FLAGS, kConnectThroughHttp)};
    IProfSect* rawSection = nullptr;
    // The RPC-over-HTTP settings go to the global profile section; when it does not open they are
    // left out and the build goes on.
    if (services->OpenProfileSection(&pbGlobalProfileSectionGuid, nullptr, MAPI_MODIFY, &rawSection) == S_OK) {
        MapiRef<IProfSect> section(rawSection);
        SPropValue proxyValue{PR_ROH_PROXY_SERVER, 0, {}};
        // The proxy goes in as the wide text in proxyWide, which stays alive until SetProps.
        proxyValue.Value.lpszW = reinterpret_cast<char16_t*>(proxyWide);
        const SPropValue rpcOverHttp[] = {
            PropLong(PR_ROH_FLAGS, kRpcOverHttpFlags), proxyValue,
            PropLong(PR_ROH_PROXY_AUTH_SCHEME,
                 Settings().httpAuth == 1 ? kBasicAuthentication : kNtlmAuthentication)};
        section->SetProps(3, rpcOverHttp, nullptr);
    }
    MAPIUID uid{};
    // No Exchange row with a UID counts as MAPI_E_NOT_FOUND, so it fails through the same log
    // line.
    hr = FirstServiceUid(rows, uid) ? services->ConfigureMsgService(&uid, 0, 0, 3, serviceProps) : MAPI_E_NOT_FOUND;
    if (Failed(hr)) return WarnProfile("VL Warning: ConfigureMsgService failed (2), hRes = ", hr);
    // The 2 is only the step number shown in the logon log line.
    return LogOnTo(profile, 2);
}

int CopyBPOSProfile(const std::string& profile, const std::string& hostedName, const std::string& user) {
    com_Log("At CopyBPOSProfile, Profile=%s, BPOSName=%s, userId=%s", profile.c_str(), hostedName.c_str(),
            user.c_str());
    BuiltProfile built{nullptr, profile};
    IProfAdmin* rawAdmin = nullptr;
    HRESULT hr = MAPIAdminProfiles(0, &rawAdmin);
    if (hr != S_OK) return WarnProfile("VL Warning: MAPIAdminProfiles error ", hr);
    built.admin.reset(rawAdmin);
    // A failed copy returns 0 without a log line, and the destructor still tries to delete
    // profile.
    if (built.admin->CopyProfile(hostedName.c_str(), "", profile.c_str(), 0, 0) != S_OK) return 0;
    IMsgServiceAdmin* rawServices = nullptr;
    hr = built.admin->AdminServices(profile.c_str(), "", 0, 0, &rawServices);
    if (hr != S_OK) return WarnProfile("VL Warning: AdminServices error ", hr);
    MapiRef<IMsgServiceAdmin> services(rawServices);
    MapiRows rows;
    if (ExchangeServiceRows(services.get(), rows) != S_OK) return 0;
    com_Log("at BPOS ConfigureMsgService");
    // Only the mailbox name is set on the copy; everything else stays as copied from hostedName.
    const SPropValue mailbox = PropText(PR_PROFILE_UNRESOLVED_NAME, user);
    MAPIUID uid{};
    hr = FirstServiceUid(rows, uid) ? services->ConfigureMsgService(&uid, 0, 0, 1, &mailbox) : MAPI_E_NOT_FOUND;
    if (Failed(hr)) return WarnProfile("VL Warning: ConfigureMsgService failed (1), hRes = ", hr);
    return LogOnTo(profile, 1);
}

int NextFreePstName(const std::string& profile, std::string& pstDisplayName) {
    com_Log("Starting MAPI Logon (4), profile=%s", profile.c_str());
    IMAPISession* rawSession = nullptr;
    // When this logon fails, pstDisplayName is left as it was.
    if (MAPILogonEx(0, profile.c_str(), nullptr, 0, &rawSession) != S_OK) return 0;
    MapiRef<IMAPISession> session(rawSession);
    // Example: with pstDisplayName "Archive" and stores "Archive", "Archive 2", "Archive 3" listed
    // in that order, number goes 2, 3, 4 and the name becomes "Archive 4".
    int number = 2;
    bool matched = false;
    {
        // A table of its own: the logon's table is rebuilt afterwards anyway.
        FolderTable stores;
        const StoreWalk walk{session.get(), false};
        std::string name;
        // Stops at the first index for which GetStores does not answer 0, or after
        // kStoreSearchLimit stores.
        for (int n = 0; n < kStoreSearchLimit && GetStores(stores, walk, n, name) == 0; ++n) {
            // A prefix match: any store whose name starts with the display name counts.
            if (name.compare(0, pstDisplayName.size(), pstDisplayName) != 0) continue;
            matched = true;
            if (LastDigit(name) >= number) ++number;
        }
        stores.Clear();
    }
    // Logs off before the name changes; the MapiRef releases the session when the function ends.
    session->Logoff(0, 0, 0);
    if (matched) {
        pstDisplayName += " " + std::to_string(number);
        com_Log("VL Warning: Existing local message store found, switching to %s", pstDisplayName.c_str());
    }
    return 0;
}
