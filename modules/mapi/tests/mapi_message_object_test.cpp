// A message object read into a record when one of its body streams fails or
// its parts cannot be written, and the named properties a .msg copy leaves
// out under /D174.
#include "mapi/mapi_imsg.h"
#include "mapi_entry_ids.h"
#include "mapi_loop_fixture.h"
#include "mapi_message_object.h"
#include "mapi_msg_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace mapi;
using mapi_testing::Calls;
using mapi_testing::MapiReadLoopTest;

// A message that forwards every call to another, except that opening the
// stream of one property fails with the given error.
class FailingStream : public IMessage {
public:
    // Holds the inner message as a plain pointer and never releases it, so the wrapped message
    // must stay alive as long as the wrapper; each test builds one on the stack around message_.
    FailingStream(IMessage* inner, ULONG tag, HRESULT error) : inner_(inner), tag_(tag), error_(error) {}
    HRESULT SaveChanges(ULONG f) override { return inner_->SaveChanges(f); }
    HRESULT GetProps(const SPropTagArray* t, ULONG f, ULONG* c, SPropValue** v) override {
        return inner_->GetProps(t, f, c, v);
    }
    HRESULT GetPropList(ULONG f, SPropTagArray** t) override { return inner_->GetPropList(f, t); }
    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG o, ULONG f, IUnknown** out) override {
        // The tag must match exactly, type included: failing PR_BODY_W still lets the inner
        // message open PR_BODY_A, which the eight-bit test uses to make the reader take the 8-bit
        // body.
        return tag == tag_ ? error_ : inner_->OpenProperty(tag, iid, o, f, out);
    }
    HRESULT SetProps(ULONG c, const SPropValue* v, SPropProblemArray** p) override { return inner_->SetProps(c, v, p); }
    HRESULT DeleteProps(const SPropTagArray* t, SPropProblemArray** p) override { return inner_->DeleteProps(t, p); }
    HRESULT CopyTo(ULONG n, const IID* x, const SPropTagArray* e, ULONG u, void* p, const IID* i, void* d, ULONG f,
                   SPropProblemArray** pr) override {
        return inner_->CopyTo(n, x, e, u, p, i, d, f, pr);
    }
    HRESULT GetNamesFromIDs(SPropTagArray** t, const GUID* g, ULONG f, ULONG* c, MAPINAMEID*** n) override {
        return inner_->GetNamesFromIDs(t, g, f, c, n);
    }
    HRESULT GetIDsFromNames(ULONG c, MAPINAMEID** n, ULONG f, SPropTagArray** t) override {
        return inner_->GetIDsFromNames(c, n, f, t);
    }
    HRESULT GetAttachmentTable(ULONG f, IMAPITable** t) override { return inner_->GetAttachmentTable(f, t); }
    HRESULT OpenAttach(ULONG n, const IID* i, ULONG f, IAttach** a) override { return inner_->OpenAttach(n, i, f, a); }
    HRESULT CreateAttach(const IID* i, ULONG f, ULONG* n, IAttach** a) override {
        return inner_->CreateAttach(i, f, n, a);
    }
    HRESULT GetRecipientTable(ULONG f, IMAPITable** t) override { return inner_->GetRecipientTable(f, t); }
    HRESULT ModifyRecipients(ULONG f, const ADRLIST* m) override { return inner_->ModifyRecipients(f, m); }
    HRESULT SetReadFlag(ULONG f) override { return inner_->SetReadFlag(f); }

private:
    IMessage* inner_;
    ULONG tag_;
    HRESULT error_;
};

