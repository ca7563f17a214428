// .msg files: the public corpus opens without a fault and gives what
// msgreader, an independent reader, decoded from each file; messages written
// back to .msg files of both sector sizes read the same; bad files are
// refused.
#include <cjson/cJSON.h>

#include <cstdint>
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

// Loads a whole JSON file. root stays null when the text does not parse, which callers check with
// ASSERT_NE.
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

// Maps recipient types 1, 2 and 3 to msgreader's "to", "cc" and "bcc"; any other value gives "?".
std::string RecipType(LONG type) { return type == 1 ? "to" : type == 2 ? "cc" : type == 3 ? "bcc" : "?"; }

// Reports 0 when the attachment has no binary data, so it matches a contentLength of 0.
std::uint64_t DataSize(IAttach* attach) {
    SPropValue* v = nullptr;
    if (HrGetOneProp(attach, PR_ATTACH_DATA_BIN, &v) != S_OK) return 0;
    std::uint64_t n = v->Value.bin.cb;
    MAPIFreeBuffer(v);
    return n;
}

// Compares a message with msgreader's decoding of it, embedded messages too.
void Compare(IMessage* msg, const cJSON* json, const std::string& where) {
    // Every failure below is labelled with where, which grows by " / name" for each embedded
    // message.
    SCOPED_TRACE(where);
    // The subject is always compared, but sender name and body only when msgreader reported them.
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
    // Recipients are matched by position, so the table's row order must follow msgreader's array
    // order; the type is read from column 1.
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
        // msgreader's email may be either the SMTP address or the plain e-mail address.
        EXPECT_TRUE(email == text(1) || email == text(2)) << email;
    }

    const cJSON* atts = cJSON_GetObjectItemCaseSensitive(json, "attachments");
    Ref<IMAPITable> attTable;
    ASSERT_EQ(msg->GetAttachmentTable(0, attTable.put()), S_OK);
    AllRows attRows(attTable.get(), {PR_ATTACH_NUM});
    // Attachment counts must agree before rows are paired with JSON entries by index.
    ASSERT_EQ(attRows.size(), static_cast<ULONG>(cJSON_GetArraySize(atts)));
    for (ULONG k = 0; k < attRows.size(); ++k) {
        const cJSON* a = cJSON_GetArrayItem(atts, static_cast<int>(k));
        Ref<IAttach> attach;
        ASSERT_EQ(msg->OpenAttach(attRows.at(k, 0).Value.l, nullptr, 0, attach.put()), S_OK);
        const cJSON* inner = cJSON_GetObjectItemCaseSensitive(a, "innerMsgContentFields");
        // An embedded message is compared recursively against its innerMsgContentFields, and no
        // file name or size is checked for it.
        if (inner) {
            Ref<IMessage> embedded;
            ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, embedded.putUnknown()), S_OK);
            Compare(embedded.get(), inner, where + " / " + Str(a, "name"));
            continue;
        }
        // The long file name wins over the short one, as msgreader picks it.
        EXPECT_EQ(FirstOf(attach.get(), {kAttachLongFilename, kAttachFilename}), Str(a, "fileName"));
        const cJSON* length = cJSON_GetObjectItemCaseSensitive(a, "contentLength");
        if (cJSON_IsNumber(length)) {
            // cJSON keeps numbers as doubles, so the length is converted before comparing.
            EXPECT_EQ(DataSize(attach.get()), static_cast<std::uint64_t>(length->valuedouble));
        }
        if (Str(a, "pidContentId") != "<none>") {
            EXPECT_EQ(TextProp(attach.get(), kAttachContentId), Str(a, "pidContentId"));
        }
    }
}

// Lists only .msg files that have a .json file of the same stem; replace_extension works on a
// copy, so msg is untouched.
std::vector<fs::path> JsonFiles() {
    std::vector<fs::path> out;
    for (const auto& msg : MsgFiles()) {
        fs::path json = fs::path(msg).replace_extension(".json");
        if (fs::exists(json)) out.push_back(json);
    }
    return out;
}

