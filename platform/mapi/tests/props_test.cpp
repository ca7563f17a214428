// Property values: every type the writers set comes back after a save, and
// texts answer in either width.
#include "store_fixture.h"

#include <cstring>

namespace mapi::testing {
namespace {

class PropsTest : public StoreFixture {
protected:
    // Saves the values on a new message and opens it again.
    void SaveAndReopen(const SPropValue* values, ULONG count, Ref<IMessage>& reopened) {
        // A new message is created under top_, given the values and saved before its entry id is
        // read, so the id names the stored message.
        Ref<IMessage> msg;
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
        ASSERT_EQ(msg->SetProps(count, values, nullptr), S_OK);
        ASSERT_EQ(msg->SaveChanges(0), S_OK);
        SPropValue* eid = nullptr;
        ASSERT_EQ(HrGetOneProp(msg.get(), PR_ENTRYID, &eid), S_OK);
        BufferGuard free{eid};
        ULONG type = 0;
        // Opening by entry id through store_ gives a second object, so the caller's reads go
        // through this reopened message rather than the one the values were set on.
        ASSERT_EQ(store_->OpenEntry(eid->Value.bin.cb, eid->Value.bin.lpb, nullptr, 0, &type,
                                    reopened.putUnknown()),
                  S_OK);
        // type reports what kind of object OpenEntry produced; the saved entry must come back as a
        // message.
        EXPECT_EQ(type, MAPI_MESSAGE);
    }
};

TEST_F(PropsTest, EveryWrittenTypeComesBack) {
    // The zero and 0xFF bytes make the memcmp below fail if the binary was copied only up to a
    // zero or changed in its high bytes.
    BYTE bytes[] = {0, 1, 2, 0xFF};
    LONG longs[] = {7, -3};
    // Non-ASCII texts in two scripts, so a round trip through a narrow code page would alter them.
    char16_t w1[] = u"Grüße", w2[] = u"два";
    char16_t* wides[] = {w1, w2};
    BYTE b1[] = {1}, b2[] = {2, 3};
    SBinary bins[] = {{1, b1}, {2, b2}};
    // Any fixed GUID; it is compared whole at the end.
    GUID guid = {0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    // Ten value-initialized slots, one per property type; each slot uses its own id (0x6701 to
    // 0x6708 for the custom ones) so no two values overwrite each other.
    std::vector<SPropValue> v(10);
    v[0] = Long(PR_IMPORTANCE, 2);
    v[1].ulPropTag = PROP_TAG(PT_BOOLEAN, 0x6701);
    v[1].Value.b = 1;
    v[2] = Time(PR_CLIENT_SUBMIT_TIME, 0x01D8000012345678ULL);
    v[3].ulPropTag = PROP_TAG(PT_DOUBLE, 0x6702);
    v[3].Value.dbl = 12.5;
    v[4].ulPropTag = PROP_TAG(PT_BINARY, 0x6703);
    v[4].Value.bin = {4, bytes};
    v[5].ulPropTag = PROP_TAG(PT_MV_LONG, 0x6704);
    v[5].Value.MVl = {2, longs};
    v[6].ulPropTag = PROP_TAG(PT_MV_UNICODE, 0x6705);
    v[6].Value.MVszW = {2, wides};
    v[7].ulPropTag = PROP_TAG(PT_MV_BINARY, 0x6706);
    v[7].Value.MVbin = {2, bins};
    v[8].ulPropTag = PROP_TAG(PT_I8, 0x6707);
    // Beyond the 32-bit range, so a value cut to a LONG would not compare equal.
    v[8].Value.li = -5000000000LL;
    v[9].ulPropTag = PROP_TAG(PT_CLSID, 0x6708);
    v[9].Value.lpguid = &guid;

    Ref<IMessage> msg;
    SaveAndReopen(v.data(), static_cast<ULONG>(v.size()), msg);
    std::vector<ULONG> tags;
    // The tags are asked in the order written, so got[k] lines up with v[k] for every check below.
    for (const auto& p : v) tags.push_back(p.ulPropTag);
    SPropTagArray asked{static_cast<ULONG>(tags.size()), tags.data()};
    ULONG count = 0;
    SPropValue* got = nullptr;
    ASSERT_EQ(msg->GetProps(&asked, 0, &count, &got), S_OK);
    BufferGuard free{got};
    ASSERT_EQ(count, v.size());
    // A value that did not come back would show up here as a changed tag, since GetProps then
    // reports an error type in that slot.
    for (ULONG k = 0; k < count; ++k) EXPECT_EQ(got[k].ulPropTag, tags[k]) << k;
    EXPECT_EQ(got[0].Value.l, 2);
    EXPECT_EQ(got[1].Value.b, 1);
    EXPECT_EQ(Ticks(got[2].Value.ft), 0x01D8000012345678ULL);
    EXPECT_EQ(got[3].Value.dbl, 12.5);
    ASSERT_EQ(got[4].Value.bin.cb, 4u);
    EXPECT_EQ(std::memcmp(got[4].Value.bin.lpb, bytes, 4), 0);
    ASSERT_EQ(got[5].Value.MVl.cValues, 2u);
    EXPECT_EQ(got[5].Value.MVl.lpl[1], -3);
    ASSERT_EQ(got[6].Value.MVszW.cValues, 2u);
    EXPECT_EQ(std::u16string(got[6].Value.MVszW.lppszW[1]), u"два");
    ASSERT_EQ(got[7].Value.MVbin.cValues, 2u);
    EXPECT_EQ(got[7].Value.MVbin.lpbin[1].cb, 2u);
    EXPECT_EQ(got[8].Value.li, -5000000000LL);
    EXPECT_TRUE(*got[9].Value.lpguid == guid);
}

TEST_F(PropsTest, TextsAnswerInEitherWidth) {
    char16_t subject[] = u"Grüße €5";
    SPropValue values[2] = {};
    values[0].ulPropTag = PR_SUBJECT_W;
    values[0].Value.lpszW = subject;
    // Text builds an 8-bit value; 0xE9 is é in windows-1252.
    values[1] = Text(PR_COMMENT_A, "caf\xE9");  // windows-1252 bytes
    Ref<IMessage> msg;
    SaveAndReopen(values, 2, msg);

    // The subject is asked narrow, the comment wide under its own id, and id 0x0037 with
    // PT_UNSPECIFIED, which lets the store answer in the type it kept.
    ULONG tags[] = {PR_SUBJECT_A, PROP_TAG(PT_UNICODE, PROP_ID(PR_COMMENT_A)), PROP_TAG(PT_UNSPECIFIED, 0x0037)};
    SPropTagArray asked{3, tags};
    ULONG count = 0;
    SPropValue* got = nullptr;
    ASSERT_EQ(msg->GetProps(&asked, 0, &count, &got), S_OK);
    BufferGuard free{got};
    // ü, ß and € become the single bytes 0xFC, 0xDF and 0x80; the literal is split because e and 5
    // are hex digits that \xDF and \x80 would otherwise absorb.
    EXPECT_STREQ(got[0].Value.lpszA, "Gr\xFC\xDF" "e \x80" "5");
    EXPECT_EQ(std::u16string(got[1].Value.lpszW), u"café");
    EXPECT_EQ(got[2].ulPropTag, PR_SUBJECT_W);  // unspecified: the type as kept
}

TEST_F(PropsTest, MissingOrUnconvertibleValuesComeBackAsErrors) {
    SPropValue value = Long(PR_IMPORTANCE, 1);
    Ref<IMessage> msg;
    SaveAndReopen(&value, 1, msg);
    // PR_IMPORTANCE as stored, PR_BODY_W never set, and the importance id asked as an 8-bit
    // string, which a long cannot be given as.
    ULONG tags[] = {PR_IMPORTANCE, PR_BODY_W, PROP_TAG(PT_STRING8, PROP_ID(PR_IMPORTANCE))};
    SPropTagArray asked{3, tags};
    ULONG count = 0;
    SPropValue* got = nullptr;
    // MAPI_W_ERRORS_RETURNED is a warning: the array still comes back with an error entry in each
    // slot that had no value.
    ASSERT_EQ(msg->GetProps(&asked, 0, &count, &got), MAPI_W_ERRORS_RETURNED);
    BufferGuard free{got};
    EXPECT_EQ(got[0].ulPropTag, PR_IMPORTANCE);
    EXPECT_EQ(got[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY_W)));
    EXPECT_EQ(got[1].Value.err, MAPI_E_NOT_FOUND);
    // Only the type is checked for the unconvertible slot, not which error code it carries.
    EXPECT_EQ(PROP_TYPE(got[2].ulPropTag), PT_ERROR);

    SPropValue* one = nullptr;
    // Unlike GetProps, HrGetOneProp returns the error itself and leaves the output pointer null.
    EXPECT_EQ(HrGetOneProp(msg.get(), PR_BODY_W, &one), MAPI_E_NOT_FOUND);
    EXPECT_EQ(one, nullptr);
}

TEST_F(PropsTest, BodyStreamsWriteAndReadInTheirWidth) {
    Ref<IMessage> msg;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
    {
        Ref<IStream> body;
        // MAPI_CREATE with MAPI_MODIFY gives a writable stream on a property the unsaved message
        // does not have yet.
        ASSERT_EQ(msg->OpenProperty(PR_BODY_W, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY,
                                    reinterpret_cast<IUnknown**>(body.put())),
                  S_OK);
        const char16_t text[] = u"Hällo";
        ULONG written = 0;
        // 10 bytes are the five UTF-16 units of "Hällo"; the terminating zero of the array is not
        // written.
        ASSERT_EQ(body->Write(text, 10, &written), S_OK);
        EXPECT_EQ(written, 10u);
        // Released without Commit: the content still reaches the message.
    }
    Ref<IStream> narrow;
    // Reading through the 8-bit tag of the same property converts the wide text written above.
    ASSERT_EQ(msg->OpenProperty(PR_BODY_A, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(narrow.put())), S_OK);
    char buf[32] = {};
    ULONG read = 0;
    ASSERT_EQ(narrow->Read(buf, sizeof buf, &read), S_OK);
    // ä becomes the single byte 0xE4, so five characters give five bytes.
    EXPECT_EQ(std::string(buf, read), "H\xE4llo");
    STATSTG st{};
    ASSERT_EQ(narrow->Stat(&st, STATFLAG_NONAME), S_OK);
    // The narrow stream's size counts the converted bytes, with no terminator.
    EXPECT_EQ(st.cbSize, 5u);

    Ref<IStream> absent;
    // Even with MAPI_DEFERRED_ERRORS, a property that was never set is refused at open time rather
    // than on a later read.
    EXPECT_EQ(msg->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, MAPI_DEFERRED_ERRORS,
                                reinterpret_cast<IUnknown**>(absent.put())),
              MAPI_E_NOT_FOUND);
}

}  // namespace
}  // namespace mapi::testing
