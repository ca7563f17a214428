/*
 * Runs the standalone mock program end to end. The test writes a seed with one busy fault and
 * starts the program with an empty certificate directory, which the program fills. It then sends
 * one GetFolder through the real session code. Stopping the program ends its serving and leaves a
 * JSON dump of the requests. The busy fault makes the first answer a 500, so the dump holds two
 * GetFolder records: the failed one without a cookie and the one after it with a cookie.
 */
#include "soap_request.h"

#include "mock_program.h"
#include "workmail_fixture.h"

#include <cjson/cJSON.h>

namespace {

class MockProgramTest : public WorkDirTest {};

// The ews-mock program for end-to-end runs: seed in, "port N" out, requests
// served until its input closes, the recorded requests dumped as JSON.
TEST_F(MockProgramTest, SeedInDumpOut) {
    WriteWholeFile(Dir() + "seed.json",
                   R"({"user": "ann@example.com", "password": "Pw-Ann-1",
                       "faults": [{"operation": "GetFolder", "call": 1, "kind": "busy"}]})");
    const std::string seed = Dir() + "seed.json", dump = Dir() + "dump.json";
    const std::string pki = Dir() + "pki";
    std::filesystem::create_directories(pki);
    ewsmock::MockProgram program;
    // pki starts empty; the ca.pem the program writes there becomes the session's CA bundle below.
    ASSERT_TRUE(program.Start(std::string(VELMORA_PROGRAM_DIR) + "/ews-mock", seed, pki, dump));
    const int port = program.port();

    ASSERT_TRUE(OpenEwsSession());
    gEwsUrl = "https://ews.us-east-1.localhost:" + std::to_string(port) + "/EWS/Exchange.asmx";
    gOrigEWSUser = "ann@example.com";
    gEws.password = "Pw-Ann-1";
    gEws.tls.caBundle = pki + "/ca.pem";
    gHeaderList = BuildHeaderList("");
    // A result of 1 despite the busy first answer; the log is printed on failure.
    EXPECT_EQ(SoapRequest("GetFolder", "", "<FolderIds/>", Dir() + "answer.xml", "", 0, ""), 1) << Log();
    CloseEwsSession();
    gEws = EwsSettings{};

    // The dump is read only after Stop, per the program's contract of writing it once its input
    // closes.
    EXPECT_EQ(program.Stop(), 0);
    cJSON* requests = cJSON_Parse(ReadWholeFile(dump).c_str());
    ASSERT_TRUE(cJSON_IsArray(requests)) << ReadWholeFile(dump);
    ASSERT_EQ(cJSON_GetArraySize(requests), 2);
    for (int i = 0; i < 2; ++i) {
        const cJSON* r = cJSON_GetArrayItem(requests, i);
        EXPECT_STREQ(cJSON_GetObjectItem(r, "operation")->valuestring, "GetFolder");
        // Record 0 is the faulted call, answered 500, and record 1 the one that followed, answered
        // 200.
        EXPECT_EQ(cJSON_GetObjectItem(r, "status")->valueint, i == 0 ? 500 : 200);
        EXPECT_STREQ(cJSON_GetObjectItem(r, "authorization")->valuestring, "basic");
        // Only the second request carries a cookie.
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(r, "cookie")) == (i == 1));
    }
    cJSON_Delete(requests);
}

}  // namespace
