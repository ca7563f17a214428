// Private settings and application-data directories for profile, service
// and server tests, and the service set-up steps a module takes.
#pragma once

#include <string>
#include <vector>

#include "store_fixture.h"

namespace mapi::testing {

class ProfileFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A mailbox store on a server (its archive with a GUID text).
    std::string SeedMailbox(const std::string& server, const std::string& mailbox, const std::string& displayName,
                            const std::string& guid = "");
    // A new profile of that name (an old one deleted first) and a session on it.
    HRESULT TempLogon(const std::string& profile, const char* password, Ref<IMAPISession>& session);
    // AdminServices of the session, CreateMsgService, the new service found
    // by its UID in the service table, ConfigureMsgService; on
    // MAPI_E_EXTENDED_ERROR the service administration's error text.
    HRESULT AddService(IMAPISession* session, const char* service, const char* displayName,
                       std::vector<SPropValue> props, std::string* errorText = nullptr);
    // The display names of the session's stores, in table order.
    std::vector<std::string> StoreNames(IMAPISession* session);
    // Opens the session's store of that name.
    HRESULT OpenStoreNamed(IMAPISession* session, const std::string& name, Ref<IMsgStore>& store);
    std::string ProfileDir() const { return dir_ + "config/mapi-profiles/"; }

    std::string dir_;
};

MAPIUID UidOf(const SPropValue& binary);

}  // namespace mapi::testing
