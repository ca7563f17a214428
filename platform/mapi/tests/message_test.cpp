// Messages are transactional: nothing reaches the store file before
// SaveChanges, a full store keeps nothing, and recipients, attachments and
// embedded messages are saved with their message.
#include "store_fixture.h"

#include <cstring>

namespace mapi::testing {
namespace {

// Helpers over the fixture's store_ and top_ folder for building messages, recipients and
// attachments; none of them saves the message itself.
class MessageTest : public StoreFixture {
protected:
    // Opens the first row of the folder's contents table by its entry id with best access, and
    // asserts that the folder holds at least one message.
    void OpenFirst(IMAPIFolder* folder, Ref<IMessage>& msg) {
        Ref<IMAPITable> table;
        ASSERT_EQ(folder->GetContentsTable(0, table.put()), S_OK);
        AllRows rows(table.get(), {PR_ENTRYID});
        ASSERT_GE(rows.size(), 1u);
        const SBinary& eid = rows.at(0, 0).Value.bin;
        ASSERT_EQ(store_->OpenEntry(eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, nullptr, msg.putUnknown()), S_OK);
    }

    // Every recipient gets the same address and address type, so only the name and recipient type
    // tell them apart.
    void AddRecipient(IMessage* msg, const char* name, LONG type) {
        SPropValue props[] = {Text(PR_DISPLAY_NAME_A, name), Long(PR_RECIPIENT_TYPE, type),
                              Text(PR_EMAIL_ADDRESS_A, "a@example.org"), Text(PR_ADDRTYPE_A, "SMTP")};
        ADRENTRY entry{0, 4, props};
        ADRLIST list{1, &entry};
        ASSERT_EQ(msg->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
    }

    // Writes the content through a PR_ATTACH_DATA_BIN stream and commits it, then sets method and
    // filename and saves the attachment into its message; the message itself stays unsaved until
    // the caller saves it.
    void WriteAttachment(IMessage* msg, const std::string& name, const std::string& content) {
        Ref<IAttach> attach;
        ULONG num = 0;
        ASSERT_EQ(msg->CreateAttach(nullptr, 0, &num, attach.put()), S_OK);
        Ref<IStream> data;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY,
                                       reinterpret_cast<IUnknown**>(data.put())),
                  S_OK);
        ASSERT_EQ(data->Write(content.data(), static_cast<ULONG>(content.size()), nullptr), S_OK);
        ASSERT_EQ(data->Commit(STGC_DEFAULT), S_OK);
        SPropValue props[] = {Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE), Text(PR_ATTACH_FILENAME_A, name.c_str())};
        ASSERT_EQ(attach->SetProps(2, props, nullptr), S_OK);
        ASSERT_EQ(attach->SaveChanges(0), S_OK);
    }
};

TEST_F(MessageTest, NothingIsStoredWithoutSaveChanges) {
    {
        Ref<IMessage> msg;
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
        SPropValue subject = Text(PR_SUBJECT_A, "never saved");
        ASSERT_EQ(msg->SetProps(1, &subject, nullptr), S_OK);
        AddRecipient(msg.get(), "Nobody", MAPI_TO);
        WriteAttachment(msg.get(), "a.txt", "abc");
        SPropValue* eid = nullptr;
        // A message that was never saved has no entry id yet.
        EXPECT_EQ(HrGetOneProp(msg.get(), PR_ENTRYID, &eid), MAPI_E_NOT_FOUND);
    }
    // Releasing the message at the end of the scope without SaveChanges leaves the folder empty,
    // even though its attachment was saved into it.
    EXPECT_EQ(RowCount(top_.get()), 0u);

    SaveMessage(top_.get(), "kept", 1);
    {
        Ref<IMessage> msg;
        OpenFirst(top_.get(), msg);
        SPropValue subject = Text(PR_SUBJECT_A, "changed, not saved");
        ASSERT_EQ(msg->SetProps(1, &subject, nullptr), S_OK);
    }
    // Reopening reads the stored copy, so the unsaved subject change is gone.
    Ref<IMessage> again;
    OpenFirst(top_.get(), again);
    EXPECT_EQ(Subject(again.get()), "kept");
}