TEST(MsgFileTest, CorpusMatchesMsgreader) {
    if (MsgCorpus().empty()) FAIL() << "tests/data/msg is absent";
    auto files = JsonFiles();
    // 15 of the 20 corpus files have a msgreader decoding.
    EXPECT_EQ(files.size(), 15u);
    for (const auto& json : files) {
        MsgFile file;
        ASSERT_EQ(file.Open(fs::path(json).replace_extension(".msg").string()), S_OK) << json;
        Json expected(json);
        ASSERT_NE(expected.root, nullptr) << json;
        Compare(file.message(), expected.root, json.filename().string());
    }
}

// FILETIME ticks are 100-nanosecond units counted from 1601. Dividing by 10,000,000 gives seconds,
// and the subtraction moves them to the Unix epoch. For example, 116444736000000000 ticks gives t
// = 0 and "Thu, 01 Jan 1970 00:00:00 GMT".
std::string HttpDate(std::uint64_t ticks) {
    std::time_t t = static_cast<std::time_t>(ticks / 10000000 - 11644473600ULL);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

TEST(MsgFileTest, AppointmentTimesResolveByName) {
    if (MsgCorpus().empty()) FAIL() << "tests/data/msg is absent";
    GUID appointment = {0x00062002, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    int seen = 0;
    for (const auto& json : JsonFiles()) {
        Json expected(json);
        std::string start = Str(expected.root, "apptStartWhole");
        // Only files whose decoding has an appointment start take part; at least 4 must.
        if (start == "<none>") continue;
        ++seen;
        MsgFile file;
        ASSERT_EQ(file.Open(fs::path(json).replace_extension(".msg").string()), S_OK);
        MAPINAMEID name{&appointment, MNID_ID, {}};
        name.Kind.lID = 0x820D;  // the appointment's start
        MAPINAMEID* names[] = {&name};
        SPropTagArray* tags = nullptr;
        // Without MAPI_CREATE, the name must already be mapped in the file.
        ASSERT_EQ(file.message()->GetIDsFromNames(1, names, 0, &tags), S_OK);
        BufferGuard g{tags};
        SPropValue* v = nullptr;
        // Only the ID of the returned tag is kept; the type is set to PT_SYSTIME to read the
        // value.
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
    if (MsgCorpus().empty()) FAIL() << "tests/data/msg is absent";
    for (const auto& json : JsonFiles()) {
        Json expected(json);
        // Each file is copied to both sector sizes. Both copies use the same path per size, which
        // CopyToMsgFile creates anew.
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
        // Flags 0 rather than MAPI_UNICODE, so text is stored as 8-bit values.
        ASSERT_EQ(file.Create(path, 512, 0), S_OK);
        SPropValue subject = Text(PR_SUBJECT_A, "caf\xE9");
        ASSERT_EQ(file.message()->SetProps(1, &subject, nullptr), S_OK);
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    MsgFile back;
    ASSERT_EQ(back.Open(path), S_OK);
    // The 8-bit byte 0xE9 must read back as U+00E9 when asked for as Unicode.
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
        // The first corpus file in sorted order is opened with Open's default mode.
        ASSERT_EQ(file.Open(files.front().string()), S_OK);
        EXPECT_EQ(file.message()->SaveChanges(0), MAPI_E_NO_ACCESS);
    }
    // A compound file that holds no message.
    std::string other = dir_ + "/other.cfb";
    {
        ole::IStorage* stg = nullptr;
        ASSERT_EQ(ole::StgCreateDocfile(other.c_str(), ole::STGM_READWRITE | ole::STGM_CREATE, &stg), ole::S_OK);
        ole::IStream* s = nullptr;
        // The file holds only a stream named WordDocument, with no message property stream.
        ASSERT_EQ(stg->CreateStream("WordDocument", ole::STGM_READWRITE, &s), ole::S_OK);
        s->Release();
        ASSERT_EQ(stg->Commit(ole::STGC_DEFAULT), ole::S_OK);
        stg->Release();
    }
    MsgFile notMsg;
    EXPECT_EQ(notMsg.Open(other), MAPI_E_CORRUPT_DATA);
}

// Reads one stream of a compound file; "<missing>" when it is not there.
std::string FileStream(const std::string& path, const std::string& storage, const std::string& name) {
    ole::Ref<ole::IStorage> root, sub;
    ole::Ref<ole::IStream> s;
    if (ole::StgOpenStorage(path.c_str(), ole::STGM_READ, &root.p) != ole::S_OK ||
        root->OpenStorage(storage, ole::STGM_READ, &sub.p) != ole::S_OK ||
        sub->OpenStream(name, ole::STGM_READ, &s.p) != ole::S_OK)
        return "<missing>";
    // At most 4096 bytes are read, so longer streams come back cut short; if Read reports nothing,
    // got stays 0 and the result is empty.
    std::string out(4096, '\0');
    ole::ULONG got = 0;
    s->Read(out.data(), static_cast<ole::ULONG>(out.size()), &got);
    out.resize(got);
    return out;
}

// Two little-endian words, the 8-byte entry layout of a name lookup stream.
std::string Le32Pair(std::uint32_t a, std::uint32_t b) {
    std::string out;
    for (std::uint32_t v : {a, b})
        for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    return out;
}

TEST_F(MsgCopyTest, NamedPropertiesGoToTheirLookupStreams) {
    std::string path = dir_ + "/named.msg";
    {
        MsgFile file;
        ASSERT_EQ(file.Create(path, 512, MAPI_UNICODE), S_OK);
        GUID appointment = {0x00062002, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        GUID publicStrings = {0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        // byId is looked up by number under the appointment GUID, and byName by string under the
        // public strings GUID.
        MAPINAMEID byId{&appointment, MNID_ID, {}}, byName{&publicStrings, MNID_STRING, {}};
        byId.Kind.lID = 0x8205;
        std::u16string keywords = u"Keywords";
        byName.Kind.lpwstrName = keywords.data();
        MAPINAMEID* names[] = {&byId, &byName};
        SPropTagArray* tags = nullptr;
        // MAPI_CREATE maps both names to new IDs so values can be set on them.
        ASSERT_EQ(file.message()->GetIDsFromNames(2, names, MAPI_CREATE, &tags), S_OK);
        BufferGuard g{tags};
        SPropValue values[2] = {};
        values[0].ulPropTag = PROP_TAG(PT_LONG, PROP_ID(tags->aulPropTag[0]));
        values[0].Value.l = 2;
        values[1].ulPropTag = PROP_TAG(PT_LONG, PROP_ID(tags->aulPropTag[1]));
        values[1].Value.l = 3;
        ASSERT_EQ(file.message()->SetProps(2, values, nullptr), S_OK);
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    // Worked by hand: 0x8205 XOR (GUID index 3 << 1) = 0x8203, which is 20
    // modulo 31; the CRC of "Keywords" in UTF-16LE is 0x2EDA4D3B, which XOR
    // (GUID index 2 << 1 | 1) is 21 modulo 31.
    const std::string kNames = "__nameid_version1.0";
    // Lookup stream names are 0x1000 plus the bucket, so bucket 20 is 0x1014 and bucket 21 is
    // 0x1015. The second word packs the property index in bits 16 and up, the GUID index from bit
    // 1, and bit 0 for a string name.
    EXPECT_EQ(FileStream(path, kNames, "__substg1.0_10140102"), Le32Pair(0x8205, 0 << 16 | 3 << 1));
    EXPECT_EQ(FileStream(path, kNames, "__substg1.0_10150102"), Le32Pair(0x2EDA4D3B, 1 << 16 | 2 << 1 | 1));
    EXPECT_EQ(FileStream(path, kNames, "__substg1.0_10000102"), "<missing>") << "empty lookup streams are left out";
}

// The elements of a fixed-width multi-valued value as bytes.
std::string FixedElements(const SPropValue& v) {
    // Copies cValues elements of the array's own element size, so values compare byte for byte and
    // -0.25f or INT64_MIN must survive exactly.
    auto bytes = [](const auto& a) { return std::string(reinterpret_cast<const char*>(a.lp), a.cValues * sizeof *a.lp); };
    switch (PROP_TYPE(v.ulPropTag)) {
    case PT_MV_SHORT: return bytes(v.Value.MVi);
    case PT_MV_FLOAT: return bytes(v.Value.MVflt);
    case PT_MV_DOUBLE: return bytes(v.Value.MVdbl);
    case PT_MV_CURRENCY: return bytes(v.Value.MVcur);
    case PT_MV_APPTIME: return bytes(v.Value.MVat);
    case PT_MV_SYSTIME: return bytes(v.Value.MVft);
    case PT_MV_CLSID: return bytes(v.Value.MVguid);
    case PT_MV_I8: return bytes(v.Value.MVli);
    default: return "<not fixed-width>";
    }
}

TEST_F(MsgCopyTest, FixedWidthMultiValuesSurviveAFile) {
    std::int16_t shorts[] = {-2, 7};
    float floats[] = {1.5f, -0.25f};
    double doubles[] = {3.25, -1e300};
    std::int64_t money[] = {123456, -1};
    double apptimes[] = {45000.5};
    FILETIME times[] = {{0x89ABCDEF, 0x01D2F3A4}, {1, 0}};
    GUID guids[] = {{0x00062002, 1, 2, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, {0xFFFFFFFF, 0, 0, {9, 8, 7, 6, 5, 4, 3, 2}}};
    std::int64_t bigs[] = {INT64_MIN, 42, INT64_MAX};
    std::vector<SPropValue> values(8);
    // The eight values get consecutive IDs 0x6700 to 0x6707, each with its own multi-valued type.
    ULONG id = 0x6700;
    auto set = [&](size_t k, ULONG type) { values[k].ulPropTag = PROP_TAG(type, id + static_cast<ULONG>(k)); };
    set(0, PT_MV_SHORT), values[0].Value.MVi = {2, shorts};
    set(1, PT_MV_FLOAT), values[1].Value.MVflt = {2, floats};
    set(2, PT_MV_DOUBLE), values[2].Value.MVdbl = {2, doubles};
    set(3, PT_MV_CURRENCY), values[3].Value.MVcur = {2, money};
    set(4, PT_MV_APPTIME), values[4].Value.MVat = {1, apptimes};
    set(5, PT_MV_SYSTIME), values[5].Value.MVft = {2, times};
    set(6, PT_MV_CLSID), values[6].Value.MVguid = {2, guids};
    set(7, PT_MV_I8), values[7].Value.MVli = {3, bigs};

    std::string first = dir_ + "/first.msg", second = dir_ + "/second.msg";
    {
        MsgFile file;
        ASSERT_EQ(file.Create(first, 4096, MAPI_UNICODE), S_OK);
        ASSERT_EQ(file.message()->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr), S_OK);
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    // Read from the file, written again through CopyTo, read once more.
    {
        MsgFile file;
        ASSERT_EQ(file.Open(first), S_OK);
        // The second file uses 512-byte sectors, so the values pass through both sector sizes and
        // through both SetProps and CopyTo.
        ASSERT_EQ(CopyToMsgFile(file.message(), second, 512, MAPI_UNICODE), S_OK);
    }
    MsgFile back;
    ASSERT_EQ(back.Open(second), S_OK);
    for (const SPropValue& want : values) {
        SCOPED_TRACE(want.ulPropTag);
        SPropValue* got = nullptr;
        ASSERT_EQ(HrGetOneProp(back.message(), want.ulPropTag, &got), S_OK);
        EXPECT_EQ(got->ulPropTag, want.ulPropTag);
        EXPECT_EQ(FixedElements(*got), FixedElements(want));
        MAPIFreeBuffer(got);
    }
}

// Walks every object of a message so that each value and embedded message is read.
void Walk(IMessage* msg) {
    ULONG count = 0;
    SPropValue* values = nullptr;
    // Succeeded instead of S_OK, so a warning result still passes; a null tag list asks for every
    // property.
    ASSERT_TRUE(Succeeded(msg->GetProps(nullptr, MAPI_UNICODE, &count, &values)));
    MAPIFreeBuffer(values);
    Ref<IMAPITable> table;
    ASSERT_EQ(msg->GetAttachmentTable(0, table.put()), S_OK);
    AllRows rows(table.get(), {PR_ATTACH_NUM, PR_ATTACH_METHOD});
    for (ULONG k = 0; k < rows.size(); ++k) {
        Ref<IAttach> attach;
        ASSERT_EQ(msg->OpenAttach(rows.at(k, 0).Value.l, nullptr, 0, attach.put()), S_OK);
        Ref<IMessage> inner;
        // Attachments that do not open as a message are skipped; those that do are walked
        // recursively.
        if (attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, inner.putUnknown()) == S_OK) Walk(inner.get());
    }
}

TEST(MsgFileTest, EveryCorpusFileOpens) {
    auto files = MsgFiles();
    if (files.empty()) FAIL() << "tests/data/msg is absent";
    // The corpus must hold exactly 20 .msg files.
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
