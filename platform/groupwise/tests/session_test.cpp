// A whole session through the object model, as the module walks it: logon,
// proxy, archive, the folder tree, messages with recipients, attachments and
// embedded messages three deep, calendar items, the trash, address books
// with fields and groups, and the document libraries. The fixture checks
// that releasing everything brings the live counts to zero.
#include "gw_fixture.h"

namespace gw::testing {
namespace {

using com::S_OK;

// When owner is set, each case checks the owner name of the account it logged on; owner is null
// exactly for the refused cases, where no account exists. "ANN" shows user names match regardless
// of case, while a wrong, empty or other user's password and an unknown user are all refused.
TEST_F(PostOfficeTest, LogonKindsAndProxy) {
    struct Case {
        const char16_t* user;
        const char16_t* password;
        HRESULT expected;
        const char* owner;
    } cases[] = {
        {u"", u"", S_OK, "Ann Example"},  // the default user, no password asked
        {u"ann", u"ann-secret-1", S_OK, "Ann Example"},
        {u"ANN", u"ann-secret-1", S_OK, "Ann Example"},
        {u"bob", u"bob-secret-2", S_OK, "Bob Sender"},
        {u"ann", u"bob-secret-2", GW_E_LOGIN_REFUSED, nullptr},
        {u"ann", u"", GW_E_LOGIN_REFUSED, nullptr},
        {u"nobody", u"x", GW_E_LOGIN_REFUSED, nullptr},
    };
    for (const Case& c : cases) {
        Ref<IGWAccount> account;
        // The user name goes into the failure message to tell which case failed.
        ASSERT_EQ(LogOn(c.user, c.password, &account.p), c.expected) << com::Utf16ToUtf8(c.user);
        if (!c.owner) continue;
        Ref<IGWAddress> address;
        ASSERT_EQ(Open(IID_IGWAddress, &address.p, [&](IDispatch** o) { return account->get_Owner(o); }), S_OK);
        EXPECT_EQ(Read([&](BSTR* t) { return address->get_DisplayName(t); }), c.owner);
    }

    // Ann may open Bob's mailbox; Bob may not open Ann's.
    for (bool multi : {false, true}) {
        Ref<IGWSession> session;
        ASSERT_EQ(NewSession(multi, &session.p), S_OK);
        Ref<IDispatch> login, proxied;
        // Both session kinds accept MultiLogin and proxying; Proxy before any login fails with
        // GW_E_NOT_LOGGED_IN.
        EXPECT_EQ(session->Proxy(Text(u"bob"), &proxied.p), GW_E_NOT_LOGGED_IN);
        ASSERT_EQ(session->MultiLogin(Text(u"ann"), Empty(), Text(u"ann-secret-1"), I2(0), Empty(), &login.p), S_OK);
        ASSERT_EQ(session->Proxy(Text(u"bob"), &proxied.p), S_OK);
        Ref<IGWAccount> bob;
        ASSERT_EQ(com::Query(proxied.p, IID_IGWAccount, &bob.p), S_OK);
        Ref<IGWFolder> mailbox;
        // Opening Bob's Mailbox shows the proxied account walks its own folder tree.
        OpenFolder(bob.p, "Mailbox", &mailbox.p);
        Ref<IDispatch> none;
        EXPECT_EQ(session->Proxy(Text(u"carl"), &none.p), GW_E_PROXY_REFUSED);
        // A refused proxy must leave the out pointer null.
        EXPECT_EQ(none.p, nullptr);
    }
    Ref<IGWSession> session;
    ASSERT_EQ(NewSession(false, &session.p), S_OK);
    Ref<IDispatch> login, proxied;
    ASSERT_EQ(session->Login(Text(u"bob"), Empty(), Text(u"bob-secret-2"), I2(0), Empty(), &login.p), S_OK);
    // Proxy rights run one way: logged on as Bob, opening Ann's mailbox is refused.
    EXPECT_EQ(session->Proxy(Text(u"ann"), &proxied.p), GW_E_PROXY_REFUSED);
}

TEST_F(PostOfficeTest, PasswordsAreKeptOnlyAsVerifiers) {
    // dir() ends with a slash, so the file name is appended directly; the empty check keeps a
    // missing file from passing the searches trivially.
    std::string file = ReadFileBytes(dir() + "postoffice.db");
    ASSERT_FALSE(file.empty());
    // Neither plaintext password may appear anywhere in the stored bytes.
    EXPECT_EQ(file.find("ann-secret-1"), std::string::npos);
    EXPECT_EQ(file.find("bob-secret-2"), std::string::npos);
}

TEST_F(PostOfficeTest, SessionStartNeedsComAndAPostOffice) {
    IGWSession* session = nullptr;
    // Undoing SetUp's CoInitialize makes creation fail; COM is started again at once so TearDown's
    // CoUninitialize stays balanced.
    com::CoUninitialize();
    EXPECT_EQ(NewSession(false, &session), com::CO_E_NOTINITIALIZED);
    com::CoInitialize(nullptr);
    // An interface ID given as the class ID names no registered class.
    EXPECT_EQ(CoCreateInstance(IID_IGWAccount, nullptr, 0, IID_IGWSession, reinterpret_cast<void**>(&session)),
              com::REGDB_E_CLASSNOTREG);
    // With the store pointed at a directory that does not exist, creation fails the same way and
    // session stays null.
    SetPostOffice(dir() + "missing/");
    EXPECT_EQ(NewSession(false, &session), com::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(session, nullptr);
    SetPostOffice(dir());
    ASSERT_EQ(NewSession(true, &session), S_OK);
    LONG major = 0, minor = -1;
    EXPECT_EQ(session->get_APIVersion(&major, &minor), S_OK);
    // Only the major number is checked, against a minimum of 2.
    EXPECT_GE(major, 2);
    // session is a raw pointer here, so it is released by hand; otherwise TearDown's LiveObjects
    // check fails.
    session->Release();
}

// Reads a message the way the mail reader does and gives a summary line;
// embedded messages are read the same way, nested in brackets.
std::string ReadMessage(IGWMessage* m, const std::string& dir, int* files) {
    // The summary starts with the class name; the subject follows in quotes only when get_Subject
    // answers exactly S_OK.
    std::string out = Read([&](BSTR* t) { return m->get_ClassName(t); });
    Ref<IDispatch> raw;
    if (m->get_Subject(&raw.p) == S_OK) {
        Ref<IGWFormattedText> subject;
        EXPECT_EQ(com::Query(raw.p, IID_IGWFormattedText, &subject.p), S_OK);
        out.append(" \"").append(Read([&](BSTR* t) { return subject->get_PlainText(t); })).append("\"");
    }
    Ref<IGWRecipients> recipients;
    EXPECT_EQ(Open(IID_IGWRecipients, &recipients.p, [&](IDispatch** o) { return m->get_Recipients(o); }), S_OK);
    LONG count = 0;
    recipients->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        Ref<IDispatch> item;
        EXPECT_EQ(recipients->Item(I4(i), &item.p), S_OK);
        Ref<DIGWRecipient> r;
        EXPECT_EQ(com::Query(item.p, IID_DIGWRecipient, &r.p), S_OK);
        LONG target = -1;
        r->get_TargetType(&target);
        out.append(" to").append(std::to_string(target)).append(":");
        out.append(Read([&](BSTR* t) { return r->get_EMailAddress(t); }));
    }
    Ref<DIGWAttachments> attachments;
    EXPECT_EQ(Open(IID_DIGWAttachments, &attachments.p, [&](IDispatch** o) { return m->get_Attachments(o); }), S_OK);
    attachments->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        Ref<IDispatch> item;
        EXPECT_EQ(attachments->Item(I4(i), &item.p), S_OK);
        Ref<IGWAttachment> a;
        EXPECT_EQ(com::Query(item.p, IID_IGWAttachment, &a.p), S_OK);
        LONG type = 0;
        a->get_ObjType(&type);
        // Embedded messages recurse with the same files counter, so saved parts are numbered
        // across the whole nesting: notes.txt becomes part1, IMAGE.BIN part2, and mime.822, three
        // levels down, part3.
        if (type == egwEmbeddedMessage) {
            Ref<IGWMessage> message;
            EXPECT_EQ(Open(IID_IGWMessage, &message.p, [&](IDispatch** o) { return a->get_Message(o); }), S_OK);
            out.append(" [").append(ReadMessage(message.p, dir, files)).append("]");
            continue;
        }
        // The counter is bumped before the path is built, so the first saved file is part1.
        std::string path = dir + "part" + std::to_string(++*files);
        Ref<IDispatch> none;
        // Only embedded messages answer Message; file attachments report DISP_E_MEMBERNOTFOUND.
        EXPECT_EQ(a->get_Message(&none.p), com::DISP_E_MEMBERNOTFOUND);
        com::Bstr wide(com::SysAllocString(com::Utf8ToUtf16(path).c_str()));
        EXPECT_EQ(a->Save(wide.p), S_OK);
        out.append(" ").append(Read([&](BSTR* t) { return a->get_FileName(t); }));
        // Each file attachment adds its name and the size of the saved file, as in notes.txt=12.
        out.append("=").append(std::to_string(ReadFileBytes(path).size()));
    }
    return out;
}

TEST_F(PostOfficeTest, MailboxReadsAsSeeded) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"ann", u"ann-secret-1", &account.p), S_OK);
    Ref<IGWFolder> mailbox;
    OpenFolder(account.p, "Mailbox", &mailbox.p);
    LONG type = 0;
    EXPECT_EQ(mailbox->get_FolderType(&type), S_OK);
    EXPECT_EQ(type, egwFolderMailbox);
    Ref<IGWMessages> messages;
    ASSERT_EQ(Open(IID_IGWMessages, &messages.p, [&](IDispatch** o) { return mailbox->get_Messages(o); }), S_OK);
    LONG count = 0;
    ASSERT_EQ(messages->get_Count(&count), S_OK);
    // The seeded mailbox holds exactly three messages; only the first is read in depth.
    ASSERT_EQ(count, 3);
    Ref<IGWMessage> first;
    ASSERT_EQ(ItemAs(messages.p, 1, IID_IGWMessage, &first.p), S_OK);
    int files = 0;
    // The expected line covers a non-ASCII subject, two recipients, two file attachments and three
    // nested embedded messages.
    EXPECT_EQ(ReadMessage(first.p, dir(), &files),
              "GW.MESSAGE.MAIL \"Grüße 📧 three deep\" to0:ann@example.org to1:carl@example.org notes.txt=12"
              " IMAGE.BIN=3 [GW.MESSAGE.MAIL \"level one\" [GW.MESSAGE.MAIL \"level two\" [GW.MESSAGE.MAIL"
              " \"level three\" mime.822=31]]]");
    // part2 is IMAGE.BIN; its three bytes include a NUL, so the expected string needs an explicit
    // length.
    EXPECT_EQ(ReadFileBytes(dir() + "part2"), std::string("\0\xff\x10", 3));
    com::DATE delivered = 0, created = 0;
    ASSERT_EQ(first->get_DeliveredDate(&delivered), S_OK);
    ASSERT_EQ(first->get_CreationDate(&created), S_OK);
    std::uint16_t dosDate = 0, dosTime = 0;
    // In DOS time the hour fills the top five bits, the minute the next six and seconds halved the
    // low five, so this value is 11:59:58.
    ASSERT_TRUE(com::VariantTimeToDosDateTime(created, &dosDate, &dosTime));
    EXPECT_EQ(dosTime, (11 << 11) | (59 << 5) | 29);
    // DATE counts days, so 2.0 / 86400 is two seconds between creation and delivery.
    EXPECT_NEAR(delivered - created, 2.0 / 86400, 1e-9);
    LONG priority = 0, box = 0;
    VARIANT_BOOL isPrivate = 0, read = 0;
    first->get_Priority(&priority);
    first->get_BoxType(&box);
    first->get_Private(&isPrivate);
    first->get_Read(&read);
    EXPECT_EQ(priority, 3);
    EXPECT_EQ(box, 1);
    EXPECT_EQ(isPrivate, com::VARIANT_TRUE);
    EXPECT_EQ(read, com::VARIANT_TRUE);
    EXPECT_EQ(Read([&](BSTR* t) { return first->get_MessageID(t); }), "<m1@example.org>");
    Ref<IGWFormattedText> text;
    ASSERT_EQ(Open(IID_IGWFormattedText, &text.p, [&](IDispatch** o) { return first->get_BodyText(o); }), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return text->get_PlainText(t); }), "Hello\nsecond line");
    Ref<IGWAddress> address;
    ASSERT_EQ(Open(IID_IGWAddress, &address.p, [&](IDispatch** o) { return first->get_Sender(o); }), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return address->get_EMailAddress(t); }), "bob@example.org");
}

