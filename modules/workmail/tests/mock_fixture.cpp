#include "mock_fixture.h"

#include <filesystem>

ewsmock::TestPki MockTest::trusted_;
ewsmock::TestPki MockTest::untrusted_;
std::string MockTest::pkiDir_;

namespace {

const std::vector<std::string> kHostNames = {"ews.us-east-1.localhost", "ews.us-west-2.localhost",
                                             "workmail.us-east-1.localhost",
                                             "workmail.us-west-2.localhost"};

}  // namespace

void MockTest::SetUpTestSuite() {
    pkiDir_ = (std::filesystem::temp_directory_path() / ("workmail-pki-" + std::to_string(getpid())))
                  .string();
    std::filesystem::create_directories(pkiDir_ + "/trusted");
    std::filesystem::create_directories(pkiDir_ + "/untrusted");
    std::string error;
    ASSERT_TRUE(ewsmock::MakeTestPki(pkiDir_ + "/trusted", kHostNames, &trusted_, &error)) << error;
    ASSERT_TRUE(ewsmock::MakeTestPki(pkiDir_ + "/untrusted", kHostNames, &untrusted_, &error)) << error;
}

void MockTest::TearDownTestSuite() { std::filesystem::remove_all(pkiDir_); }

void MockTest::TearDown() {
    CloseEwsSession();
    if (mock_) mock_->Stop();
    mock_.reset();
    gEws = EwsSettings{};
    gEwsUrl.clear();
    gOrigEWSUser.clear();
    gRequestId.clear();
    gStatusMsg = nullptr;
    gApiEndpoint = ApiEndpoint{};
    gToken.clear();
    gTokenLifetime = 0;
    gTokenIssued = 0;
    unsetenv("VELMORA_WORKMAIL_API_HOST");
    WorkDirTest::TearDown();
}

ewsmock::Seed MockTest::DefaultSeed() {
    ewsmock::Seed seed;
    seed.user = "ann@example.com";
    seed.password = "Pw-Ann-1";
    seed.accessKeyId = "AKIDEXAMPLE";
    seed.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    return seed;
}

void MockTest::StartMock(ewsmock::Seed seed, const ewsmock::TestPki& pki) {
    mock_ = std::make_unique<ewsmock::EwsMock>(std::move(seed), pki);
    ASSERT_TRUE(mock_->Start());
}

std::string MockTest::EwsUrl(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(mock_->port()) + "/EWS/Exchange.asmx";
}

void MockTest::OpenSession(const std::string& host) {
    ASSERT_TRUE(OpenEwsSession());
    gEwsUrl = EwsUrl(host);
    gOrigEWSUser = "ann@example.com";
    gEws.password = "Pw-Ann-1";
    gEws.tls.caBundle = trusted_.caCert;
    gHeaderList = BuildHeaderList("");
    ASSERT_NE(gHeaderList, nullptr);
}

std::vector<ewsmock::RecordedRequest> MockTest::Requests(const std::string& operation) const {
    std::vector<ewsmock::RecordedRequest> out;
    for (const auto& r : mock_->Requests())
        if (r.operation == operation) out.push_back(r);
    return out;
}