// Gives each test an empty docfile-backed message in the machine directory, opened through an IMsg
// session, with only its subject set; work_, machine_ and Settings() come from the read-loop
// fixture underneath.
class MapiMessageObjectTest : public MapiReadLoopTest {
protected:
    void SetUp() override {
        MapiReadLoopTest::SetUp();
        const std::string path = machine_->Dir() + "source.msg";
        // Drops a source.msg left by an earlier test before the docfile is made, so the message
        // starts from nothing.
        std::filesystem::remove(path);
        ASSERT_EQ(ole::StgCreateDocfile(path.c_str(), ole::STGM_CREATE | ole::STGM_READWRITE, &storage_), S_OK);
        ASSERT_EQ(OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session_), S_OK);
        ASSERT_EQ(OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                                 MAPIGetDefaultMalloc(), nullptr, storage_, nullptr, 0, 0, &message_),
                  S_OK);
        Set(PROP_TAG(PT_UNICODE, 0x0037), "kept");
        // Taken after the subject is set, so Log() shows only what the test body itself wrote.
        logStart_ = Log().size();
    }
    void TearDown() override {
        // Released in the reverse of the opening order: the message, then its session, then the
        // storage it sits on.
        if (message_) message_->Release();
        CloseIMsgSession(session_);
        if (storage_) storage_->Release();
        MapiReadLoopTest::TearDown();
    }

    // Stores one string property: for a PT_UNICODE tag each byte becomes one UTF-16 unit, so only
    // ASCII reads back as written; any other tag takes the bytes unchanged, which is how raw
    // code-page bodies are stored.
    void Set(ULONG tag, const std::string& text) {
        SPropValue value{};
        value.ulPropTag = tag;
        std::u16string wide(text.begin(), text.end());
        if (PROP_TYPE(tag) == PT_UNICODE) value.Value.lpszW = wide.data();
        else value.Value.lpszA = const_cast<char*>(text.c_str());
        ASSERT_EQ(message_->SetProps(1, &value, nullptr), S_OK);
    }
    // What this test logged.
    std::string Log() const { return mapi_testing::ReadWhole(work_ + "vlmaster.log").substr(logStart_); }
    // "name|type" of each part of the record.
    static std::vector<std::string> Parts(const mdat& record) {
        std::vector<std::string> parts;
        for (int i = 0; i < record.nparts; ++i)
            parts.push_back(std::string(record.PartList[i]->PartName) + "|" +
                            std::to_string(record.PartList[i]->PartType));
        return parts;
    }

    ole::IStorage* storage_ = nullptr;
    MSGSESS* session_ = nullptr;
    IMessage* message_ = nullptr;
    size_t logStart_ = 0;
};

