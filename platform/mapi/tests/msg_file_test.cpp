// .msg files: the public corpus opens without a fault and gives what
// msgreader, an independent reader, decoded from each file; messages written
// back to .msg files of both sector sizes read the same; bad files are
// refused.
#include <cjson/cJSON.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "msg_fixture.h"

#include "mapi/mapi_text.h"

namespace mapi::testing {
namespace {

namespace fs = std::filesystem;

constexpr ULONG kSenderSmtp = 0x5D01001F;     // PR_SENDER_SMTP_ADDRESS
constexpr ULONG kAttachContentId = 0x3712001F;  // PR_ATTACH_CONTENT_ID
constexpr ULONG kEmailAddress = 0x3003001F;
constexpr ULONG kSmtpAddress = 0x39FE001F;
constexpr ULONG kAttachFilename = 0x3704001F;
constexpr ULONG kAttachLongFilename = 0x3707001F;
constexpr ULONG kDisplayName = 0x3001001F;

struct Json {
    cJSON* root = nullptr;
    explicit Json(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        root = cJSON_Parse(text.str().c_str());
    }
    ~Json() { cJSON_Delete(root); }
};

std::string Str(const cJSON* obj, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsString(v) ? v->valuestring : "<none>";
}

// What msgreader calls an attachment's file name and a recipient's address:
// the first of the values it looks at that is there.
std::string FirstOf(IMAPIProp* obj, std::initializer_list<ULONG> tags) {
    for (ULONG tag : tags) {
        std::string v = TextProp(obj, tag);
        if (v != "<none>") return v;
    }
    return "<none>";
}

std::string RecipType(LONG type) { return type == 1 ? "to" : type == 2 ? "cc" : type == 3 ? "bcc" : "?"; }

std::uint64_t DataSize(IAttach* attach) {
    SPropValue* v = nullptr;
    if (HrGetOneProp(attach, PR_ATTACH_DATA_BIN, &v) != S_OK) return 0;
    std::uint64_t n = v->Value.bin.cb;
    MAPIFreeBuffer(v);
    return n;
}

// Compares a message with msgreader's decoding of it, embedded messages too.
void Compare(IMessage* msg, const cJSON* json, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(TextProp(msg, PR_SUBJECT_W), Str(json, "subject"));
    if (Str(json, "senderName") != "<none>") {
        EXPECT_EQ(TextProp(msg, PR_SENDER_NAME_W), Str(json, "senderName"));
    }
    if (Str(json, "body") != "<none>") {
        EXPECT_EQ(TextProp(msg, PR_BODY_W), Str(json, "body"));
    }

    Ref<IMAPITable> table;
    ASSERT_EQ(msg->GetRecipientTable(0, table.put()), S_OK);
    const cJSON* recips = cJSON_GetObjectItemCaseSensitive(json, "recipients");
    AllRows rows(table.get(), {PR_RECIPIENT_TYPE, PR_RECIPIENT_TYPE});
    ASSERT_EQ(rows.size(), static_cast<ULONG>(cJSON_GetArraySize(recips)));
    for (ULONG k = 0; k < rows.size(); ++k) {
        const cJSON* r = cJSON_GetArrayItem(recips, static_cast<int>(k));
        EXPECT_EQ(RecipType(rows.at(k, 1).Value.l), Str(r, "recipType"));
    }
    // Names and addresses through the rows' own values.
    Ref<IMAPITable> all;
    ASSERT_EQ(msg->GetRecipientTable(0, all.put()), S_OK);
    AllRows named(all.get(), {kDisplayName, kSmtpAddress, kEmailAddress});
    for (ULONG k = 0; k < named.size(); ++k) {
        const cJSON* r = cJSON_GetArrayItem(recips, static_cast<int>(k));
        auto text = [&](ULONG col) {
            const SPropValue& v = named.at(k, col);
            return PROP_TYPE(v.ulPropTag) == PT_UNICODE ? Utf16ToUtf8(v.Value.lpszW) : std::string("<none>");
        };
        EXPECT_EQ(text(0), Str(r, "name"));
        std::string email = Str(r, "email");
        EXPECT_TRUE(email == text(1) || email == text(2)) << email;
    }

    const cJSON* atts = cJSON_GetObjectItemCaseSensitive(json, "attachments");
    Ref<IMAPITable> attTable;
    ASSERT_EQ(msg->GetAttachmentTable(0, attTable.put()), S_OK);
    AllRows attRows(attTable.get(), {PR_ATTACH_NUM});
    ASSERT_EQ(attRows.size(), static_cast<ULONG>(cJSON_GetArraySize(atts)));
    for (ULONG k = 0; k < attRows.size(); ++k) {
        const cJSON* a = cJSON_GetArrayItem(atts, static_cast<int>(k));
        Ref<IAttach> attach;
        ASSERT_EQ(msg->OpenAttach(attRows.at(k, 0).Value.l, nullptr, 0, attach.put()), S_OK);
        const cJSON* inner = cJSON_GetObjectItemCaseSensitive(a, "innerMsgContentFields");
        if (inner) {
            Ref<IMessage> embedded;
            ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, embedded.putUnknown()), S_OK);
            Compare(embedded.get(), inner, where + " / " + Str(a, "name"));
            continue;
        }
        EXPECT_EQ(FirstOf(attach.get(), {kAttachLongFilename, kAttachFilename}), Str(a, "fileName"));
        const cJSON* length = cJSON_GetObjectItemCaseSensitive(a, "contentLength");
        if (cJSON_IsNumber(length)) {
            EXPECT_EQ(DataSize(attach.get()), static_cast<std::uint64_t>(length->valuedouble));
        }
        if (Str(a, "pidContentId") != "<none>") {
            EXPECT_EQ(TextProp(attach.get(), kAttachContentId), Str(a, "pidContentId"));
        }
    }
}

