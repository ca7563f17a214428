/*
 * Makes the certificate sets for the suite and runs one mock server per test, then puts the
 * session globals back afterwards. SetUpTestSuite makes a trusted and an untrusted certificate set
 * once in a directory shared by the build's test programs. It reuses them while their marker file
 * is younger than twelve hours and points the two static sets at the files there. StartMock must
 * come before EwsUrl or OpenSession, which read the mock's port. OpenSession fills the global
 * session settings with the trusted CA bundle. TearDown closes the session, stops the mock and
 * resets the globals that logon and session code fill, so no state reaches the next test.
 */
#include "mock_fixture.h"

#include <chrono>
#include <filesystem>

// Static and shared by the tests of the process; SetUpTestSuite fills both before any test of the
// suite runs.
ewsmock::TestPki MockTest::trusted_;
ewsmock::TestPki MockTest::untrusted_;

namespace {

// Host names given to MakeTestPki for both sets; tests address the mock under these names.
const std::vector<std::string> kHostNames = {"ews.us-east-1.localhost", "ews.us-west-2.localhost",
                                             "workmail.us-east-1.localhost",
                                             "workmail.us-west-2.localhost"};

}  // namespace

namespace {

// Certificates are made once and shared by the test processes of a build
// for half a day (they are valid for two).
constexpr auto kPkiFresh = std::chrono::hours(12);

// Fixed file names of a set inside its directory, used once the set has been renamed into place,
// since the values MakeTestPki filled in name the temporary directory.
ewsmock::TestPki PkiIn(const std::string& dir) {
    return {dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
}

// A missing marker sets error and counts as stale. Example: a marker written 13 hours ago gives 13
// h < 12 h, false, so a new set is made.
bool Fresh(const std::string& marker) {
    std::error_code error;
    const auto made = std::filesystem::last_write_time(marker, error);
    return !error && std::filesystem::file_time_type::clock::now() - made < kPkiFresh;
}

}  // namespace

void MockTest::SetUpTestSuite() {
    // Beside the program directory, so that the test programs of one build share the same set.
    const std::string dir = std::string(VELMORA_PROGRAM_DIR) + "/../test-pki";
    if (!Fresh(dir + "/ready")) {
        // Made aside and renamed into place, so that test processes running
        // at the same time never see half a set.
        const std::string made = dir + ".new-" + std::to_string(getpid());
        std::filesystem::create_directories(made + "/trusted");
        std::filesystem::create_directories(made + "/untrusted");
        std::string error;
        ASSERT_TRUE(ewsmock::MakeTestPki(made + "/trusted", kHostNames, &trusted_, &error)) << error;
        ASSERT_TRUE(ewsmock::MakeTestPki(made + "/untrusted", kHostNames, &untrusted_, &error)) << error;
        // The marker is written after both sets, so a directory holding it holds complete sets.
        WriteWholeFile(made + "/ready", "");
        std::error_code ignored;
        // Another process may have put a fresh set in place meanwhile; only a stale or absent one
        // is removed, so a fresh one is kept and the rename below fails onto the non-empty
        // directory.
        if (!Fresh(dir + "/ready")) std::filesystem::remove_all(dir, ignored);
        std::filesystem::rename(made, dir, ignored);
        // Removes this process's copy when the rename lost to another process; after a successful
        // rename the path no longer exists and the call does nothing.
        std::filesystem::remove_all(made, ignored);
    }
    // Fails the suite when neither this process nor another left a fresh set.
    ASSERT_TRUE(Fresh(dir + "/ready")) << "no certificates in " << dir;
    // The statics point into the shared directory, not at the temporary paths MakeTestPki was
    // given.
    trusted_ = PkiIn(dir + "/trusted");
    untrusted_ = PkiIn(dir + "/untrusted");
}

void MockTest::TearDown() {
    // The session is closed before the mock is stopped; the globals after it are reset to their
    // defaults.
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
    // Set by tests that point the token host at the mock; cleared so later logons do not pick it
    // up.
    unsetenv("VELMORA_WORKMAIL_API_HOST");
    WorkDirTest::TearDown();
}

// The same user and password that OpenSession and the logon helpers send.
ewsmock::Seed MockTest::DefaultSeed() {
    ewsmock::Seed seed;
    seed.user = "ann@example.com";
    seed.password = "Pw-Ann-1";
    seed.accessKeyId = "AKIDEXAMPLE";
    seed.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    return seed;
}

void MockTest::StartMock(ewsmock::Seed seed, const ewsmock::TestPki& pki) {
    // Assigning replaces and destroys any mock a previous StartMock left in mock_.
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
    // Built after the settings above are in place; a null list fails the test.
    gHeaderList = BuildHeaderList("");
    ASSERT_NE(gHeaderList, nullptr);
}

// Keeps the recorded order, filtering on the exact operation name.
std::vector<ewsmock::RecordedRequest> MockTest::Requests(const std::string& operation) const {
    std::vector<ewsmock::RecordedRequest> out;
    for (const auto& r : mock_->Requests())
        if (r.operation == operation) out.push_back(r);
    return out;
}
