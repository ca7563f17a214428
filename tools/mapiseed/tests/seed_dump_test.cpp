// mapiseed and mapidump as separate processes: a seeded store reads back in
// this process as described, a dump seeds an equal store, and bad input
// leaves no store behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <cjson/cJSON.h>

#include "mapi/mapi.h"
#include "run_program.h"

namespace mapitools::testing {
namespace {

using namespace mapi;

constexpr char kDescription[] = R"({
  "display_name": "Mailbox - Ann Example",
  "folders": [
    {"name": "Inbox", "class": "IPF.Note", "receive": true,
     "props": {"0x36D10102": {"folder": "Contacts"}},
     "messages": [
       {"props": {"0x0037001F": "Grüße", "0x0E060040": "2024-01-31T12:00:00.5Z", "0x001A001E": "IPM.Note",
                  "0x30070040": "2024-01-31T11:00:00Z", "0x3004001E": "via VL",
                  "{00020329-0000-0000-C000-000000000046}/name:Keywords/0x101F": ["red", "blue"],
                  "{00062008-0000-0000-C000-000000000046}/id:0x8530/0x001F": "Follow up"},
        "recipients": [{"0x3001001F": "Bob", "0x0C150003": 1, "0x3003001E": "bob@example.org"}],
        "attachments": [{"props": {"0x37050003": 1, "0x3704001E": "a.txt", "0x37010102": "68656C6C6F"}},
                        {"props": {"0x37050003": 5},
                         "embedded": {"props": {"0x0037001E": "inner", "0x30070040": "2024-01-01T00:00:00Z"}}}]}
     ],
     "folders": [{"name": "Sub"}]},
    {"name": "Contacts", "class": "IPF.Contact"}
  ]
})";

class SeedDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "mapitools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        Write("in.json", kDescription);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + name) << text; }
    std::string Read(const std::string& name) {
        std::stringstream s;
        s << std::ifstream(dir_ + name).rdbuf();
        return s.str();
    }
    int Seed(const std::string& in, const std::string& store) {
        return RunProgram({Program("mapiseed"), dir_ + in, dir_ + store});
    }
    int Dump(const std::string& store, const std::string& out) {
        return RunProgram({Program("mapidump"), dir_ + store, dir_ + out});
    }

    std::string dir_;
};

