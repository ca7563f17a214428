// The stand-in answers error codes, never undefined behaviour: indexes out of
// range, arguments of the wrong kind, members an object lacks, interfaces it
// does not have.
#include "gw_fixture.h"

namespace gw::testing {
namespace {

using com::S_OK;

// Each check pairs a call that breaks one rule with the error code it must return. Reads go
// through Item and getters; writes go through Add.
TEST_F(PostOfficeTest, BadIndexesKindsAndMissingMembers) {
    Ref<IGWAccount> account;
    // An empty name and an empty password still log on here; the second test logs on with a named
    // user.
    ASSERT_EQ(LogOn(u"", u"", &account.p), S_OK);
    Ref<IGWFolder> mailbox;
    OpenFolder(account.p, "Mailbox", &mailbox.p);
    Ref<IGWMessages> messages;
    // Open takes the interface to obtain and a lambda that runs the getter returning the raw
    // IDispatch.
    ASSERT_EQ(Open(IID_IGWMessages, &messages.p, [&](IDispatch** o) { return mailbox->get_Messages(o); }), S_OK);

    // The flag is a boolean VARIANT built by hand, so Item can be shown to refuse booleans as
    // indexes.
    VARIANT flag;
    flag.vt = com::VT_BOOL;
    flag.boolVal = com::VARIANT_TRUE;
    // Items count from 1 and this mailbox holds three, so 3 is a valid index and 0, -1 and 4 are
    // out of range. VT_I2 is accepted as well as VT_I4. A boolean, an empty VARIANT and the
    // numeric text "1" are each refused as a type mismatch rather than converted.
    struct Case {
        VARIANT index;
        HRESULT expected;
    } cases[] = {
        {I4(0), com::DISP_E_BADINDEX},  {I4(4), com::DISP_E_BADINDEX},     {I4(-1), com::DISP_E_BADINDEX},
        {I2(3), S_OK},                  {flag, com::DISP_E_TYPEMISMATCH},  {Empty(), com::DISP_E_TYPEMISMATCH},
        {Text(u"1"), com::DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        Ref<IDispatch> item;
        // The VARIANT type is streamed so that a failing row can be identified.
        EXPECT_EQ(messages->Item(c.index, &item.p), c.expected) << c.index.vt;
        // The out pointer is set exactly when the call succeeds; every failure leaves it null.
        EXPECT_EQ(item.p != nullptr, c.expected == S_OK);
    }
    // A null out pointer gives E_POINTER even though index 1 is valid.
    EXPECT_EQ(messages->Item(I4(1), nullptr), com::E_POINTER);

    // The second item has no sender; the mail item is no appointment.
    Ref<IGWMessage> second;
    ASSERT_EQ(ItemAs(messages.p, 2, IID_IGWMessage, &second.p), S_OK);
    Ref<IDispatch> sender;
    // A member this item lacks is reported as DISP_E_MEMBERNOTFOUND, not as S_OK with a null
    // result.
    EXPECT_EQ(second->get_Sender(&sender.p), com::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(sender.p, nullptr);
    Ref<IGWAppointment> notAppointment;
    // Asking a mail item for the appointment interface fails through QueryInterface and leaves the
    // pointer null.
    EXPECT_EQ(com::Query(second.p, IID_IGWAppointment, &notAppointment.p), com::E_NOINTERFACE);
    EXPECT_EQ(notAppointment.p, nullptr);

    // Adds check their argument kinds too.
    Ref<IDispatch> added;
    // The class argument must be text, so an I4 there is a type mismatch.
    EXPECT_EQ(messages->Add(I4(1), I4(4), Empty(), &added.p), com::DISP_E_TYPEMISMATCH);
    // The second argument is refused when given as the text "4"; no conversion is made.
    EXPECT_EQ(messages->Add(Text(u"GW.MESSAGE.MAIL"), Text(u"4"), Empty(), &added.p), com::DISP_E_TYPEMISMATCH);
    // When the kinds are right but the class name is unknown, the result is E_INVALIDARG, so a bad
    // value is told apart from a bad kind.
    EXPECT_EQ(messages->Add(Text(u"NOT.A.CLASS"), I4(4), Empty(), &added.p), com::E_INVALIDARG);
    // A third argument of I4 is refused by its kind.
    EXPECT_EQ(messages->Add(Text(u"GW.MESSAGE.MAIL"), I4(4), I4(7), &added.p), com::DISP_E_TYPEMISMATCH);

    // The attachment of a file is no embedded message.
    Ref<IGWMessage> first;
    ASSERT_EQ(ItemAs(messages.p, 1, IID_IGWMessage, &first.p), S_OK);
    Ref<DIGWAttachments> attachments;
    ASSERT_EQ(Open(IID_DIGWAttachments, &attachments.p,
                   [&](IDispatch** o) { return first->get_Attachments(o); }),
              S_OK);
    Ref<IGWAttachment> file;
    // The first message's first attachment is a file, so it has no message to return.
    ASSERT_EQ(ItemAs(attachments.p, 1, IID_IGWAttachment, &file.p), S_OK);
    Ref<IDispatch> none;
    EXPECT_EQ(file->get_Message(&none.p), com::DISP_E_MEMBERNOTFOUND);

    // Members and fields that an entry lacks.
    Ref<IGWAddressBookEntries> entries;
    ASSERT_EQ(BookEntries(account.p, 2, &entries.p), S_OK);
    Ref<IGWAddressBookEntry> person;
    ASSERT_EQ(ItemAs(entries.p, 1, IID_IGWAddressBookEntry, &person.p), S_OK);
    Ref<IDispatch> members;
    // The first entry of this book is a single person, so asking for its group members fails.
    EXPECT_EQ(person->get_GroupMembers(&members.p), com::DISP_E_MEMBERNOTFOUND);
    Ref<IGWFields> fields;
    ASSERT_EQ(Open(IID_IGWFields, &fields.p, [&](IDispatch** o) { return person->get_Fields(o); }), S_OK);
    Ref<IDispatch> field;
    // Fields are looked up by name and number. An unknown field name is DISP_E_MEMBERNOTFOUND.
    EXPECT_EQ(fields->Item(Text(u"Birthday"), I4(1), &field.p), com::DISP_E_MEMBERNOTFOUND);
    // The second argument given as text is a type mismatch.
    EXPECT_EQ(fields->Item(Text(u"Last Name"), Text(u"1"), &field.p), com::DISP_E_TYPEMISMATCH);
    // A number in place of the name is taken as an index, and 3 is out of range for this entry's
    // fields.
    EXPECT_EQ(fields->Item(I4(3), Empty(), &field.p), com::DISP_E_BADINDEX);
}

// A query that Start accepts reports itself unfinished until Refresh has run twice, and only then
// gives its list.
TEST_F(PostOfficeTest, QueriesCompleteAfterTheSetRefreshes) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"ann", u"ann-secret-1", &account.p), S_OK);
    struct Case {
        const char16_t* expression;
        HRESULT started;
        LONG count;
    } cases[] = {
        {u"(SENT)", S_OK, 2}, {u"(TASK)", S_OK, 1}, {u"(PROJECT)", S_OK, 2}, {u"(NOTHING)", GW_E_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        Ref<IGWQuery> query;
        // A fresh query is made for each case, so no state carries over between rows.
        ASSERT_EQ(Open(IID_IGWQuery, &query.p, [&](IDispatch** o) { return account->CreateQuery(o); }), S_OK);
        com::Bstr text(com::SysAllocString(c.expression));
        ASSERT_EQ(query->put_Expression(text.p), S_OK);
        ASSERT_EQ(query->Start(), c.started) << com::Utf16ToUtf8(c.expression);
        Ref<IDispatch> list;
        if (c.started != S_OK) {
            // A query that did not start has no result list and answers E_FAIL.
            EXPECT_EQ(query->get_QueryMessages(&list.p), com::E_FAIL);
            continue;
        }
        // The sample mailbox completes its queries after two Refresh calls.
        VARIANT_BOOL done = com::VARIANT_TRUE;
        for (int refreshes = 0; refreshes < 2; ++refreshes) {
            ASSERT_EQ(query->get_Completed(&done), S_OK);
            EXPECT_EQ(done, com::VARIANT_FALSE) << refreshes;
            // The return value of Refresh is not checked; the two Completed readings are what the
            // test relies on.
            query->Refresh();
        }
        query->get_Completed(&done);
        EXPECT_EQ(done, com::VARIANT_TRUE);
        ASSERT_EQ(query->get_QueryMessages(&list.p), S_OK);
        Ref<IGWMessageList> messages;
        ASSERT_EQ(com::Query(list.p, IID_IGWMessageList, &messages.p), S_OK);
        LONG count = 0;
        messages->get_Count(&count);
        EXPECT_EQ(count, c.count) << com::Utf16ToUtf8(c.expression);
        // The body runs only for "(SENT)", where both results must be in the outgoing box. For the
        // other rows the condition is false at once.
        for (LONG i = 1; i <= count && c.expression == std::u16string(u"(SENT)"); ++i) {
            Ref<IGWMessage> m;
            ASSERT_EQ(ItemAs(messages.p, i, IID_IGWMessage, &m.p), S_OK);
            LONG box = 0;
            m->get_BoxType(&box);
            EXPECT_EQ(box, egwOutgoing);
        }
    }

    // A folder finds the listed items that it holds.
    Ref<IGWFolder> projects;
    OpenFolder(account.p, "Cabinet/Projects", &projects.p);
    Ref<IDispatch> list;
    // The account-wide "(PROJECT)" query finds two items, but this folder holds only one of them.
    ASSERT_EQ(projects->FindMessages(Text(u"(PROJECT)"), &list.p), S_OK);
    Ref<IGWMessageList> found;
    ASSERT_EQ(com::Query(list.p, IID_IGWMessageList, &found.p), S_OK);
    LONG count = 0;
    found->get_Count(&count);
    EXPECT_EQ(count, 1);
    Ref<IDispatch> none;
    // A folder search with no hits fails with the same code that Start gives.
    EXPECT_EQ(projects->FindMessages(Text(u"(NOTHING)"), &none.p), GW_E_NOT_FOUND);
}

}  // namespace
}  // namespace gw::testing
