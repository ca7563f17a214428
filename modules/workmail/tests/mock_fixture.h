// Tests against the mock EWS server: a throwaway CA (and a second one nobody
// trusts) shared by the test programs of a build, a mock per test, and an EWS session that trusts
// the first CA through its bundle setting.
#pragma once

#include "ews_mock.h"
#include "impersonation_token.h"
#include "workmail_fixture.h"

#include <memory>

class MockTest : public WorkDirTest {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Starts a mock with `seed` serving the certificate of `pki`.
    void StartMock(ewsmock::Seed seed, const ewsmock::TestPki& pki = trusted_);
    // Opens the session to the mock's EWS endpoint under `host`, as `user`
    // with Basic authentication.
    void OpenSession(const std::string& host = "ews.us-east-1.localhost");
    std::string EwsUrl(const std::string& host) const;
    std::vector<ewsmock::RecordedRequest> Requests() const { return mock_->Requests(); }
    // The recorded requests of one operation.
    std::vector<ewsmock::RecordedRequest> Requests(const std::string& operation) const;

    static ewsmock::Seed DefaultSeed();

    static ewsmock::TestPki trusted_;
    static ewsmock::TestPki untrusted_;
    std::unique_ptr<ewsmock::EwsMock> mock_;
};