TEST_F(PostOfficeTest, CalendarItemsAnswerTheirInterfaces) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"", u"", &account.p), S_OK);
    Ref<IGWFolder> calendar;
    OpenFolder(account.p, "Calendar", &calendar.p);
    Ref<IGWMessages> messages;
    ASSERT_EQ(Open(IID_IGWMessages, &messages.p, [&](IDispatch** o) { return calendar->get_Messages(o); }), S_OK);
    Ref<IGWAppointment> appointment;
    // Item 1 is an appointment and refuses IGWTask with E_NOINTERFACE; item 2 answers IGWTask and
    // item 3 IGWNote.
    ASSERT_EQ(ItemAs(messages.p, 1, IID_IGWAppointment, &appointment.p), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return appointment->get_Place(t); }), "Room 1");
    com::DATE start = 0, end = 0;
    appointment->get_StartDate(&start);
    appointment->get_EndDate(&end);
    // 1.0 / 24 of a day: the appointment lasts one hour.
    EXPECT_NEAR(end - start, 1.0 / 24, 1e-9);
    Ref<IGWTask> task;
    EXPECT_EQ(ItemAs(messages.p, 1, IID_IGWTask, &task.p), com::E_NOINTERFACE);
    ASSERT_EQ(ItemAs(messages.p, 2, IID_IGWTask, &task.p), S_OK);
    VARIANT_BOOL completed = 0;
    LONG number = 0;
    task->get_Completed(&completed);
    task->get_TaskPriorityNumber(&number);
    EXPECT_EQ(completed, com::VARIANT_TRUE);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(Read([&](BSTR* t) { return task->get_TaskPriority(t); }), "A");
    Ref<IGWNote> note;
    ASSERT_EQ(ItemAs(messages.p, 3, IID_IGWNote, &note.p), S_OK);
    SHORT flag = 0;
    note->get_NoteFlag(&flag);
    EXPECT_EQ(flag, 1);
}