TEST_F(MessageTest, StoreFullKeepsNothingAndAnswers0x8004060C) {
    SaveMessage(top_.get(), "fits", 1);
    // Caps the store at 64 KiB so the 200 KiB attachment cannot fit.
    Faults().storeSizeCap = 64 * 1024;
    Ref<IMessage> msg;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
    WriteAttachment(msg.get(), "big.bin", std::string(200 * 1024, 'x'));
    HRESULT hr = msg->SaveChanges(FORCE_SAVE);
    // Checks both the raw code and the named constant, so the constant's value is pinned too.
    EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x8004060Cu);
    EXPECT_EQ(hr, MAPI_E_STORE_FULL);
    // The refused save adds no row; only the earlier message remains.
    EXPECT_EQ(RowCount(top_.get()), 1u);

    Faults().storeSizeCap = 0;
    EXPECT_EQ(msg->SaveChanges(FORCE_SAVE), S_OK);  // the open message survives the refusal
    EXPECT_EQ(RowCount(top_.get()), 2u);
}

TEST_F(MessageTest, SavesStampTimesFromTheClock) {
    std::uint64_t now = 133000000000000000ULL;
    // The lambda reads now by reference, so raising now later changes the time the next save
    // stamps.
    SetClock([&] { return MakeTime(now); });
    Ref<IMessage> msg;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    now += 10;
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    ULONG tags[] = {PR_CREATION_TIME, PR_LAST_MODIFICATION_TIME};
    SPropTagArray asked{2, tags};
    ULONG count = 0;
    SPropValue* got = nullptr;
    ASSERT_EQ(msg->GetProps(&asked, 0, &count, &got), S_OK);
    // Creation time keeps the first save's value while modification time follows the latest save,
    // 10 later.
    EXPECT_EQ(Ticks(got[0].Value.ft), 133000000000000000ULL);
    EXPECT_EQ(Ticks(got[1].Value.ft), now);
    MAPIFreeBuffer(got);
}

TEST_F(MessageTest, RecipientsAttachmentsAndEmbeddedMessagesAreSavedWithTheMessage) {
    {
        Ref<IMessage> msg;
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
        AddRecipient(msg.get(), "Ann", MAPI_TO);
        AddRecipient(msg.get(), "Bob", MAPI_CC);
        AddRecipient(msg.get(), "Cid", MAPI_TO);
        WriteAttachment(msg.get(), "a.txt", "hello");

        Ref<IAttach> attach;
        ASSERT_EQ(msg->CreateAttach(nullptr, 0, nullptr, attach.put()), S_OK);
        Ref<IMessage> inner;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                       inner.putUnknown()),
                  S_OK);
        SPropValue subject = Text(PR_SUBJECT_A, "inner");
        ASSERT_EQ(inner->SetProps(1, &subject, nullptr), S_OK);
        WriteAttachment(inner.get(), "deep.txt", "deep");
        // Saves innermost first: the embedded message, then its attachment, then the outer
        // message.
        ASSERT_EQ(inner->SaveChanges(0), S_OK);
        SPropValue method = Long(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG);
        ASSERT_EQ(attach->SetProps(1, &method, nullptr), S_OK);
        ASSERT_EQ(attach->SaveChanges(0), S_OK);
        ASSERT_EQ(msg->SaveChanges(0), S_OK);
    }
    Ref<IMessage> msg;
    OpenFirst(top_.get(), msg);

    ULONG tags[] = {PR_DISPLAY_TO_A, PR_DISPLAY_CC_A, PR_HASATTACH};
    SPropTagArray asked{3, tags};
    ULONG count = 0;
    SPropValue* got = nullptr;
    ASSERT_EQ(msg->GetProps(&asked, 0, &count, &got), S_OK);
    // Recipients of one type are joined with "; " in the order they were added; Bob, added as
    // MAPI_CC, shows only in the CC list.
    EXPECT_STREQ(got[0].Value.lpszA, "Ann; Cid");
    EXPECT_STREQ(got[1].Value.lpszA, "Bob");
    EXPECT_EQ(got[2].Value.b, 1);
    MAPIFreeBuffer(got);

    Ref<IMAPITable> recips;
    ASSERT_EQ(msg->GetRecipientTable(0, recips.put()), S_OK);
    EXPECT_EQ(TableRows(recips.get()), 3u);

    Ref<IMAPITable> attachments;
    ASSERT_EQ(msg->GetAttachmentTable(0, attachments.put()), S_OK);
    AllRows rows(attachments.get(), {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_SIZE});
    ASSERT_EQ(rows.size(), 2u);
    // 5 is the length of "hello", the first attachment's content.
    EXPECT_EQ(rows.at(0, 2).Value.l, 5);
    EXPECT_EQ(rows.at(1, 1).Value.l, static_cast<LONG>(ATTACH_EMBEDDED_MSG));
    // The embedded attachment's number is taken from the table rather than assumed.
    auto embeddedNum = static_cast<ULONG>(rows.at(1, 0).Value.l);

    Ref<IAttach> attach;
    ASSERT_EQ(msg->OpenAttach(embeddedNum, nullptr, 0, attach.put()), S_OK);
    Ref<IMessage> inner;
    // With deferred errors the embedded message still opens and shows its subject and its own
    // attachment.
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_DEFERRED_ERRORS, inner.putUnknown()),
              S_OK);
    EXPECT_EQ(Subject(inner.get()), "inner");
    Ref<IMAPITable> innerAttachments;
    ASSERT_EQ(inner->GetAttachmentTable(0, innerAttachments.put()), S_OK);
    EXPECT_EQ(TableRows(innerAttachments.get()), 1u);
}

