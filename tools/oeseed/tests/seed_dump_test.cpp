// oeseed and oedump as separate processes: a seeded store reads back in this
// process through the store API, the dump gives back the seeded corpus byte
// for byte, and a hand-edited store is dumped as far as it is sound.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "com/com_object.h"
#include "oeapi/oeapi.h"
#include "file_digest.h"
#include "oeapi/oeapi_source.h"
#include "run_program.h"

namespace oeapi::testing {
namespace {

using mapitools::testing::Program;
using mapitools::testing::RunProgram;
using oetools::testing::ReadBytes;
using oetools::testing::Sha256;
namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, and VELMORA_CONFIG_DIR points at it so that the
// tools run as child processes and this process use the same place.
class SeedDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is passed through data()
        // and then reused as the directory name.
        std::string pattern = (fs::temp_directory_path() / "oetools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash lets every later path be formed by plain concatenation, as in dir_ +
        // "store".
        dir_ = pattern + "/";
        setenv("VELMORA_CONFIG_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // These checks run after the test body, so any COM object or string this process did not
        // release shows up here as a failure.
        EXPECT_EQ(com::LiveObjects(), 0);
        EXPECT_EQ(com::LiveStrings(), 0);
        unsetenv("VELMORA_CONFIG_DIR");
        fs::remove_all(dir_);
    }
    // Binary mode writes CRLF line ends and non-UTF-8 bytes unchanged; an existing file is
    // truncated.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + name, std::ios::binary) << text;
    }
    // Runs oedump with any extra options placed before its two positional arguments, the store and
    // the output file. It returns the parsed dump, which the caller must free with cJSON_Delete,
    // or nullptr when the output is not valid JSON. A nonzero exit is recorded as a failure but
    // does not stop the test.
    cJSON* DumpJson(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{Program("oedump")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(dir_ + "store");
        args.push_back(dir_ + "dump.json");
        EXPECT_EQ(RunProgram(args), 0);
        return cJSON_Parse(ReadBytes(dir_ + "dump.json").c_str());
    }

    std::string dir_;
};

TEST_F(SeedDumpTest, ASeededStoreReadsBackInAnotherProcess) {
    // The body holds bytes that are not valid UTF-8, so the byte comparison below shows that the
    // store keeps message bytes as they were.
    Write("a.eml", "Subject: from a file\r\nMessage-ID: <a@x>\r\n\r\n\xE9t\xE9\r\n");
    // One message comes from a file and one from inline text whose Subject has a folded
    // continuation line. The folder names include non-ASCII characters and a nested folder.
    Write("in.json", R"({"folders": [
        {"name": "Inbox", "messages": [{"eml": "a.eml", "unread": true},
                                       {"text": "Subject: caf\u00e9\n  folded\n\nbody\n"}],
         "folders": [{"name": "Sub"}]},
        {"name": "Gr\u00fc\u00dfe"}]})");
    // --register is what lets CreateStore below find this store without being given a path.
    ASSERT_EQ(RunProgram({Program("oeseed"), "--register", dir_ + "in.json", dir_ + "store"}), 0);

    // Through the registry, as the module finds the store.
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
    {
        // The braces scope every Ref, so all of them are released before CoUninitialize and before
        // TearDown counts live objects.
        com::Ref<IStore> store;
        ASSERT_EQ(CreateStore(&store.p), com::S_OK);
        com::Ref<IFolderEnum> folders;
        ASSERT_EQ(store->GetFolderEnum(&folders.p), com::S_OK);
        com::Ref<IFolder> inbox;
        // The first folder is Inbox and its first message is the one seeded from a.eml, in seeded
        // order.
        ASSERT_EQ(folders->GetFirstFolder(&inbox.p), com::S_OK);
        com::Ref<IMessage> m;
        ASSERT_EQ(inbox->GetFirstMessage(&m.p), com::S_OK);
        LONG flags = 0;
        EXPECT_EQ(m->GetState(&flags), com::S_OK);
        // The flags must be exactly OE_MSG_UNREAD, with no other bit set.
        EXPECT_EQ(flags, OE_MSG_UNREAD);
        com::Bstr chunk;
        ASSERT_EQ(m->GetSource(64000, &chunk.p), com::S_OK);
        std::string bytes;
        // Converting the BSTR chunk back to bytes must give a.eml exactly.
        ASSERT_TRUE(AppendSourceBytes(chunk.p, &bytes));
        EXPECT_EQ(bytes, ReadBytes(dir_ + "a.eml"));
    }
    com::CoUninitialize();

    cJSON* dump = DumpJson();
    ASSERT_NE(dump, nullptr);
    // The folders are printed unformatted so that the checks below can search for exact key
    // sequences.
    char* text = cJSON_PrintUnformatted(cJSON_GetObjectItem(dump, "folders"));
    std::string folders = text;
    cJSON_free(text);
    EXPECT_NE(folders.find(R"("name":"Inbox","path":"Inbox","count":2)"), std::string::npos) << folders;
    // Sub's parent is 1, the number the dump gives Inbox.
    EXPECT_NE(folders.find(R"("parent":1,"name":"Sub","path":"Inbox/Sub","count":0)"), std::string::npos) << folders;
    // The literal is split before "e" because "\x9Fe" would otherwise be read as one hex escape.
    // The bytes are the UTF-8 form of the seeded folder name.
    EXPECT_NE(folders.find("\"path\":\"Gr\xC3\xBC\xC3\x9F" "e\""), std::string::npos) << folders;
    EXPECT_NE(folders.find(R"("unread":true,"size":)" + std::to_string(ReadBytes(dir_ + "a.eml").size())),
              std::string::npos);
    EXPECT_NE(folders.find(R"("subject":"from a file","message_id":"<a@x>")"), std::string::npos) << folders;
    // The folded Subject comes back on one line, joined by a single space, with its é encoded as
    // UTF-8.
    EXPECT_NE(folders.find("\"subject\":\"caf\xC3\xA9 folded\""), std::string::npos) << folders;
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(dump, "problems")), 0);
    cJSON_Delete(dump);
}

