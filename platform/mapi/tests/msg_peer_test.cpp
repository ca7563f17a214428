// Independent readers of the .msg files we write: msgreader decodes each
// copy of the corpus into the values it decoded from the original, and
// olefile finds the version, sector size and mail message class asked for,
// and every named property in the lookup stream its name hashes to.
#include <cjson/cJSON.h>
#include <unistd.h>

#include "msg_fixture.h"
#include "peer_tools.h"

namespace mapi::testing {
namespace {

using velmora::testing::NpmPeers;
using velmora::testing::ReadText;
using velmora::testing::RunProgram;

namespace fs = std::filesystem;

// The fields both decodings must agree on, as one text per message.
std::string Fields(const cJSON* msg) {
    // Builds one key=value line per field and recurses into embedded messages, so two decodings
    // can be compared as plain text.
    std::string out;
    auto add = [&](const cJSON* obj, const char* key) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
        // A missing key prints as "-", so an absent field differs from any present value. Values
        // are printed as unformatted JSON, so strings keep their quotes.
        char* text = v ? cJSON_PrintUnformatted(v) : nullptr;
        out += std::string(key) + "=" + (text ? text : "-") + "\n";
        cJSON_free(text);
    };
    for (const char* key : {"subject", "senderName", "body", "messageClass"}) add(msg, key);
    const cJSON* r = nullptr;
    // Recipients and attachments are taken in array order, so both decodings must list them in the
    // same order. A missing array adds no lines.
    cJSON_ArrayForEach(r, cJSON_GetObjectItemCaseSensitive(msg, "recipients"))
        for (const char* key : {"name", "email", "recipType"}) add(r, key);
    const cJSON* a = nullptr;
    cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(msg, "attachments")) {
        for (const char* key : {"fileName", "contentLength", "pidContentId"}) add(a, key);
        // An embedded message's fields are wrapped in inner{ } so they cannot be mistaken for the
        // outer message's fields.
        if (const cJSON* inner = cJSON_GetObjectItemCaseSensitive(a, "innerMsgContentFields"))
            out += "inner{\n" + Fields(inner) + "}\n";
    }
    return out;
}

std::string FieldsOf(const std::string& jsonText) {
    cJSON* root = cJSON_Parse(jsonText.c_str());
    // Text that does not parse yields a fixed marker, which fails the comparison unless both sides
    // are unparsable.
    std::string out = root ? Fields(root) : "<not json>";
    cJSON_Delete(root);
    return out;
}

class MsgPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test here reads the corpus, so its absence counts as a failure rather than a skip.
        if (MsgCorpus().empty()) FAIL() << "tests/data/msg is absent";
        char dir[] = "/tmp/msg_peerXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(MsgPeerTest, MsgreaderReadsOurCopies) {
    std::string script = VELMORA_SOURCE_DIR "/platform/mapi/tests/msgreader_json.js";
    for (const auto& msg : MsgFiles()) {
        // Each corpus file is compared with a sibling .json that holds the fields decoded from the
        // original. Files without one are skipped.
        fs::path json = fs::path(msg).replace_extension(".json");
        if (!fs::exists(json)) continue;
        // Each file is copied once at each sector size, and each copy must decode to the same
        // fields.
        for (ULONG sector : {512u, 4096u}) {
            SCOPED_TRACE(msg.filename().string() + " " + std::to_string(sector));
            std::string copy = dir_ + "/copy.msg", out = dir_ + "/copy.json";
            {
                // MsgFile releases the source when this block ends, before the external reader
                // runs on the copy.
                MsgFile source;
                ASSERT_EQ(source.Open(msg.string()), S_OK);
                ASSERT_EQ(CopyToMsgFile(source.message(), copy, sector, MAPI_UNICODE), S_OK);
            }
            int rc = RunProgram({"/usr/bin/node", script, NpmPeers(), copy, out});
            // Exit code 2, or -1 from RunProgram, is reported as msgreader not being installed;
            // any other non-zero code is a plain failure.
            if (rc == 2 || rc == -1) FAIL() << "msgreader is not installed (scripts/install-npm-peers.sh)";
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(FieldsOf(ReadText(out)), FieldsOf(ReadText(json.string())));
        }
    }
}

TEST_F(MsgPeerTest, OlefileSeesMailMessages) {
    auto files = MsgFiles();
    // Only the first corpus file is used, so MsgFiles must not be empty here.
    for (ULONG sector : {512u, 4096u}) {
        std::string copy = dir_ + "/c" + std::to_string(sector) + ".msg", out = copy + ".txt";
        {
            MsgFile source;
            ASSERT_EQ(source.Open(files.front().string()), S_OK);
            ASSERT_EQ(CopyToMsgFile(source.message(), copy, sector, MAPI_UNICODE), S_OK);
        }
        int rc = RunProgram({"/usr/bin/python3", VELMORA_SOURCE_DIR "/platform/ole/tests/olefile_list.py", copy, out});
        if (rc == 2) FAIL() << "python3-olefile is not installed";
        ASSERT_EQ(rc, 0);
        std::string listing = ReadText(out);
        // rfind(prefix, 0) == 0 checks that the listing starts with the prefix. Version 4 is
        // expected for 4096-byte sectors and version 3 for 512-byte sectors.
        EXPECT_EQ(listing.rfind("version " + std::string(sector == 4096 ? "4" : "3") + "\nsector " +
                                    std::to_string(sector) + "\nclass 00020D0B-0000-0000-C000-000000000046\n",
                                0),
                  0u)
            << listing;
        EXPECT_NE(listing.find("stream __properties_version1.0 "), std::string::npos) << listing;
        // The named-property storage must contain this lookup stream in the copy.
        EXPECT_NE(listing.find("stream __nameid_version1.0/__substg1.0_00030102 "), std::string::npos);
    }
}