TEST_F(PostOfficeTest, TrashArchiveAndFolderIds) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"ann", u"ann-secret-1", &account.p), S_OK);
    Ref<IGWTrash> trash;
    ASSERT_EQ(Open(IID_IGWTrash, &trash.p, [&](IDispatch** o) { return account->get_Trash(o); }), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return trash->get_Name(t); }), "Trash");
    // Refresh succeeds on the trash, and its first entry still yields a message.
    EXPECT_EQ(trash->Refresh(), S_OK);
    Ref<IGWTrashEntries> entries;
    ASSERT_EQ(Open(IID_IGWTrashEntries, &entries.p, [&](IDispatch** o) { return trash->get_TrashEntries(o); }), S_OK);
    Ref<IGWTrashEntry> entry;
    ASSERT_EQ(ItemAs(entries.p, 1, IID_IGWTrashEntry, &entry.p), S_OK);
    Ref<IDispatch> message;
    ASSERT_EQ(entry->get_Message(&message.p), S_OK);

    // The archive at the default path, with its own folders.
    com::Bstr path;
    ASSERT_EQ(account->get_DefaultPathToArchive(&path.p), S_OK);
    // The default archive path lies under the post office copy, as archives/ann with no trailing
    // slash.
    EXPECT_EQ(com::Utf16ToUtf8(com::View(path.p)), dir() + "archives/ann");
    VARIANT where;
    where.vt = com::VT_BSTR;
    where.bstrVal = path.p;
    Ref<IDispatch> rawArchive;
    // where borrows path's BSTR instead of going through Text, so the string stays owned by path
    // and is not added to the held texts.
    ASSERT_EQ(account->GetArchiveAccount(where, &rawArchive.p), S_OK);
    Ref<IGWAccount> archive;
    ASSERT_EQ(com::Query(rawArchive.p, IID_IGWAccount, &archive.p), S_OK);
    Ref<IGWFolder> archived;
    OpenFolder(archive.p, "Archived", &archived.p);
    Ref<IDispatch> none;
    // An archive path that does not exist gives GW_E_NOT_FOUND.
    EXPECT_EQ(account->GetArchiveAccount(Text(u"/nonexistent/archive"), &none.p), GW_E_NOT_FOUND);

    // A folder opens again by its FolderID through AllFolders.
    Ref<IGWFolder> projects;
    OpenFolder(account.p, "Cabinet/Projects", &projects.p);
    std::string id = Read([&](BSTR* t) { return projects->get_FolderID(t); });
    Ref<IGWFolders> all;
    ASSERT_EQ(Open(IID_IGWFolders, &all.p, [&](IDispatch** o) { return account->get_AllFolders(o); }), S_OK);
    Ref<IDispatch> again;
    // AllFolders looks items up by FolderID text; the last two lookups show that an unknown ID and
    // a plain folder name both fail with GW_E_NOT_FOUND.
    ASSERT_EQ(all->Item(Text(com::Utf8ToUtf16(id)), &again.p), S_OK);
    Ref<IGWFolder> folder;
    ASSERT_EQ(com::Query(again.p, IID_IGWFolder, &folder.p), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return folder->get_Name(t); }), "Projects");
    EXPECT_EQ(Read([&](BSTR* t) { return folder->get_Description(t); }), "Imported by Velmora Migrator");
    LONG shared = 0;
    folder->get_Shared(&shared);
    EXPECT_EQ(shared, 1);
    Ref<IDispatch> missing;
    EXPECT_EQ(all->Item(Text(u"GWF99999"), &missing.p), GW_E_NOT_FOUND);
    EXPECT_EQ(all->Item(Text(u"Projects"), &missing.p), GW_E_NOT_FOUND);
}