TEST_F(MapiMessageObjectTest, ABodyThatDoesNotOpenIsLeftOutAndTheRestIsRead) {
    // Both 8-bit bodies are stored, and a stream failing with MAPI_E_NO_ACCESS drops just that
    // part with a warning while the subject and the other body are still read; failing PR_BODY_W
    // drops the text part even though PR_BODY_A is present, unlike MAPI_E_NOT_FOUND in the
    // eight-bit test, where the reader falls back.
    Set(PR_BODY_A, "plain text\n");
    Set(PR_BODY_HTML_A, "<p>html</p>");
    struct Case {
        ULONG failing;
        const char* warning;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {PR_BODY_W, "VL Warning: Error 5 on OpenProperty (B)", {"HTML Part|" + std::to_string(PART_HTML)}},
        {PR_BODY_HTML_A, "VL Warning: Error 5 on OpenProperty (C)", {"Message Text|" + std::to_string(PART_TEXT)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Wraps the same stored message anew for each case, so one case's failing tag does not
        // carry into the next.
        FailingStream failing(message_, c.failing, MAPI_E_NO_ACCESS);
        mdat record{};
        EXPECT_TRUE(ReadMessageObject(&failing, &record, work_.c_str()));
        EXPECT_EQ(std::string(record.Subject), "kept");
        EXPECT_EQ(Parts(record), c.parts);
        // Log() covers both cases, so the second search can also see the first warning; the two
        // texts differ in the letter in brackets, which keeps each check to its own case.
        EXPECT_NE(Log().find(c.warning), std::string::npos) << Log();
        com_Deallocate_All(&record, work_.c_str());
    }
}

// An embedded message keeps its importance; one without stays normal, as
// does its priority, instead of the low a cleared record reads as.
TEST_F(MapiMessageObjectTest, TheImportanceIsReadAndNormalWhenMissing) {
    // A negative importance means the property is not set; -1 runs first because a value once set
    // is never deleted and would otherwise be read in the missing case.
    const struct {
        LONG importance;  // -1: none
        int expected;
    } cases[] = {{-1, IMPORTANCE_NORMAL}, {0, IMPORTANCE_LOW}, {1, IMPORTANCE_NORMAL}, {2, IMPORTANCE_HIGH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.importance);
        if (c.importance >= 0) {
            SPropValue value{};
            value.ulPropTag = PR_IMPORTANCE;
            value.Value.l = c.importance;
            ASSERT_EQ(message_->SetProps(1, &value, nullptr), S_OK);
        }
        mdat record{};
        EXPECT_TRUE(ReadMessageObject(message_, &record, work_.c_str()));
        EXPECT_EQ(record.Importance, c.expected);
        EXPECT_EQ(record.Priority, PRIORITY_NORMAL);
        com_Deallocate_All(&record, work_.c_str());
    }
}

// A message whose plain body a store keeps only in 8 bits (a real PST's
// embedded messages, /EID items): the part is UTF-8 in the message's code
// page, and the record carries that code page rather than none.
TEST_F(MapiMessageObjectTest, AnEightBitBodyArrivesAsUtf8InTheMessagesCodePage) {
    struct Case {
        const char* name;
        ULONG codePageTag;  // 0: the message names none
        LONG codePage;
        std::string bytes, text;
        int recordCodePage;
        int holderCodePage = 0;  // the record's code page before: its holder's
    };
    // Traced from the table: the same six bytes give the same text under 50220 and under the 1041
    // locale value, but the record keeps 50220 in one case and gets 932 in the other; with no
    // property the holder's 50220 stays; an unknown 12345 falls back to 28591 and is logged.
    const Case cases[] = {
        {"Cyrillic", 0x3FFD0003, 1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", "Привет мир", 1251},
        {"Latin-1", 0x3FDE0003, 28591, "Gr\xFC\xDF" "e, caf\xE9 Zo\xEB", "Grüße, café Zoë", 28591},
        {"Japanese as ISO-2022-JP mail", 0x3FDE0003, 50220, "\x93\xFA\x96\x7B\x8C\xEA", "日本語", 50220},
        {"Japanese by locale", 0x3FF10003, 1041, "\x93\xFA\x96\x7B\x8C\xEA", "日本語", 932},
        {"Japanese in an ISO-2022-JP holder", 0, 0, "\x93\xFA\x96\x7B\x8C\xEA", "日本語", 50220, 50220},
        {"unknown code page", 0x3FFD0003, 12345, "caf\xE9", "café", 28591},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SPropValue value{};
        value.ulPropTag = c.codePageTag;
        value.Value.l = c.codePage;
        // The value is filled in for every case but stored only when a tag is given; its tag is
        // reused for the delete below.
        if (c.codePageTag) {
            ASSERT_EQ(message_->SetProps(1, &value, nullptr), S_OK);
        }
        Set(PR_BODY_A, c.bytes);
        // MAPI_E_NOT_FOUND on the UTF-16 body makes the reader take PR_BODY_A, the only body left.
        FailingStream ansiOnly(message_, PR_BODY_W, MAPI_E_NOT_FOUND);
        mdat record{};
        // Preset before reading: the record keeps it when the message names no code page.
        record.CodePage = c.holderCodePage;
        EXPECT_TRUE(ReadMessageObject(&ansiOnly, &record, work_.c_str()));
        ASSERT_GE(record.nparts, 1);
        char path[1024];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, work_.c_str(), record.Gen, 0);
        EXPECT_EQ(mapi_testing::ReadWhole(path), c.text);
        EXPECT_EQ(record.CodePage, c.recordCodePage);
        com_Deallocate_All(&record, work_.c_str());
        // Removing the tag keeps one case's code page from being read in a later case that sets
        // another tag or none.
        SPropTagArray one{1, &value.ulPropTag};
        if (c.codePageTag) {
            ASSERT_EQ(message_->DeleteProps(&one, nullptr), S_OK);
        }
    }
    EXPECT_NE(Log().find("VL Warning: code page 12345 is not known"), std::string::npos) << Log();
}

// A work directory that does not exist makes writing the first part file fail, and the reader
// returns false with no parts kept.
TEST_F(MapiMessageObjectTest, APartFileThatCannotBeMadeEndsTheReading) {
    Set(PR_BODY_A, "plain text\n");
    mdat record{};
    const std::string missing = machine_->Dir() + "no-such-dir/";
    EXPECT_FALSE(ReadMessageObject(message_, &record, missing.c_str()));
    EXPECT_EQ(record.nparts, 0);
    com_Deallocate_All(&record, work_.c_str());
}

// The first run reads the item under /EID^ only to learn its entry id; the second reads it again
// by that id from a file, with part files that cannot be written, and must report ITEM_SKIPPED and
// count nothing.
TEST_F(MapiMessageObjectTest, AnEntryIdReadOnlyInPartIsReportedAsFailed) {
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "only", "0x1000001E": "text"}})", "/EID^");
    Convert();
    ASSERT_EQ(Calls().subjects.size(), 1u);
    const std::string id = Calls().header.MessageId;  // the entry id, in hexadecimal
    const std::string file = machine_->Dir() + "eids.txt";
    std::ofstream(file) << id << "\n";
    Settings().entryId = file;
    // Clears what the first run recorded so the checks below see the second run alone.
    Calls() = mapi_testing::Seen{};
    work_ = machine_->Dir() + "no-such-dir/";
    Calls().workDir = work_;
    Convert();
    EXPECT_TRUE(Calls().subjects.empty()) << "nothing half read is handed on";
    EXPECT_EQ(Calls().statuses, std::vector<int>{ITEM_SKIPPED});
    EXPECT_EQ(items_, 0);
}

