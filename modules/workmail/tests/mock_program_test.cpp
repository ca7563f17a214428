#include "soap_request.h"

#include "workmail_fixture.h"

#include <cjson/cJSON.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class MockProgramTest : public WorkDirTest {};

// The ews-mock program for end-to-end runs: seed in, "port N" out, requests
// served until its input closes, the recorded requests dumped as JSON.
TEST_F(MockProgramTest, SeedInDumpOut) {
    WriteWholeFile(Dir() + "seed.json",
                   R"({"user": "ann@example.com", "password": "Pw-Ann-1",
                       "faults": [{"operation": "GetFolder", "call": 1, "kind": "busy"}]})");
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string program = std::string(VELMORA_PROGRAM_DIR) + "/ews-mock";
    const std::string seed = Dir() + "seed.json", dump = Dir() + "dump.json";
    const std::string pki = Dir() + "pki";
    std::filesystem::create_directories(pki);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(seed.c_str()),
                               const_cast<char*>(pki.c_str()), const_cast<char*>(dump.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    FILE* out = fdopen(output[0], "r");
    int port = 0;
    ASSERT_EQ(std::fscanf(out, "port %d", &port), 1);

    ASSERT_TRUE(OpenEwsSession());
    gEwsUrl = "https://ews.us-east-1.localhost:" + std::to_string(port) + "/EWS/Exchange.asmx";
    gOrigEWSUser = "ann@example.com";
    gEws.password = "Pw-Ann-1";
    gEws.tls.caBundle = pki + "/ca.pem";
    gHeaderList = BuildHeaderList("");
    EXPECT_EQ(SoapRequest("GetFolder", "", "<FolderIds/>", Dir() + "answer.xml", "", 0, ""), 1) << Log();
    CloseEwsSession();
    gEws = EwsSettings{};

    close(input[1]);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::fclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    cJSON* requests = cJSON_Parse(ReadWholeFile(dump).c_str());
    ASSERT_TRUE(cJSON_IsArray(requests)) << ReadWholeFile(dump);
    ASSERT_EQ(cJSON_GetArraySize(requests), 2);
    for (int i = 0; i < 2; ++i) {
        const cJSON* r = cJSON_GetArrayItem(requests, i);
        EXPECT_STREQ(cJSON_GetObjectItem(r, "operation")->valuestring, "GetFolder");
        EXPECT_EQ(cJSON_GetObjectItem(r, "status")->valueint, i == 0 ? 500 : 200);
        EXPECT_STREQ(cJSON_GetObjectItem(r, "authorization")->valuestring, "basic");
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(r, "cookie")) == (i == 1));
    }
    cJSON_Delete(requests);
}

}  // namespace