// Every corpus file is seeded into one folder and dumped again with --eml. Files are compared as
// multisets of SHA-256 digests, which ignores order but counts duplicates.
TEST_F(SeedDumpTest, TheCorpusComesBackByteForByte) {
    const std::vector<std::string> corpus = oetools::testing::EmailCorpus();
    // A missing corpus fails the test instead of skipping it.
    if (corpus.empty()) FAIL() << "tests/data/python-email is absent";
    std::string messages;
    std::map<std::string, int> expected;  // SHA-256 -> how many
    for (const std::string& path : corpus) {
        messages += std::string(messages.empty() ? "" : ",") + R"({"eml": ")" + path + "\"}";
        ++expected[Sha256(ReadBytes(path))];
    }
    Write("in.json", R"({"folders": [{"name": "Corpus", "messages": [)" + messages + "]}]}");
    ASSERT_EQ(RunProgram({Program("oeseed"), dir_ + "in.json", dir_ + "store"}), 0);
    cJSON* dump = DumpJson({"--eml", dir_ + "out"});
    ASSERT_NE(dump, nullptr);
    std::map<std::string, int> written, listed;
    // The walk is recursive, so .eml files written into subdirectories are counted too.
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "out"))
        if (e.is_regular_file()) ++written[Sha256(ReadBytes(e.path().string()))];
    const cJSON* m = nullptr;
    // Only the first folder, Corpus, is read. Each listed message contributes its sha256 field.
    cJSON_ArrayForEach(m, cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(dump, "folders"), 0), "messages"))
        ++listed[cJSON_GetObjectItem(m, "sha256")->valuestring];
    cJSON_Delete(dump);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(listed, expected);
}

TEST_F(SeedDumpTest, BadInputFailsAndAHandEditedStoreIsReported) {
    Write("bad.json", R"({"folders": [{"name": "Inbox", "messages": [{"eml": "missing.eml"}]}]})");
    // A message file that does not exist makes the seeder exit with 1.
    EXPECT_EQ(RunProgram({Program("oeseed"), dir_ + "bad.json", dir_ + "store"}), 1);
    Write("wide.json", R"({"folders": [{"name": "Inbox", "messages": [{"text": "\u20ac"}]}]})");
    // Inline text holding a character above U+00FF also makes the seeder exit with 1.
    EXPECT_EQ(RunProgram({Program("oeseed"), dir_ + "wide.json", dir_ + "store"}), 1);
    Write("ok.json", R"({"folders": [{"name": "Inbox", "messages": [{"text": "Subject: x\n\n"}]}, {"name": "Sent"}]})");
    // Knobs from the environment reach the tools; a commit that answers
    // success without storing is a failure to the seeder.
    for (const char* knob : {"createfolder=1", "getfolder=1", "createmsg=1", "commit=1", "commitfalse=1"}) {
        // Each knob is set on its own, and each one alone must make seeding fail.
        setenv("VELMORA_OEAPI_FAULTS", knob, 1);
        EXPECT_EQ(RunProgram({Program("oeseed"), dir_ + "ok.json", dir_ + "store"}), 1) << knob;
    }
    unsetenv("VELMORA_OEAPI_FAULTS");
    // With no knob set, the same input seeds the store that the rest of the test reads.
    ASSERT_EQ(RunProgram({Program("oeseed"), dir_ + "ok.json", dir_ + "store"}), 0);
    for (const char* knob : {"walk=1", "chunk=1"}) {
        setenv("VELMORA_OEAPI_FAULTS", knob, 1);
        EXPECT_EQ(RunProgram({Program("oedump"), dir_ + "store", dir_ + "faulty.json"}), 1) << knob;
    }
    unsetenv("VELMORA_OEAPI_FAULTS");
    // The write succeeds only because seeding created store/1.
    Write("store/1/stray.txt", "x");
    cJSON* dump = DumpJson();
    ASSERT_NE(dump, nullptr);
    const cJSON* problems = cJSON_GetObjectItem(dump, "problems");
    // The stray file is the single problem reported. The next check shows that folder 1 is still
    // dumped with its one message.
    ASSERT_EQ(cJSON_GetArraySize(problems), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(problems, 0)->valuestring, "1/stray.txt: foreign entry");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(dump, "folders"), 0), "count")->valueint, 1);
    cJSON_Delete(dump);
    // A store path that does not exist, given with no output path, exits with 1.
    EXPECT_EQ(RunProgram({Program("oedump"), dir_ + "absent"}), 1);
}

}  // namespace
}  // namespace oeapi::testing