TEST_F(MessageTest, ModifyRecipientsAddsReplacesAndRemovesRows) {
    Ref<IMessage> msg;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
    AddRecipient(msg.get(), "Ann", MAPI_TO);
    AddRecipient(msg.get(), "Bob", MAPI_TO);
    AddRecipient(msg.get(), "Cid", MAPI_TO);
    // Row ids follow the order of adding: Ann 0, Bob 1, Cid 2.
    constexpr ULONG PR_ROWID = 0x30000003;
    SPropValue removeAnn[] = {Long(PR_ROWID, 0)};
    SPropValue renameBob[] = {Long(PR_ROWID, 1), Text(PR_DISPLAY_NAME_A, "Robert"), Long(PR_RECIPIENT_TYPE, MAPI_CC)};
    ADRENTRY remove{0, 1, removeAnn}, modify{0, 3, renameBob};
    ADRLIST removeList{1, &remove}, modifyList{1, &modify};
    // Removal runs before the change, and Bob is still found by row id 1 after Ann's row is gone.
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_REMOVE, &removeList), S_OK);
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_MODIFY, &modifyList), S_OK);

    Ref<IMAPITable> table;
    ASSERT_EQ(msg->GetRecipientTable(0, table.put()), S_OK);
    AllRows rows(table.get(), {PR_DISPLAY_NAME_A, PR_RECIPIENT_TYPE});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows.at(0, 0).Value.lpszA, "Robert");
    EXPECT_EQ(rows.at(0, 1).Value.l, static_cast<LONG>(MAPI_CC));
    EXPECT_STREQ(rows.at(1, 0).Value.lpszA, "Cid");

    // Without a flag the list replaces every row.
    SPropValue only[] = {Text(PR_DISPLAY_NAME_A, "Dee")};
    ADRENTRY entry{0, 1, only};
    ADRLIST replace{1, &entry};
    ASSERT_EQ(msg->ModifyRecipients(0, &replace), S_OK);
    Ref<IMAPITable> after;
    ASSERT_EQ(msg->GetRecipientTable(0, after.put()), S_OK);
    EXPECT_EQ(TableRows(after.get()), 1u);
}

TEST_F(MessageTest, ReadFlagChangesAStoredMessageAtOnce) {
    SaveMessage(top_.get(), "mail", 1);
    {
        Ref<IMessage> msg;
        OpenFirst(top_.get(), msg);
        // Set, cleared, then set again: only the cleared state is checked inside the scope.
        ASSERT_EQ(msg->SetReadFlag(0), S_OK);
        ASSERT_EQ(msg->SetReadFlag(CLEAR_READ_FLAG), S_OK);
        SPropValue* flags = nullptr;
        ASSERT_EQ(HrGetOneProp(msg.get(), PR_MESSAGE_FLAGS, &flags), S_OK);
        EXPECT_EQ(flags->Value.l, 0);
        MAPIFreeBuffer(flags);
        ASSERT_EQ(msg->SetReadFlag(0), S_OK);
    }
    // The message was never saved, yet the reopened copy is read, so SetReadFlag writes to the
    // store at once.
    Ref<IMessage> msg;
    OpenFirst(top_.get(), msg);
    SPropValue* flags = nullptr;
    ASSERT_EQ(HrGetOneProp(msg.get(), PR_MESSAGE_FLAGS, &flags), S_OK);
    EXPECT_EQ(flags->Value.l, static_cast<LONG>(MSGFLAG_READ));
    MAPIFreeBuffer(flags);
}

