/*
 * Checks the token request signer against botocore's SigV4Auth. For each URL and region, a Python
 * script is run through RunProgram; it signs the same token request body with botocore's clock
 * pinned to one instant and prints the X-Amz-Date and Authorization values. Its output must equal
 * what SignTokenRequest gives for that instant as an epoch second. The access keys are written
 * into the global gEws before signing, and the global is reset at the end.
 */
#include "ews_session.h"
#include "impersonation_token.h"

#include "run_program.h"
#include "workmail_fixture.h"

#include <filesystem>

namespace {

// botocore's SigV4Auth signs the token request at a fixed time.
const char kBotocoreSigner[] = R"(
import datetime, sys
from unittest import mock
from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
url, region, body, key, secret = sys.argv[1:6]
request = AWSRequest(method="POST", url=url, data=body.encode(), headers={
    "Content-Type": "application/x-amz-json-1.1",
    "X-Amz-Target": "WorkMailService.AssumeImpersonationRole"})
with mock.patch("botocore.auth.datetime") as clock:
    clock.datetime.utcnow.return_value = datetime.datetime(2026, 12, 12, 17, 5, 9)
    clock.datetime.strftime = datetime.datetime.strftime
    SigV4Auth(Credentials(key, secret), "workmail", region).add_auth(request)
print(request.headers["X-Amz-Date"])
print(request.headers["Authorization"])
)";

class SigV4PeerTest : public WorkDirTest {};

TEST_F(SigV4PeerTest, BotocoreSignsTheTokenRequestAlike) {
    // A missing interpreter or botocore module fails the test rather than skipping it, so a
    // machine without them cannot pass silently; the probe's output goes to probe.txt in the work
    // directory.
    if (!std::filesystem::exists("/usr/bin/python3") ||
        RunProgram("/usr/bin/python3", {"-c", "import botocore"}, Dir() + "probe.txt").exitCode != 0)
        FAIL() << "python3-botocore is not installed";
    gEws.accessKeyId = "AKIDEXAMPLE";
    gEws.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    struct Case { const char* url; const char* region; };
    // The second case carries a non-default port, so both signers must agree on a Host value that
    // includes it.
    const Case cases[] = {{"https://workmail.us-west-2.amazonaws.com/", "us-west-2"},
                          {"https://workmail.eu-west-1.localhost:8443/", "eu-west-1"}};
    for (const Case& c : cases) {
        const std::string body = TokenRequestBody("r-1234", "m-5678");
        const ProgramRun run = RunProgram("/usr/bin/python3",
                                          {"-c", kBotocoreSigner, c.url, c.region, body,
                                           gEws.accessKeyId, gEws.secretKey},
                                          Dir() + "botocore.txt");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // 2026-12-12 17:05:09 UTC
        const TokenRequest ours = SignTokenRequest(c.url, c.region, body, 1797095109);
        // The script prints two lines, the date and then the Authorization header, each ending in
        // a newline; hence the shape of the expected text.
        EXPECT_EQ(run.output, "20261212T170509Z\n" + ours.signature.authorization + "\n") << c.url;
    }
    // Restores the default settings so the keys set above do not leak into later tests that share
    // the global.
    gEws = EwsSettings{};
}

}  // namespace