TEST_F(SeedDumpTest, ASeededStoreReadsBackInAnotherProcess) {
    ASSERT_EQ(Seed("in.json", "store.db"), 0);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    {
        IMAPISession* session = nullptr;
        ASSERT_EQ(MAPILogonEx(0, (dir_ + "store.db").c_str(), nullptr, 0, &session), S_OK);
        IMAPITable* stores = nullptr;
        ASSERT_EQ(session->GetMsgStoresTable(0, &stores), S_OK);
        SRowSet* rows = nullptr;
        ASSERT_EQ(HrQueryAllRows(stores, nullptr, nullptr, nullptr, 0, &rows), S_OK);
        EXPECT_EQ(std::u16string(rows->aRow[0].lpProps[1].Value.lpszW), u"Mailbox - Ann Example");
        IMsgStore* store = nullptr;
        const SBinary& eid = rows->aRow[0].lpProps[0].Value.bin;
        ASSERT_EQ(session->OpenMsgStore(0, eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, &store), S_OK);
        FreeProws(rows);

        // The inbox is the receive folder and names the contacts folder.
        ULONG cb = 0;
        BYTE* inboxId = nullptr;
        ASSERT_EQ(store->GetReceiveFolder(nullptr, 0, &cb, &inboxId, nullptr), S_OK);
        IMAPIFolder* inbox = nullptr;
        ASSERT_EQ(store->OpenEntry(cb, inboxId, nullptr, 0, nullptr, reinterpret_cast<IUnknown**>(&inbox)), S_OK);
        MAPIFreeBuffer(inboxId);
        SPropValue* contactsId = nullptr;
        ASSERT_EQ(HrGetOneProp(inbox, PR_IPM_CONTACT_ENTRYID, &contactsId), S_OK);
        IMAPIFolder* contacts = nullptr;
        ASSERT_EQ(store->OpenEntry(contactsId->Value.bin.cb, contactsId->Value.bin.lpb, nullptr, 0, nullptr,
                                   reinterpret_cast<IUnknown**>(&contacts)),
                  S_OK);
        MAPIFreeBuffer(contactsId);
        SPropValue* cls = nullptr;
        ASSERT_EQ(HrGetOneProp(contacts, PR_CONTAINER_CLASS_A, &cls), S_OK);
        EXPECT_STREQ(cls->Value.lpszA, "IPF.Contact");
        MAPIFreeBuffer(cls);

        IMAPITable* table = nullptr;
        ASSERT_EQ(inbox->GetContentsTable(0, &table), S_OK);
        ULONG cols[] = {PR_SUBJECT_W, PR_HASATTACH, PR_DISPLAY_TO_A};
        SPropTagArray columns{3, cols};
        ASSERT_EQ(HrQueryAllRows(table, &columns, nullptr, nullptr, 0, &rows), S_OK);
        ASSERT_EQ(rows->cRows, 1u);
        EXPECT_EQ(std::u16string(rows->aRow[0].lpProps[0].Value.lpszW), u"Grüße");
        EXPECT_EQ(rows->aRow[0].lpProps[1].Value.b, 1);
        EXPECT_STREQ(rows->aRow[0].lpProps[2].Value.lpszA, "Bob");
        FreeProws(rows);

        GUID common = {0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        MAPINAMEID name{&common, MNID_ID, {}};
        name.Kind.lID = 0x8530;
        MAPINAMEID* names[] = {&name};
        SPropTagArray* ids = nullptr;
        ASSERT_EQ(inbox->GetIDsFromNames(1, names, 0, &ids), S_OK);
        EXPECT_GE(PROP_ID(ids->aulPropTag[0]), FIRST_NAMED_PROP_ID);
        MAPIFreeBuffer(ids);

        UlRelease(table);
        UlRelease(contacts);
        UlRelease(inbox);
        UlRelease(store);
        UlRelease(stores);
        UlRelease(session);
    }
    MAPIUninitialize();
}

TEST_F(SeedDumpTest, ADumpSeedsAnEqualStore) {
    ASSERT_EQ(Seed("in.json", "first.db"), 0);
    ASSERT_EQ(Dump("first.db", "first.json"), 0);
    ASSERT_EQ(Seed("first.json", "second.db"), 0);
    ASSERT_EQ(Dump("second.db", "second.json"), 0);
    std::string first = Read("first.json");
    EXPECT_EQ(first, Read("second.json"));
    for (const char* expected : {"\"0x37010102\":\t\"68656C6C6F\"", "\"folder\":\t\"Contacts\"", "\"receive\":\ttrue",
                                 "/name:Keywords/0x101F\":\t[\"red\", \"blue\"]", "\"embedded\":",
                                 "2024-01-31T12:00:00.5000000Z"})
        EXPECT_NE(first.find(expected), std::string::npos) << expected;
}

// Each real personal folders file, read through the stand-in's PST
// provider, dumps as a description that seeds a store of our own with the
// same dump: the top folder under the file's own name, with the messages it
// keeps and their attachments.
TEST_F(SeedDumpTest, APstFileDumpSeedsAnEqualStore) {
    struct Case {
        const char* file;
        const char* topName;
        int topMessages;
        std::vector<std::string> texts;  // in the dump
    };
    const Case cases[] = {
        {"dist-list.pst", "Top of Personal Folders", 0, {"This is the one at 10"}},
        {"attachAndInline.pst", "Outlook データ ファイルのトップ", 1,
         {"Attach and inline", "\"0x3707001F\":\t\"attach.png\"", "\"0x3712001F\":\t\"image001.png@01D78380.EF6DC500\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = std::string(VELMORA_SOURCE_DIR "/tests/data/pst/") + c.file;
        if (!std::filesystem::exists(source)) FAIL() << "no " << source;
        // File names that are not ASCII, of the PST file and of the store.
        const std::string pst = dir_ + "田中 " + c.file;
        std::filesystem::copy_file(source, pst, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(dir_ + "コピー.db");
        ASSERT_EQ(RunProgram({Program("mapidump"), pst, dir_ + "pst.json"}), 0);
        ASSERT_EQ(Seed("pst.json", "コピー.db"), 0);
        ASSERT_EQ(Dump("コピー.db", "copy.json"), 0);
        // Equal as data: the copy's named ids follow the order it met the
        // names in, so values may be listed in another order.
        std::string first = Read("pst.json");
        cJSON* pstDump = cJSON_Parse(first.c_str());
        cJSON* copyDump = cJSON_Parse(Read("copy.json").c_str());
        EXPECT_TRUE(pstDump && cJSON_Compare(pstDump, copyDump, true));
        const cJSON* top = cJSON_GetObjectItemCaseSensitive(pstDump, "top_name");
        EXPECT_STREQ(cJSON_IsString(top) ? top->valuestring : "", c.topName);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(pstDump, "messages")), c.topMessages);
        cJSON_Delete(pstDump);
        cJSON_Delete(copyDump);
        for (const std::string& text : c.texts) EXPECT_NE(first.find(text), std::string::npos) << text;
    }
}

// Store files named by relative paths, as from a shell.
TEST_F(SeedDumpTest, RelativePathsNameTheStoreFile) {
    const std::string here = std::filesystem::current_path().string() + "/";
    const auto relative = [&](const std::string& name) {
        return std::filesystem::relative(dir_ + name, here).string();
    };
    ASSERT_EQ(RunProgram({Program("mapiseed"), relative("in.json"), relative("rel.db")}), 0);
    ASSERT_EQ(RunProgram({Program("mapidump"), relative("rel.db"), relative("rel.json")}), 0);
    EXPECT_NE(Read("rel.json").find("Mailbox - Ann Example"), std::string::npos);
}

TEST_F(SeedDumpTest, BadInputLeavesNoStoreAndAnExistingStoreAlone) {
    struct Case {
        const char* name;
        const char* json;
    } cases[] = {
        {"not json", "{\"folders\": ["},
        {"bad key", R"({"folders": [{"name": "A", "props": {"PR_SUBJECT": "x"}}]})"},
        {"wrong value type", R"({"folders": [{"name": "A", "messages": [{"props": {"0x00170003": "high"}}]}]})"},
        {"unknown folder", R"({"folders": [{"name": "A", "props": {"0x36D10102": {"folder": "B"}}}]})"},
    };
    for (const Case& c : cases) {
        Write("bad.json", c.json);
        EXPECT_EQ(Seed("bad.json", "bad.db"), 1) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "bad.db")) << c.name;
    }
    ASSERT_EQ(Seed("in.json", "store.db"), 0);
    auto size = std::filesystem::file_size(dir_ + "store.db");
    EXPECT_EQ(Seed("in.json", "store.db"), 1);
    EXPECT_EQ(std::filesystem::file_size(dir_ + "store.db"), size);
    EXPECT_EQ(Dump("missing.db", "out.json"), 1);
}

TEST_F(SeedDumpTest, KnobsComeFromTheEnvironment) {
    ASSERT_EQ(setenv("VELMORA_MAPI_FAULTS", "storecap=4096", 1), 0);
    int rc = Seed("in.json", "full.db");
    EXPECT_EQ(rc, 1);  // even a new store file passes so small a cap
    EXPECT_FALSE(std::filesystem::exists(dir_ + "full.db"));

    // A fixed clock stamps the messages that bring no creation time.
    Write("plain.json", R"({"folders": [{"name": "A", "messages": [{"props": {"0x0037001E": "x"}}]}]})");
    ASSERT_EQ(setenv("VELMORA_MAPI_FAULTS", "clock=133000000000000000", 1), 0);
    rc = Seed("plain.json", "clocked.db");
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(Dump("clocked.db", "clocked.json"), 0);
    EXPECT_NE(Read("clocked.json").find("\"0x30070040\":\t\"2022-06-18T04:26:40Z"), std::string::npos) << Read("clocked.json");
}

}  // namespace
}  // namespace mapitools::testing