TEST_F(MessageTest, CopyToCarriesContentAcrossStoresByName) {
    GUID set = {0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    Ref<IMessage> source;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, source.put()), S_OK);
    // Take id 0x8000 in the source store with a name the target never sees.
    MAPINAMEID filler{&set, MNID_ID, {}};
    // Two names in one set with numeric ids 1 and 0x8530; asking for both with MAPI_CREATE maps
    // them in this order in the source store.
    filler.Kind.lID = 1;
    MAPINAMEID wanted{&set, MNID_ID, {}};
    wanted.Kind.lID = 0x8530;
    MAPINAMEID* names[] = {&filler, &wanted};
    SPropTagArray* ids = nullptr;
    ASSERT_EQ(source->GetIDsFromNames(2, names, MAPI_CREATE, &ids), S_OK);
    SPropValue values[] = {Text(PR_SUBJECT_A, "copied"), Text(PR_COMMENT_A, "excluded"),
                           Text(CHANGE_PROP_TYPE(ids->aulPropTag[1], PT_STRING8), "flag text")};
    // The tag was already formed into values, so the id array can be freed before SetProps.
    MAPIFreeBuffer(ids);
    ASSERT_EQ(source->SetProps(3, values, nullptr), S_OK);
    AddRecipient(source.get(), "Ann", MAPI_TO);
    WriteAttachment(source.get(), "a.txt", "abc");

    Ref<IMsgStore> other;
    Ref<IMAPIFolder> otherTop;
    OpenStore(NewStorePath("target.db"), other, otherTop);
    Ref<IMessage> target;
    ASSERT_EQ(otherTop->CreateMessage(nullptr, 0, target.put()), S_OK);
    ULONG excluded[] = {PR_COMMENT_A};
    SPropTagArray exclude{1, excluded};
    // Copies every property except PR_COMMENT_A, with recipients and attachments, into a message
    // of the second store.
    ASSERT_EQ(source->CopyTo(0, nullptr, &exclude, 0, nullptr, &IID_IMessage, target.get(), 0, nullptr), S_OK);
    // KEEP_OPEN_READWRITE leaves target open for the reads below.
    ASSERT_EQ(target->SaveChanges(KEEP_OPEN_READWRITE), S_OK);

    EXPECT_EQ(Subject(target.get()), "copied");
    SPropValue* comment = nullptr;
    EXPECT_EQ(HrGetOneProp(target.get(), PR_COMMENT_A, &comment), MAPI_E_NOT_FOUND);
    MAPINAMEID* only[] = {&wanted};
    // Flag 0 looks the name up without creating it.
    ASSERT_EQ(target->GetIDsFromNames(1, only, 0, &ids), S_OK);
    ULONG named = CHANGE_PROP_TYPE(ids->aulPropTag[0], PT_STRING8);
    MAPIFreeBuffer(ids);
    // In the target the wanted name is the only one mapped, so it takes 0x8000; finding the text
    // under that id shows the copy went by name.
    EXPECT_EQ(PROP_ID(named), 0x8000u);
    SPropValue* flag = nullptr;
    ASSERT_EQ(HrGetOneProp(target.get(), named, &flag), S_OK);
    EXPECT_STREQ(flag->Value.lpszA, "flag text");
    MAPIFreeBuffer(flag);
    SPropValue* hasAttach = nullptr;
    // PR_HASATTACH set on the target shows the attachment was copied too.
    ASSERT_EQ(HrGetOneProp(target.get(), PR_HASATTACH, &hasAttach), S_OK);
    EXPECT_EQ(hasAttach->Value.b, 1);
    MAPIFreeBuffer(hasAttach);
}

}  // namespace
}  // namespace mapi::testing
