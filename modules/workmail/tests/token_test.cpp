/*
 * Tests the impersonation token flow against the mock server. OpenTokenSession starts the mock,
 * opens a session, points the API host override at the mock and switches on token mode with ids
 * and keys. GetImpersonationToken then signs and posts the token request and installs a Bearer
 * header. The tests cover renewal through CheckTokenExpiry as the fixture's clock advances,
 * retries after failures, answers that must leave the session untouched, and wrong keys or an
 * unknown endpoint. Headers flattens the global curl header list, gHeaderList, into one line per
 * header.
 */
#include "impersonation_token.h"
#include "soap_request.h"

#include "mock_fixture.h"

#include <filesystem>

namespace {

class TokenTest : public MockTest {
protected:
    // A session in token mode whose API endpoint is the mock.
    void OpenTokenSession(ewsmock::Seed seed) {
        StartMock(seed);
        OpenSession();
        // The override sends the token request to the mock's port under a host name that still
        // names a region.
        setenv("VELMORA_WORKMAIL_API_HOST",
               ("workmail.us-east-1.localhost:" + std::to_string(mock_->port())).c_str(), 1);
        gEws.tokenMode = true;
        // The ids carry a quote and a backslash, so the JSON escaping of the request body is
        // exercised end to end, up to the mock's verifier.
        gEws.roleId = "r-\"quoted\"-role";
        gEws.organizationId = "m-org\\1";
        gEws.accessKeyId = "AKIDEXAMPLE";
        gEws.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    }
    std::vector<ewsmock::RecordedRequest> TokenRequests() const {
        // The requests the mock recorded for the token operation only, in call order.
        return Requests(ewsmock::kTokenOperation);
    }
    static std::string Headers() {
        std::string text;
        for (const curl_slist* l = gHeaderList; l; l = l->next) text += std::string(l->data) + "\n";
        return text;
    }
};

TEST_F(TokenTest, TokenAuthorizesTheEwsRequests) {
    OpenTokenSession(DefaultSeed());
    ASSERT_EQ(GetImpersonationToken(), 1) << Log();
    EXPECT_EQ(gToken, "mock-token-1");
    EXPECT_EQ(gTokenLifetime, 3600);
    EXPECT_EQ(gEws.authMethod, EWS_AUTH_BEARER);
    // Installing the token keeps the session's other headers in their order and adds the Bearer
    // Authorization header last.
    EXPECT_EQ(Headers(), "Content-Type: text/xml; charset=utf-8\nExpect:\nX-PreferServerAffinity: true\n"
                         "Authorization: Bearer mock-token-1\n");
    const auto token = TokenRequests();
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].status, 200) << token[0].problem;  // the mock's own verifier accepted it
    EXPECT_EQ(token[0].host, "workmail.us-east-1.localhost:" + std::to_string(mock_->port()));
    EXPECT_FALSE(std::filesystem::exists(gWorkDir + "impersonation.tmp")) << "the token stays in memory only";

    ASSERT_EQ(SoapRequest("GetFolder", "", "<FolderIds/>", Dir() + "answer.xml", "", 0, ""), 1) << Log();
    const auto ews = Requests("GetFolder");
    ASSERT_EQ(ews.size(), 1u);
    EXPECT_EQ(ews[0].headers.find("Authorization")->second, "Bearer mock-token-1");
    // The EWS request that follows carries the token and still names the impersonated mailbox in
    // its body.
    EXPECT_NE(ews[0].body.find("<t:PrimarySmtpAddress>ann@example.com</t:PrimarySmtpAddress>"),
              std::string::npos);
}

TEST_F(TokenTest, RenewedAtTheFirstCheckAfterItsLifeLessAMinute) {
    OpenTokenSession(DefaultSeed());
    ASSERT_EQ(GetImpersonationToken(), 1);
    const int64_t issued = clock_.now;
    // With a 3600 s lifetime the token is renewed only once more than lifetime minus 60 s has
    // passed: at 3540 s it is kept, and at 3541 s it is replaced.
    clock_.now = issued + 3540;
    CheckTokenExpiry();
    EXPECT_EQ(gToken, "mock-token-1");
    clock_.now = issued + 3541;
    CheckTokenExpiry();
    EXPECT_EQ(gToken, "mock-token-2");
    // The issue time moves to the clock reading at the renewal, so the next expiry is counted from
    // there.
    EXPECT_EQ(gTokenIssued, issued + 3541);
    EXPECT_EQ(Headers().find("mock-token-1"), std::string::npos) << "the list holds each header once";
    EXPECT_EQ(TokenRequests().size(), 2u);
}