// One property is made through its name and two ids in the named range have no name behind them;
// with /D174 only the two nameless ones are left out and counted in a warning, and in both modes
// the copy keeps the subject and the named value.
TEST_F(MapiMessageObjectTest, D174LeavesOutNamedPropertiesWithoutANameOnly) {
    static GUID set{0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    char16_t keyword[] = u"Keyword";
    MAPINAMEID name{&set, MNID_STRING, {}};
    name.Kind.lpwstrName = keyword;
    MAPINAMEID* names[] = {&name};
    SPropTagArray* ids = nullptr;
    ASSERT_EQ(message_->GetIDsFromNames(1, names, MAPI_CREATE, &ids), S_OK);
    // The returned tag's type is replaced by PT_STRING8 so Set stores it as 8-bit text.
    const ULONG named = CHANGE_PROP_TYPE(ids->aulPropTag[0], PT_STRING8);
    MAPIFreeBuffer(ids);
    Set(named, "named");
    // 0x8123 and 0x8124 lie in the named range but no name maps to them.
    Set(PROP_TAG(PT_STRING8, 0x8123), "nameless");
    Set(PROP_TAG(PT_STRING8, 0x8124), "nameless too");

    for (const bool d174 : {false, true}) {
        SCOPED_TRACE(d174 ? "/D174" : "without /D174");
        Settings().d174 = d174;
        const std::string path = machine_->Dir() + "copy.msg";
        mdat record{};
        ASSERT_TRUE(SaveMsgFile(message_, path.c_str(), &record)) << Log();
        EXPECT_EQ(Log().find("VL Warning: 2 unsupported properties excluded from .msg file") != std::string::npos,
                  d174);
        // The copy keeps its ordinary and its named properties.
        ole::IStorage* copy = nullptr;
        ASSERT_EQ(ole::StgOpenStorage(path.c_str(), ole::STGM_READ, &copy), S_OK);
        IMessage* back = nullptr;
        ASSERT_EQ(OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                                 MAPIGetDefaultMalloc(), nullptr, copy, nullptr, 0, 0, &back),
                  S_OK);
        SPropTagArray* asked = nullptr;
        SPropValue* values = nullptr;
        ULONG count = 0;
        ULONG nameIds[] = {PROP_TAG(PT_UNICODE, 0x0037)};
        SPropTagArray subject{1, nameIds};
        ASSERT_EQ(back->GetProps(&subject, 0, &count, &values), S_OK);
        EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"kept");
        MAPIFreeBuffer(values);
        ASSERT_EQ(back->GetIDsFromNames(1, names, 0, &asked), S_OK);
        SPropTagArray namedTag{1, asked->aulPropTag};
        // The lookup gives the tag its own type, so it is set to PT_STRING8 again to match how the
        // value was stored.
        namedTag.aulPropTag[0] = CHANGE_PROP_TYPE(namedTag.aulPropTag[0], PT_STRING8);
        ASSERT_EQ(back->GetProps(&namedTag, 0, &count, &values), S_OK);
        EXPECT_EQ(std::string(values[0].Value.lpszA), "named");
        MAPIFreeBuffer(values);
        MAPIFreeBuffer(asked);
        back->Release();
        copy->Release();
    }

    // The list holds at most 120 tags.
    for (ULONG id = 0x8200; id < 0x8200 + 120; ++id) Set(PROP_TAG(PT_STRING8, id), "more");
    // Only this save's output is searched: the ids 0x8200 to 0x8277 bring the nameless ones to
    // 122, the warning must report 120, and d174 is still true from the loop's last pass.
    logStart_ = mapi_testing::ReadWhole(work_ + "vlmaster.log").size();
    mdat record{};
    EXPECT_TRUE(SaveMsgFile(message_, (machine_->Dir() + "capped.msg").c_str(), &record));
    EXPECT_NE(Log().find("VL Warning: 120 unsupported properties excluded from .msg file"), std::string::npos);
    Settings().d174 = false;
}

}  // namespace
