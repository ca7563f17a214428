/*
 * Gives each test its own temporary directory holding config and appdata trees, reached through
 * environment variables set before MAPIInitialize and removed after MAPIUninitialize. Fault knobs
 * are reset on both sides of every test. Helpers built on this seed server mailbox stores, make a
 * throwaway profile and log on to it, and add and configure a message service by finding the row
 * whose UID is new. Other helpers list or open a session's stores by display name.
 */
#include "profile_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

namespace mapi::testing {

void ProfileFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mapi-profiles-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern ends up holding the real directory name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    // Both variables are set before MAPIInitialize and stay set until after MAPIUninitialize in
    // TearDown.
    setenv("VELMORA_CONFIG_DIR", (dir_ + "config").c_str(), 1);
    setenv("VELMORA_APPDATA", (dir_ + "appdata").c_str(), 1);
    Faults() = FaultKnobs{};
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
}

void ProfileFixture::TearDown() {
    MAPIUninitialize();
    Faults() = FaultKnobs{};
    unsetenv("VELMORA_CONFIG_DIR");
    unsetenv("VELMORA_APPDATA");
    std::filesystem::remove_all(dir_);
}

std::string ProfileFixture::SeedMailbox(const std::string& server, const std::string& mailbox,
                                        const std::string& displayName, const std::string& guid) {
    std::string path;
    // EXPECT is used rather than ASSERT so that the path is still returned; a failed call leaves
    // it as whatever NewServerStorePath wrote.
    EXPECT_EQ(NewServerStorePath(server, mailbox, guid, &path), S_OK);
    EXPECT_EQ(CreateStoreFile(path.c_str(), displayName.c_str(), false), S_OK);
    return path;
}

HRESULT ProfileFixture::TempLogon(const std::string& profile, const char* password, Ref<IMAPISession>& session) {
    Ref<IProfAdmin> admin;
    HRESULT hr = MAPIAdminProfiles(0, admin.put());
    if (Failed(hr)) return hr;
    // The result is ignored, because the profile may not exist yet.
    admin->DeleteProfile(profile.c_str(), 0);
    hr = admin->CreateProfile(profile.c_str(), password, 0, 0);
    // E_ACCESSDENIED from CreateProfile still lets the logon go ahead; any other failure is
    // returned.
    if (Failed(hr) && hr != E_ACCESSDENIED) return hr;
    return MAPILogonEx(0, profile.c_str(), password, MAPI_NO_MAIL | MAPI_FORCE_DOWNLOAD | MAPI_NEW_SESSION,
                       session.put());
}

// Copies at most 16 bytes. A shorter value leaves the remaining bytes zero.
MAPIUID UidOf(const SPropValue& binary) {
    MAPIUID uid{};
    std::memcpy(uid.ab, binary.Value.bin.lpb, std::min<ULONG>(binary.Value.bin.cb, 16));
    return uid;
}

HRESULT ProfileFixture::AddService(IMAPISession* session, const char* service, const char* displayName,
                                   std::vector<SPropValue> props, std::string* errorText) {
    Ref<IMsgServiceAdmin> admin;
    HRESULT hr = session->AdminServices(0, admin.put());
    if (Failed(hr)) return hr;
    // The UIDs of services that already exist are kept as byte strings, so the service
    // CreateMsgService adds can be told apart by its new UID.
    std::vector<std::string> old;
    {
        Ref<IMAPITable> table;
        if (Failed(hr = admin->GetMsgServiceTable(0, table.put()))) return hr;
        AllRows rows(table.get(), {PR_SERVICE_NAME_A, PR_SERVICE_UID, PR_DISPLAY_NAME_A});
        for (ULONG r = 0; r < rows.size(); ++r)
            old.emplace_back(reinterpret_cast<const char*>(rows.at(r, 1).Value.bin.lpb), rows.at(r, 1).Value.bin.cb);
    }
    hr = admin->CreateMsgService(service, displayName, 0, 0);
    if (Failed(hr) && hr != E_ACCESSDENIED) return hr;
    Ref<IMAPITable> table;
    if (Failed(hr = admin->GetMsgServiceTable(0, table.put()))) return hr;
    AllRows rows(table.get(), {PR_SERVICE_NAME_A, PR_SERVICE_UID, PR_DISPLAY_NAME_A});
    // If no row has a new UID, row 0 is the one configured.
    ULONG pick = 0;
    for (ULONG r = 0; r < rows.size(); ++r) {
        std::string uid(reinterpret_cast<const char*>(rows.at(r, 1).Value.bin.lpb), rows.at(r, 1).Value.bin.cb);
        if (std::find(old.begin(), old.end(), uid) == old.end()) {
            pick = r;
            break;
        }
    }
    MAPIUID uid = UidOf(rows.at(pick, 1));
    hr = admin->ConfigureMsgService(&uid, 0, 0, static_cast<ULONG>(props.size()), props.data());
    // Error text is fetched only for MAPI_E_EXTENDED_ERROR and only when the caller asked for it.
    // The original hr is returned either way.
    if (hr == MAPI_E_EXTENDED_ERROR && errorText) {
        MAPIERROR* error = nullptr;
        EXPECT_EQ(admin->GetLastError(hr, 0, &error), S_OK);
        if (error) *errorText = std::string(error->lpszComponent) + ": " + error->lpszError;
        MAPIFreeBuffer(error);
    }
    return hr;
}

std::vector<std::string> ProfileFixture::StoreNames(IMAPISession* session) {
    std::vector<std::string> names;
    Ref<IMAPITable> table;
    EXPECT_EQ(session->GetMsgStoresTable(0, table.put()), S_OK);
    if (!table.get()) return names;
    AllRows rows(table.get(), {PR_DISPLAY_NAME_A});
    for (ULONG r = 0; r < rows.size(); ++r) names.emplace_back(rows.at(r, 0).Value.lpszA);
    return names;
}

HRESULT ProfileFixture::OpenStoreNamed(IMAPISession* session, const std::string& name, Ref<IMsgStore>& store) {
    Ref<IMAPITable> table;
    HRESULT hr = session->GetMsgStoresTable(0, table.put());
    if (Failed(hr)) return hr;
    AllRows rows(table.get(), {PR_DISPLAY_NAME_A, PR_ENTRYID});
    // The first store whose display name matches is opened. No match returns MAPI_E_NOT_FOUND.
    for (ULONG r = 0; r < rows.size(); ++r)
        if (name == rows.at(r, 0).Value.lpszA)
            return session->OpenMsgStore(0, rows.at(r, 1).Value.bin.cb, rows.at(r, 1).Value.bin.lpb, nullptr,
                                         MAPI_BEST_ACCESS, store.put());
    return MAPI_E_NOT_FOUND;
}

}  // namespace mapi::testing