TEST_F(TokenTest, AFailedRenewalIsTriedAgainAtTheNextCheck) {
    ewsmock::Seed seed = DefaultSeed();
    ewsmock::Fault refused;
    refused.operation = ewsmock::kTokenOperation;
    // Only the second token call, the renewal, answers 500.
    refused.call = 2;
    refused.kind = "status";
    refused.status = 500;
    refused.body = "{\"message\":\"internal\"}";
    seed.faults.push_back(refused);
    OpenTokenSession(seed);
    ASSERT_EQ(GetImpersonationToken(), 1);
    clock_.now += 3541;
    CheckTokenExpiry();
    // A failed renewal keeps the old token in use and logs the status it got.
    EXPECT_EQ(gToken, "mock-token-1");
    EXPECT_NE(Log().find("VL Error: unable to retrieve impersonation token, response is 500"),
              std::string::npos) << Log();
    // One second later the token is still past its renewal point, so the check tries again; the
    // mock's next issued token is mock-token-2.
    clock_.now += 1;
    CheckTokenExpiry();
    EXPECT_EQ(gToken, "mock-token-2");
}

// A token answer that does not hold a usable token changes nothing: the
// session keeps its headers, its method and any earlier token.
TEST_F(TokenTest, UnusableAnswersChangeNothing) {
    struct Case { const char* name; const char* kind; int status; std::string body; };
    const Case cases[] = {
        {"not 200", "status", 403, "{\"Token\":\"t\",\"ExpiresIn\":3600}"},
        {"not JSON", "body", 0, "<html>gateway</html>"},
        {"no Token", "body", 0, "{\"ExpiresIn\":3600}"},
        {"Token not a string", "body", 0, "{\"Token\":17,\"ExpiresIn\":3600}"},
        {"too long", "body", 0, "{\"Token\":\"" + std::string(kTokenMax + 1, 'x') + "\",\"ExpiresIn\":1}"},
    };
    for (const Case& c : cases) {
        ewsmock::Seed seed = DefaultSeed();
        ewsmock::Fault fault;
        fault.operation = ewsmock::kTokenOperation;
        fault.kind = c.kind;
        fault.status = c.status;
        fault.body = c.body;
        seed.faults.push_back(fault);
        OpenTokenSession(seed);
        // Both the list pointer itself and the text it holds must stay as they were.
        const curl_slist* before = gHeaderList;
        const std::string headers = Headers();
        EXPECT_EQ(GetImpersonationToken(), 0) << c.name;
        EXPECT_EQ(gHeaderList, before) << c.name;
        EXPECT_EQ(Headers(), headers) << c.name;
        EXPECT_EQ(gEws.authMethod, EWS_AUTH_BASIC) << c.name;
        EXPECT_EQ(gToken, "") << c.name;
        // Each case starts its own mock and session. Both are closed, and the chosen endpoint is
        // cleared, so the next case picks its endpoint afresh for the new mock's port.
        CloseEwsSession();
        mock_->Stop();
        gApiEndpoint = ApiEndpoint{};
    }
}

TEST_F(TokenTest, TransferFailuresAreRetriedWithWaits) {
    ewsmock::Seed seed = DefaultSeed();
    ewsmock::Fault drop;
    drop.operation = ewsmock::kTokenOperation;
    drop.kind = "drop";
    // The first token answer is cut off after 5 bytes.
    drop.bytes = 5;
    seed.faults.push_back(drop);
    OpenTokenSession(seed);
    gEws.tokenWaitSeconds = 2;
    EXPECT_EQ(GetImpersonationToken(), 1) << Log();
    // Exactly one wait of tokenWaitSeconds comes before the retry that succeeds.
    EXPECT_EQ(clock_.waits, (std::vector<int>{2}));
    EXPECT_NE(Log().find("VL Info: retrying Post (error="), std::string::npos) << Log();
    EXPECT_EQ(gToken, "mock-token-2");  // the first answer broke off
}

TEST_F(TokenTest, WrongKeysAndMissingEndpoint) {
    OpenTokenSession(DefaultSeed());
    gEws.secretKey = "not-the-secret";
    // With the wrong secret key, the mock's verifier rejects the signature and no token results.
    EXPECT_EQ(GetImpersonationToken(), 0);
    ASSERT_EQ(TokenRequests().size(), 1u);
    EXPECT_EQ(TokenRequests()[0].problem, "signature mismatch");

    // Clearing the chosen endpoint forces it to be chosen again from gEwsUrl, which names no
    // region, so no endpoint is found.
    gApiEndpoint = ApiEndpoint{};
    gEwsUrl = "https://mail.example.com/EWS/Exchange.asmx";
    EXPECT_EQ(GetImpersonationToken(), 0);
    EXPECT_NE(Log().find("VL Error: cannot locate Workmail endpoint"), std::string::npos);
}

}  // namespace