TEST_F(PostOfficeTest, AddressBooksWithFieldsAndGroups) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"", u"", &account.p), S_OK);
    Ref<IGWAddressBooks> books;
    ASSERT_EQ(Open(IID_IGWAddressBooks, &books.p, [&](IDispatch** o) { return account->get_AddressBooks(o); }), S_OK);
    LONG count = 0;
    books->get_Count(&count);
    // Book 1 is the system book; book 2 is the one the rest of the test opens.
    ASSERT_EQ(count, 2);
    std::vector<std::string> names;
    for (LONG i = 1; i <= count; ++i) {
        Ref<IDispatch> item;
        ASSERT_EQ(books->Item(I2(static_cast<SHORT>(i)), &item.p), S_OK);  // the module passes 16-bit numbers
        Ref<IGWCAddressBook> book;
        ASSERT_EQ(com::Query(item.p, IID_IGWCAddressBook, &book.p), S_OK);
        names.push_back(Read([&](BSTR* t) { return book->get_Name(t); }));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Novell GroupWise Address Book", "Frequent Contacts"}));

    Ref<IGWCAddressBook> book;
    ASSERT_EQ(ItemAs(books.p, 2, IID_IGWCAddressBook, &book.p), S_OK);
    Ref<IGWFieldDefinitions> defs;
    ASSERT_EQ(Open(IID_IGWFieldDefinitions, &defs.p,
                   [&](IDispatch** o) { return book->get_FieldDefinitions(o); }),
              S_OK);
    Ref<IGWFieldDefinition> def;
    // Field definitions are numbered from 1; the third in book 2 is "Mobile Phone".
    ASSERT_EQ(ItemAs(defs.p, 3, IID_IGWFieldDefinition, &def.p), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return def->get_Name(t); }), "Mobile Phone");

    Ref<IGWAddressBookEntries> entries;
    ASSERT_EQ(Open(IID_IGWAddressBookEntries, &entries.p,
                   [&](IDispatch** o) { return book->get_AddressBookEntries(o); }),
              S_OK);
    Ref<IGWAddressBookEntry> carl;
    ASSERT_EQ(ItemAs(entries.p, 1, IID_IGWAddressBookEntry, &carl.p), S_OK);
    Ref<IGWFields> fields;
    ASSERT_EQ(Open(IID_IGWFields, &fields.p, [&](IDispatch** o) { return carl->get_Fields(o); }), S_OK);
    Ref<IDispatch> rawField;
    // Item takes the field name and a second number, here I4(1); the value comes back as a BSTR
    // VARIANT held by value.
    ASSERT_EQ(fields->Item(Text(u"Last Name"), I4(1), &rawField.p), S_OK);
    Ref<IGWField> field;
    ASSERT_EQ(com::Query(rawField.p, IID_IGWField, &field.p), S_OK);
    com::Variant value;
    ASSERT_EQ(field->get_Value(&value.v), S_OK);
    ASSERT_EQ(value.v.vt, com::VT_BSTR);
    EXPECT_EQ(com::View(value.v.bstrVal), u"Copy");

    Ref<IGWAddressBookEntry> team;
    // Entry 3 is a group; its second member is read as an ordinary address book entry.
    ASSERT_EQ(ItemAs(entries.p, 3, IID_IGWAddressBookEntry, &team.p), S_OK);
    LONG kind = 0;
    team->get_EntryType(&kind);
    EXPECT_EQ(kind, egwEntryGroup);
    Ref<IGWGroupMembers> members;
    ASSERT_EQ(Open(IID_IGWGroupMembers, &members.p, [&](IDispatch** o) { return team->get_GroupMembers(o); }), S_OK);
    Ref<IGWAddressBookEntry> dora;
    ASSERT_EQ(ItemAs(members.p, 2, IID_IGWAddressBookEntry, &dora.p), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return dora->get_EMailAddress(t); }), "dora@example.org");
}

