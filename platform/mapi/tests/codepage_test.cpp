// 8-bit texts in the code pages Outlook writes: ICU reads each (whole and a
// byte at a time), an item's code page is taken as Outlook takes it, and an
// 8-bit .msg file written in Japanese, Cyrillic or another page reads back
// as its characters: subject, body, recipient, contact names and the
// values of an embedded message.
#include <unistd.h>

#include <filesystem>

#include "mapi/mapi_codepage.h"
#include "mapi/mapi_text.h"
#include "msg_fixture.h"

namespace mapi::testing {
namespace {

struct Sample {
    int codePage;
    std::string bytes;
    std::string text;
};

// Bytes from Python's codecs for each page.
const std::vector<Sample> kSamples = {
    {932, "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
    {932, "\xB6\xC0\xB6\xC5", "ｶﾀｶﾅ"},
    {50220, "\x1B$BF|K\\8l\x1B(B", "日本語"},
    {50221, "\x1B$BF|K\\8l\x1B(B", "日本語"},
    {50222, "\x1B$BF|K\\8l\x1B(B", "日本語"},
    {51932, "\xC6\xFC\xCB\xDC\xB8\xEC", "日本語"},
    {936, "\xD6\xD0\xCE\xC4", "中文"},
    {950, "\xA4\xA4\xA4\xE5", "中文"},
    {949, "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
    {874, "\xC0\xD2\xC9\xD2\xE4\xB7\xC2", "ภาษาไทย"},
    {1250, "\xA3\xF3\x64\x9F", "Łódź"},
    {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
    {1252, "Gr\xFC\xDF" "e", "Grüße"},
    {1253, "\xC3\xE5\xE9\xDC", "Γειά"},
    {20866, "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
    {28591, "caf\xE9", "café"},
    {28592, "\xA3\xF3\x64\xBC", "Łódź"},
    {28605, "\xA4", "€"},
    {65001, "Zo\xC3\xAB", "Zoë"},
};

TEST(CodePageTest, EveryCodePageOutlookWritesReadsAsItsCharacters) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.codePage);
        std::string whole;
        ASSERT_TRUE(CodePageToUtf8(s.bytes, s.codePage, &whole));
        EXPECT_EQ(whole, s.text);
        // A byte at a time: multi-byte characters and escapes wait.
        CodePageChunks chunks(s.codePage);
        ASSERT_TRUE(chunks.Valid());
        std::string pieces;
        for (char c : s.bytes) pieces += chunks.Convert(&c, 1);
        EXPECT_EQ(pieces + chunks.Finish(), s.text);
    }
    std::vector<int> pages = {932, 936, 949, 950, 874, 50220, 50221, 50222, 51932, 20866, 65001};
    for (int p = 1250; p <= 1258; ++p) pages.push_back(p);
    for (int p : {28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605}) pages.push_back(p);
    for (int p : pages) EXPECT_TRUE(CodePageChunks(p).Valid()) << p;
    std::string untouched = "kept";
    EXPECT_FALSE(CodePageToUtf8("x", 12345, &untouched));
    EXPECT_EQ(untouched, "kept");
}

TEST(CodePageTest, TheCodePageOfEightBitValuesIsTakenAsOutlookTakesIt) {
    struct Case {
        const char* name;
        int message, internet, locale, expected;
    };
    const Case cases[] = {
        {"message code page first", 1251, 50220, 1041, 1251},
        {"ISO-2022-JP keeps its values in 932", 0, 50220, 1041, 932},
        {"KOI8-R in 1251", 0, 20866, 0, 1251},
        {"Latin-2 in 1250", 0, 28592, 0, 1250},
        {"UTF-8 leaves it to the locale", 0, 65001, 1049, 1251},
        {"locale Japanese", 0, 0, 1041, 932},
        {"locale Chinese (Taiwan)", 0, 0, 1028, 950},
        {"locale Chinese (PRC)", 0, 0, 2052, 936},
        {"locale Korean", 0, 0, 1042, 949},
        {"locale English", 0, 0, 1033, 1252},
        {"an unknown message code page", 12345, 0, 1049, 1251},
        {"nothing", 0, 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TextCodePage(c.message, c.internet, c.locale), c.expected) << c.name;
}

class EightBitMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/msg_cpXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static void SetText(IMAPIProp* obj, ULONG tag, const std::string& bytes) {
        SPropValue v = Text(tag, bytes.c_str());
        ASSERT_EQ(obj->SetProps(1, &v, nullptr), S_OK);
    }
    static void SetLong(IMAPIProp* obj, ULONG tag, LONG n) {
        SPropValue v = Long(tag, n);
        ASSERT_EQ(obj->SetProps(1, &v, nullptr), S_OK);
    }

    std::string dir_;
};

constexpr ULONG kMessageCodePage = 0x3FFD0003, kInternetCodePage = 0x3FDE0003, kLocale = 0x3FF10003;
constexpr ULONG kGivenNameA = 0x3A06001E, kSurnameA = 0x3A11001E, kGivenNameW = 0x3A06001F, kSurnameW = 0x3A11001F;

// A contact of an 8-bit .msg file in 932 as Outlook writes one for a
// Japanese mailbox (Internet code page ISO-2022-JP, locale 1041, no message
// code page), with a recipient and two embedded messages: one in 1251 of its
// own, one that names no code page and so is in its holder's.
TEST_F(EightBitMsgTest, AJapaneseFileReadsAsItsCharacters) {
    const std::string path = dir_ + "/cp932.msg";
    {
        MsgFile file;
        ASSERT_EQ(file.Create(path, 512, 0), S_OK);
        IMessage* m = file.message();
        SetText(m, PR_MESSAGE_CLASS_A, "IPM.Contact");
        SetText(m, PR_SUBJECT_A, "\x93\xFA\x96\x7B\x8C\xEA");              // 日本語
        SetText(m, PR_BODY_A, "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");  // こんにちは
        SetText(m, kGivenNameA, "\x91\xBE\x98\x59");                         // 太郎
        SetText(m, kSurnameA, "\x8E\x52\x93\x63");                           // 山田
        SetLong(m, kInternetCodePage, 50220);
        SetLong(m, kLocale, 1041);
        SPropValue row[] = {Text(PR_DISPLAY_NAME_A, "\x8E\x52\x93\x63"), Long(PR_RECIPIENT_TYPE, MAPI_TO)};
        ADRENTRY entry{0, 2, row};
        ADRLIST list{1, &entry};
        ASSERT_EQ(m->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
        for (int k = 0; k < 2; ++k) {
            Ref<IAttach> attach;
            ASSERT_EQ(m->CreateAttach(nullptr, 0, nullptr, attach.put()), S_OK);
            SetLong(attach.get(), PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG);
            Ref<IMessage> inner;
            ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                           inner.putUnknown()),
                      S_OK);
            if (k == 0) {
                SetText(inner.get(), PR_BODY_A, "\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет
                SetLong(inner.get(), kMessageCodePage, 1251);
            } else {
                SetText(inner.get(), PR_BODY_A, "\x93\xFA\x96\x7B\x8C\xEA");  // 日本語, the holder's 932
            }
            ASSERT_EQ(inner->SaveChanges(0), S_OK);
            ASSERT_EQ(attach->SaveChanges(0), S_OK);
        }
        ASSERT_EQ(m->SaveChanges(0), S_OK);
    }
    MsgFile back;
    ASSERT_EQ(back.Open(path), S_OK);
    IMessage* m = back.message();
    EXPECT_EQ(TextProp(m, PR_SUBJECT_W), "日本語");
    EXPECT_EQ(TextProp(m, PR_BODY_W), "こんにちは");
    EXPECT_EQ(TextProp(m, kGivenNameW), "太郎");
    EXPECT_EQ(TextProp(m, kSurnameW), "山田");
    Ref<IMAPITable> recipients;
    ASSERT_EQ(m->GetRecipientTable(0, recipients.put()), S_OK);
    AllRows names(recipients.get(), {PR_DISPLAY_NAME_W});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(names.at(0, 0).Value.lpszW), "山田");
    const char* bodies[] = {"Привет", "日本語"};
    for (ULONG k = 0; k < 2; ++k) {
        Ref<IAttach> attach;
        ASSERT_EQ(m->OpenAttach(k, nullptr, 0, attach.put()), S_OK);
        Ref<IMessage> inner;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, inner.putUnknown()), S_OK);
        EXPECT_EQ(TextProp(inner.get(), PR_BODY_W), bodies[k]) << k;
    }
}

}  // namespace
}  // namespace mapi::testing