std::vector<fs::path> JsonFiles() {
    std::vector<fs::path> out;
    for (const auto& msg : MsgFiles()) {
        fs::path json = fs::path(msg).replace_extension(".json");
        if (fs::exists(json)) out.push_back(json);
    }
    return out;
}

TEST(MsgFileTest, CorpusMatchesMsgreader) {
    if (MsgCorpus().empty()) GTEST_SKIP() << "../shared/testdata/msg is absent";
    auto files = JsonFiles();
    EXPECT_EQ(files.size(), 15u);
    for (const auto& json : files) {
        MsgFile file;
        ASSERT_EQ(file.Open(fs::path(json).replace_extension(".msg").string()), S_OK) << json;
        Json expected(json);
        ASSERT_NE(expected.root, nullptr) << json;
        Compare(file.message(), expected.root, json.filename().string());
    }
}

std::string HttpDate(std::uint64_t ticks) {
    std::time_t t = static_cast<std::time_t>(ticks / 10000000 - 11644473600ULL);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

TEST(MsgFileTest, AppointmentTimesResolveByName) {
    if (MsgCorpus().empty()) GTEST_SKIP() << "../shared/testdata/msg is absent";
    GUID appointment = {0x00062002, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    int seen = 0;
    for (const auto& json : JsonFiles()) {
        Json expected(json);
        std::string start = Str(expected.root, "apptStartWhole");
        if (start == "<none>") continue;
        ++seen;
        MsgFile file;
        ASSERT_EQ(file.Open(fs::path(json).replace_extension(".msg").string()), S_OK);
        MAPINAMEID name{&appointment, MNID_ID, {}};
        name.Kind.lID = 0x820D;  // the appointment's start
        MAPINAMEID* names[] = {&name};
        SPropTagArray* tags = nullptr;
        ASSERT_EQ(file.message()->GetIDsFromNames(1, names, 0, &tags), S_OK);
        BufferGuard g{tags};
        SPropValue* v = nullptr;
        ASSERT_EQ(HrGetOneProp(file.message(), PROP_TAG(PT_SYSTIME, PROP_ID(tags->aulPropTag[0])), &v), S_OK) << json;
        EXPECT_EQ(HttpDate(Ticks(v->Value.ft)), start) << json;
        MAPIFreeBuffer(v);
    }
    EXPECT_GE(seen, 4);
}

class MsgCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/msg_copyXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(MsgCopyTest, CopiesReadBackTheSame) {
    if (MsgCorpus().empty()) GTEST_SKIP() << "../shared/testdata/msg is absent";
    for (const auto& json : JsonFiles()) {
        Json expected(json);
        for (ULONG sector : {512u, 4096u}) {
            std::string copy = dir_ + "/" + std::to_string(sector) + ".msg";
            {
                MsgFile source;
                ASSERT_EQ(source.Open(fs::path(json).replace_extension(".msg").string()), S_OK);
                ASSERT_EQ(CopyToMsgFile(source.message(), copy, sector, MAPI_UNICODE), S_OK) << json;
            }
            MsgFile back;
            ASSERT_EQ(back.Open(copy), S_OK) << json;
            Compare(back.message(), expected.root, json.filename().string() + " copied");
        }
    }
}

TEST_F(MsgCopyTest, EightBitFileKeepsWesternText) {
    std::string path = dir_ + "/ansi.msg";
    {
        MsgFile file;
        ASSERT_EQ(file.Create(path, 512, 0), S_OK);
        SPropValue subject = Text(PR_SUBJECT_A, "caf\xE9");
        ASSERT_EQ(file.message()->SetProps(1, &subject, nullptr), S_OK);
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    MsgFile back;
    ASSERT_EQ(back.Open(path), S_OK);
    EXPECT_EQ(TextProp(back.message(), PR_SUBJECT_W), "caf\u00E9");
    SPropTagArray* tags = nullptr;
    ASSERT_EQ(back.message()->GetPropList(0, &tags), S_OK);
    BufferGuard g{tags};
    bool eightBit = false;
    for (ULONG k = 0; k < tags->cValues; ++k) eightBit |= tags->aulPropTag[k] == PR_SUBJECT_A;
    EXPECT_TRUE(eightBit) << "written without MAPI_UNICODE, texts are 8-bit values";
}

TEST_F(MsgCopyTest, RefusesWhatIsNotAMessage) {
    // A read-only storage gives a read-only message.
    auto files = MsgFiles();
    if (!files.empty()) {
        MsgFile file;
        ASSERT_EQ(file.Open(files.front().string()), S_OK);
        EXPECT_EQ(file.message()->SaveChanges(0), MAPI_E_NO_ACCESS);
    }
    // A compound file that holds no message.
    std::string other = dir_ + "/other.cfb";
    {
        ole::IStorage* stg = nullptr;
        ASSERT_EQ(ole::StgCreateDocfile(other.c_str(), ole::STGM_READWRITE | ole::STGM_CREATE, &stg), ole::S_OK);
        ole::IStream* s = nullptr;
        ASSERT_EQ(stg->CreateStream("WordDocument", ole::STGM_READWRITE, &s), ole::S_OK);
        s->Release();
        ASSERT_EQ(stg->Commit(ole::STGC_DEFAULT), ole::S_OK);
        stg->Release();
    }
    MsgFile notMsg;
    EXPECT_EQ(notMsg.Open(other), MAPI_E_CORRUPT_DATA);
}

// Walks every object of a message so that each value and embedded message is read.
void Walk(IMessage* msg) {
    ULONG count = 0;
    SPropValue* values = nullptr;
    ASSERT_TRUE(Succeeded(msg->GetProps(nullptr, MAPI_UNICODE, &count, &values)));
    MAPIFreeBuffer(values);
    Ref<IMAPITable> table;
    ASSERT_EQ(msg->GetAttachmentTable(0, table.put()), S_OK);
    AllRows rows(table.get(), {PR_ATTACH_NUM, PR_ATTACH_METHOD});
    for (ULONG k = 0; k < rows.size(); ++k) {
        Ref<IAttach> attach;
        ASSERT_EQ(msg->OpenAttach(rows.at(k, 0).Value.l, nullptr, 0, attach.put()), S_OK);
        Ref<IMessage> inner;
        if (attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, inner.putUnknown()) == S_OK) Walk(inner.get());
    }
}

TEST(MsgFileTest, EveryCorpusFileOpens) {
    auto files = MsgFiles();
    if (files.empty()) GTEST_SKIP() << "../shared/testdata/msg is absent";
    EXPECT_EQ(files.size(), 20u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        MsgFile file;
        ASSERT_EQ(file.Open(path.string()), S_OK);
        Walk(file.message());
    }
}

}  // namespace
}  // namespace mapi::testing