TEST_F(PostOfficeTest, DocumentLibrariesWithVersions) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"", u"", &account.p), S_OK);
    Ref<IGWDocumentLibraries> libraries;
    ASSERT_EQ(Open(IID_IGWDocumentLibraries, &libraries.p,
                   [&](IDispatch** o) { return account->get_DocumentLibraries(o); }),
              S_OK);
    Ref<IGWDocumentLibrary> library;
    ASSERT_EQ(ItemAs(libraries.p, 1, IID_IGWDocumentLibrary, &library.p), S_OK);
    Ref<IGWDocuments> documents;
    ASSERT_EQ(Open(IID_IGWDocuments, &documents.p, [&](IDispatch** o) { return library->get_Documents(o); }), S_OK);
    Ref<IGWDocumentIterator> iterator;
    ASSERT_EQ(Open(IID_IGWDocumentIterator, &iterator.p,
                   [&](IDispatch** o) { return documents->CreateDocumentIterator(o); }),
              S_OK);
    int seen = 0;
    // Next answers S_OK per document and S_FALSE at the end; any other result fails the test, and
    // exactly one document is expected.
    for (;;) {
        Ref<IDispatch> next;
        HRESULT hr = iterator->Next(&next.p);
        if (hr == com::S_FALSE) break;
        ASSERT_EQ(hr, S_OK);
        ++seen;
    }
    EXPECT_EQ(seen, 1);
    // Rewind returns the iterator to the start, so the next Next yields that same document again.
    ASSERT_EQ(iterator->Rewind(), S_OK);
    Ref<IGWDocument> document;
    // Next fills an IDispatch**, so it fits Open like any getter.
    ASSERT_EQ(Open(IID_IGWDocument, &document.p, [&](IDispatch** o) { return iterator->Next(o); }), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return document->get_Subject(t); }), "Plan: Q1/Q2");
    Ref<IGWDocumentVersions> versions;
    ASSERT_EQ(Open(IID_IGWDocumentVersions, &versions.p,
                   [&](IDispatch** o) { return document->get_DocumentVersions(o); }),
              S_OK);
    LONG count = 0;
    versions->get_Count(&count);
    ASSERT_EQ(count, 3);
    Ref<IGWDocumentVersion> latest;
    // Items are numbered from 1, so index count, here 3, is the last version.
    ASSERT_EQ(ItemAs(versions.p, count, IID_IGWDocumentVersion, &latest.p), S_OK);
    EXPECT_EQ(Read([&](BSTR* t) { return latest->get_OriginalFileType(t); }), "doc");
    EXPECT_EQ(Read([&](BSTR* t) { return latest->get_VersionDescription(t); }), "third and latest");
    // CopyOut writes the version's content to a file, whose four bytes are compared exactly.
    ASSERT_EQ(latest->CopyOut(Text(com::Utf8ToUtf16(dir() + "copy.doc"))), S_OK);
    EXPECT_EQ(ReadFileBytes(dir() + "copy.doc"), "\xd0\xcf\x11\xe0");
}

}  // namespace
}  // namespace gw::testing
