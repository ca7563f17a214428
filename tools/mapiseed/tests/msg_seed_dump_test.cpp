// .msg files through the tools: mapiseed takes a folder's message from a
// .msg file, and mapidump gives the same message from the file itself and
// from the store it was seeded into.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace mapitools::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// The printed JSON of a message's subject and its embedded messages' subjects.
std::string Subjects(const cJSON* message) {
    const cJSON* props = cJSON_GetObjectItemCaseSensitive(message, "props");
    const cJSON* subject = cJSON_GetObjectItemCaseSensitive(props, "0x0037001F");
    std::string out = cJSON_IsString(subject) ? subject->valuestring : "-";
    const cJSON* a = nullptr;
    cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(message, "attachments")) {
        const cJSON* inner = cJSON_GetObjectItemCaseSensitive(a, "embedded");
        out += inner ? " [" + Subjects(inner) + "]" : " [file]";
    }
    return out;
}

TEST(MsgSeedDumpTest, MessageFromMsgFileSeedsAndDumps) {
    fs::path msg = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "msg" / "msgInMsg.msg";
    if (!fs::exists(msg)) FAIL() << "tests/data/msg is absent";
    std::string dir = (fs::temp_directory_path() / "msgseed-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir += "/";
    std::ofstream(dir + "in.json") << R"({"display_name": "Msg", "folders": [{"name": "Inbox", "messages": [{"msg_file": ")"
                                   << msg.string() << R"("}]}]})";
    ASSERT_EQ(RunProgram({Program("mapiseed"), dir + "in.json", dir + "store.db"}), 0);
    ASSERT_EQ(RunProgram({Program("mapidump"), dir + "store.db", dir + "store.json"}), 0);
    ASSERT_EQ(RunProgram({Program("mapidump"), msg.string(), dir + "msg.json"}), 0);

    cJSON* store = cJSON_Parse(ReadFile(dir + "store.json").c_str());
    cJSON* file = cJSON_Parse(ReadFile(dir + "msg.json").c_str());
    ASSERT_TRUE(store && file);
    const cJSON* inbox = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(store, "folders"), 0);
    const cJSON* seeded = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(inbox, "messages"), 0);
    const cJSON* direct = cJSON_GetObjectItemCaseSensitive(file, "message");
    EXPECT_EQ(Subjects(direct), "I have attachments! [Microsoft Outlook \u30C6\u30B9\u30C8 \u30E1\u30C3\u30BB\u30FC\u30B8] [file]");
    EXPECT_EQ(Subjects(seeded), Subjects(direct));
    cJSON_Delete(store);
    cJSON_Delete(file);

    // A file that is not a .msg file leaves no store behind.
    std::ofstream(dir + "bad.json") << R"({"folders": [{"name": "Inbox", "messages": [{"msg_file": ")" << dir
                                    << R"(in.json"}]}]})";
    EXPECT_EQ(RunProgram({Program("mapiseed"), dir + "bad.json", dir + "bad.db"}), 1);
    EXPECT_FALSE(fs::exists(dir + "bad.db"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace mapitools::testing