TEST_F(MsgPeerTest, NamedPropertyLookupStreamsAgreeWithOlefile) {
    std::string checker = VELMORA_SOURCE_DIR "/platform/mapi/tests/msg_name_buckets.py";
    for (const auto& msg : MsgFiles()) {
        SCOPED_TRACE(msg.filename().string());
        std::string copy = dir_ + "/copy.msg", out = dir_ + "/buckets.txt";
        // The checker first agrees with the files as they were written elsewhere.
        int rc = RunProgram({"/usr/bin/python3", checker, msg.string(), out});
        if (rc == 2) FAIL() << "python3-olefile is not installed";
        ASSERT_EQ(rc, 0);
        // The checker's verdict is taken from its output beginning with "entries ", first on the
        // original and then on the copy.
        EXPECT_EQ(ReadText(out).rfind("entries ", 0), 0u) << ReadText(out);
        {
            MsgFile source;
            ASSERT_EQ(source.Open(msg.string()), S_OK);
            ASSERT_EQ(CopyToMsgFile(source.message(), copy, 512, MAPI_UNICODE), S_OK);
        }
        // The missing-tool case was already handled on the original, so here only exit code 0 is
        // accepted.
        ASSERT_EQ(RunProgram({"/usr/bin/python3", checker, copy, out}), 0);
        EXPECT_EQ(ReadText(out).rfind("entries ", 0), 0u) << ReadText(out);
    }
}

TEST_F(MsgPeerTest, OlefileSeesFixedWidthMultiValuesAsOneStream) {
    std::string path = dir_ + "/mv.msg", out = path + ".txt";
    // The array sizes fix the expected stream lengths: 3 shorts × 2 bytes = 6, 2 FILETIMEs × 8 =
    // 16, 1 GUID × 16 = 16.
    std::int16_t shorts[] = {1, 2, 3};
    FILETIME times[] = {{1, 2}, {3, 4}};
    GUID guids[] = {{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}};
    SPropValue values[3] = {};
    values[0].ulPropTag = PROP_TAG(PT_MV_SHORT, 0x6700), values[0].Value.MVi = {3, shorts};
    values[1].ulPropTag = PROP_TAG(PT_MV_SYSTIME, 0x6701), values[1].Value.MVft = {2, times};
    values[2].ulPropTag = PROP_TAG(PT_MV_CLSID, 0x6702), values[2].Value.MVguid = {1, guids};
    {
        MsgFile file;
        ASSERT_EQ(file.Create(path, 512, MAPI_UNICODE), S_OK);
        ASSERT_EQ(file.message()->SetProps(3, values, nullptr), S_OK);
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    int rc = RunProgram({"/usr/bin/python3", VELMORA_SOURCE_DIR "/platform/ole/tests/olefile_list.py", path, out});
    if (rc == 2) FAIL() << "python3-olefile is not installed";
    ASSERT_EQ(rc, 0);
    std::string listing = ReadText(out);
    // Each fixed-width multi-value property must appear as a single stream whose size is the count
    // times the element width, as worked out above.
    for (const char* stream : {"stream __substg1.0_67001002 6\n", "stream __substg1.0_67011040 16\n",
                               "stream __substg1.0_67021048 16\n"})
        EXPECT_NE(listing.find(stream), std::string::npos) << stream << listing;
}

TEST_F(MsgPeerTest, OlefileSeesOleObjectStorages) {
    std::string path = dir_ + "/ole.msg", out = path + ".txt";
    {
        MsgFile file;
        ASSERT_EQ(file.Create(path, 512, MAPI_UNICODE), S_OK);
        AddOleAttachment(file.message(), OleObjectBytes());
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    int rc = RunProgram({"/usr/bin/python3", VELMORA_SOURCE_DIR "/platform/ole/tests/olefile_list.py", path, out});
    if (rc == 2) FAIL() << "python3-olefile is not installed";
    ASSERT_EQ(rc, 0);
    std::string listing = ReadText(out);
    // The CONTENTS stream is expected inside the attachment's data-object storage, sized to
    // kOleContents without its terminating null.
    EXPECT_NE(listing.find("stream __attach_version1.0_#00000000/__substg1.0_3701000D/CONTENTS " +
                           std::to_string(sizeof kOleContents - 1) + "\n"),
              std::string::npos)
        << listing;
}

}  // namespace
}  // namespace mapi::testing
