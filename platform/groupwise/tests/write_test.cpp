// What the writers store, seen by another process: folders, mail with texts
// of every Unicode plane, recipients and file attachments, address-book
// entries with fields and group members. gwdump reads the post office while
// this process still holds it open.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "gw_fixture.h"
#include "run_program.h"

namespace gw::testing {
namespace {

using com::S_OK;

// Every plane that holds characters, and the ends of the basic plane.
const std::u16string kAllPlanes =
    u"A\u00E9\uD7FF\uE000\uFFFD \U00010348\U0002A6D6\U00031350\U000E0041\U000FFFFD\U0010FFFD";

// gwdump is run on the post-office directory and writes dump.json inside it, so dir must end with
// a separator. A non-zero exit is only an EXPECT failure. cJSON_Parse returns null on bad JSON,
// and the caller owns the tree and must delete it.
cJSON* Dump(const std::string& dir) {
    std::string out = dir + "dump.json";
    EXPECT_EQ(mapitools::testing::RunProgram({mapitools::testing::Program("gwdump"), dir, out}), 0);
    return cJSON_Parse(ReadFileBytes(out).c_str());
}

// A key made only of digits, such as "0", picks an array element; any other key picks an object
// member by exact case. cJSON's getters return null for a null node, so a missing step makes every
// later step null too.
cJSON* At(cJSON* node, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        char* end = nullptr;
        long index = std::strtol(key, &end, 10);
        node = *end == 0 ? cJSON_GetArrayItem(node, static_cast<int>(index))
                         : cJSON_GetObjectItemCaseSensitive(node, key);
    }
    return node;
}

std::string TextAt(cJSON* node, std::initializer_list<const char*> keys) {
    cJSON* v = At(node, keys);
    return cJSON_IsString(v) ? v->valuestring : "<none>";
}

TEST_F(PostOfficeTest, WritesReachAnotherProcess) {
    Ref<IGWAccount> account;
    ASSERT_EQ(LogOn(u"ann", u"ann-secret-1", &account.p), S_OK);
    Ref<IGWFolder> cabinet;
    ASSERT_EQ(Open(IID_IGWFolder, &cabinet.p, [&](IDispatch** o) { return account->get_Cabinet(o); }), S_OK);
    Ref<IGWFolders> folders;
    ASSERT_EQ(Open(IID_IGWFolders, &folders.p, [&](IDispatch** o) { return cabinet->get_Folders(o); }), S_OK);
    Ref<IDispatch> rawNew;
    // Adding the folder raises the cabinet's count to 2, so the cabinet held one folder before.
    ASSERT_EQ(folders->Add(Text(u"Imported"), Empty(), &rawNew.p), S_OK);
    LONG count = 0;
    folders->get_Count(&count);
    EXPECT_EQ(count, 2);
    Ref<IGWFolder> imported;
    ASSERT_EQ(com::Query(rawNew.p, IID_IGWFolder, &imported.p), S_OK);
    com::Bstr description(com::SysAllocString(u"Imported by Velmora Migrator"));
    ASSERT_EQ(imported->put_Description(description.p), S_OK);

    Ref<IGWMessages> messages;
    ASSERT_EQ(Open(IID_IGWMessages, &messages.p, [&](IDispatch** o) { return imported->get_Messages(o); }), S_OK);
    Ref<IDispatch> rawMessage;
    // These are the same Add arguments whose kinds the strictness test checks.
    ASSERT_EQ(messages->Add(Text(u"GW.MESSAGE.MAIL"), I4(4), Empty(), &rawMessage.p), S_OK);
    Ref<IGWMessage> message;
    ASSERT_EQ(com::Query(rawMessage.p, IID_IGWMessage, &message.p), S_OK);
    com::Bstr from(com::SysAllocString(u"Bob <bob@example.org>"));
    ASSERT_EQ(message->put_FromText(from.p), S_OK);
    Ref<IGWFormattedText> subject;
    ASSERT_EQ(Open(IID_IGWFormattedText, &subject.p, [&](IDispatch** o) { return message->get_Subject(o); }), S_OK);
    // The length is passed in UTF-16 code units, and each character above the basic plane counts
    // as two.
    com::Bstr subjectText(com::SysAllocStringLen(kAllPlanes.data(), static_cast<unsigned>(kAllPlanes.size())));
    ASSERT_EQ(subject->put_PlainText(subjectText.p), S_OK);
    com::Bstr back;
    ASSERT_EQ(subject->get_PlainText(&back.p), S_OK);
    // The subject comes back code unit for code unit, surrogate pairs included.
    EXPECT_EQ(com::View(back.p), kAllPlanes);
    ASSERT_EQ(message->put_Read(com::VARIANT_TRUE), S_OK);
    com::Bstr key;
    ASSERT_EQ(message->get_SourceKey(&key.p), S_OK);
    // A new message has an empty source key until one is put.
    EXPECT_EQ(com::View(key.p), u"") << "no key until one is put";
    com::Bstr newKey(com::SysAllocString(u"0123abcd"));
    ASSERT_EQ(message->put_SourceKey(newKey.p), S_OK);
    com::Bstr keyBack;
    ASSERT_EQ(message->get_SourceKey(&keyBack.p), S_OK);
    EXPECT_EQ(com::View(keyBack.p), u"0123abcd");

    Ref<IGWRecipients> recipients;
    ASSERT_EQ(Open(IID_IGWRecipients, &recipients.p, [&](IDispatch** o) { return message->get_Recipients(o); }), S_OK);
    Ref<IDispatch> recipient;
    ASSERT_EQ(recipients->Add(Text(u"Carl Copy <carl@example.org>"), I4(1), &recipient.p), S_OK);
    Ref<IDispatch> bad;
    // Recipient kind 7 is refused as an invalid argument, while kind 1 above is accepted.
    EXPECT_EQ(recipients->Add(Text(u"x"), I4(7), &bad.p), com::E_INVALIDARG);

    // Attachments take the file's bytes at once: the file may go afterwards.
    std::string source = dir() + "attach.bin";
    {
        std::ofstream out(source, std::ios::binary);
        // The string is built with an explicit length so the zero byte is written; the dump later
        // shows it as 00.
        out << std::string("\x01\x02\x00\x03", 4);
    }
    Ref<DIGWAttachments> attachments;
    ASSERT_EQ(Open(IID_DIGWAttachments, &attachments.p,
                   [&](IDispatch** o) { return message->get_Attachments(o); }),
              S_OK);
    VARIANT null;
    null.vt = com::VT_NULL;
    Ref<IDispatch> attachment;
    // VT_NULL is passed as the second argument and data.bin as the attachment name.
    ASSERT_EQ(attachments->Add(Text(com::Utf8ToUtf16(source)), null, Text(u"data.bin"), &attachment.p), S_OK);
    // The file is deleted at once. The attachment's bytes still appear in the dump, so Add read
    // them during the call.
    std::remove(source.c_str());
    Ref<IDispatch> missing;
    // A second Add of the deleted file fails, which shows Add reads the path during the call.
    EXPECT_NE(attachments->Add(Text(com::Utf8ToUtf16(source)), null, Text(u"gone.bin"), &missing.p), S_OK);

    // An address-book entry with its fields, and a group that links it.
    Ref<IGWAddressBookEntries> entries;
    ASSERT_EQ(BookEntries(account.p, 2, &entries.p), S_OK);
    Ref<IDispatch> rawPerson;
    // Name, address, address type, kind 1 and the source key "89ab", which is read back below.
    ASSERT_EQ(entries->Add(Text(u"Eve New"), Text(u"eve@example.org"), Text(u"SMTP"), I4(1), Text(u"89ab"), &rawPerson.p), S_OK);
    Ref<IGWAddressBookEntry> person;
    ASSERT_EQ(com::Query(rawPerson.p, IID_IGWAddressBookEntry, &person.p), S_OK);
    Ref<IGWFields> fields;
    ASSERT_EQ(Open(IID_IGWFields, &fields.p, [&](IDispatch** o) { return person->get_Fields(o); }), S_OK);
    Ref<IDispatch> field;
    ASSERT_EQ(fields->Add(Text(u"First Name"), I4(1), Text(u"Eve"), &field.p), S_OK);
    Ref<IDispatch> unknown, mobile;
    // The book knows "Mobile Phone" but not "Cellular Phone Number".
    EXPECT_EQ(fields->Add(Text(u"Cellular Phone Number"), I4(1), Text(u"555"), &unknown.p), GW_E_NOT_FOUND);
    ASSERT_EQ(fields->Add(Text(u"Mobile Phone"), I4(1), Text(u"555"), &mobile.p), S_OK);
    Ref<IDispatch> rawGroup;
    // Kind 4 makes a group; the address, type and key are left empty.
    ASSERT_EQ(entries->Add(Text(u"Friends"), Empty(), Empty(), I4(4), Empty(), &rawGroup.p), S_OK);
    Ref<IGWAddressBookEntry> group;
    ASSERT_EQ(com::Query(rawGroup.p, IID_IGWAddressBookEntry, &group.p), S_OK);
    Ref<IGWGroupMembers> members;
    ASSERT_EQ(Open(IID_IGWGroupMembers, &members.p, [&](IDispatch** o) { return group->get_GroupMembers(o); }), S_OK);
    com::Variant member;
    // The member is passed as a VT_DISPATCH holding the person entry; a name given as text is
    // refused just below.
    member.SetDispatch(person.p);
    ASSERT_EQ(members->Add(member.v, Empty()), S_OK);
    EXPECT_EQ(members->Add(Text(u"Eve New"), Empty()), com::DISP_E_TYPEMISMATCH);
    // Entries keep a key of the caller's own as messages do, given at the add
    // or put later.
    com::Bstr groupKey(com::SysAllocString(u"4567ef"));
    // The group's key is put after the add, while the person's key was given in Add.
    ASSERT_EQ(group->put_SourceKey(groupKey.p), S_OK);
    com::Bstr personKey, groupKeyBack;
    ASSERT_EQ(person->get_SourceKey(&personKey.p), S_OK);
    EXPECT_EQ(com::View(personKey.p), u"89ab");
    ASSERT_EQ(group->get_SourceKey(&groupKeyBack.p), S_OK);
    EXPECT_EQ(com::View(groupKeyBack.p), u"4567ef");

    // gwdump reads the files while this process still holds the post office open.
    cJSON* dump = Dump(dir());
    ASSERT_NE(dump, nullptr);
    cJSON* mailbox = At(dump, {"users", "0", "mailbox"});
    // JSON arrays count from 0, unlike Item. "Imported" is the second subfolder of mailbox folder
    // 3, after the one folder that was already there.
    cJSON* folder = At(mailbox, {"folders", "3", "folders", "1"});
    EXPECT_EQ(TextAt(folder, {"name"}), "Imported");
    EXPECT_EQ(TextAt(folder, {"description"}), "Imported by Velmora Migrator");
    cJSON* item = At(folder, {"items", "0"});
    EXPECT_EQ(TextAt(item, {"subject"}), com::Utf16ToUtf8(kAllPlanes));
    EXPECT_EQ(TextAt(item, {"from"}), "Bob <bob@example.org>");
    EXPECT_TRUE(cJSON_IsTrue(At(item, {"read"})));
    // Only the address part of "Name <address>" is stored as the recipient's email.
    EXPECT_EQ(TextAt(item, {"recipients", "0", "email"}), "carl@example.org");
    EXPECT_EQ(TextAt(item, {"attachments", "0", "name"}), "data.bin");
    EXPECT_EQ(TextAt(item, {"attachments", "0", "hex"}), "01020003");
    EXPECT_NE(TextAt(item, {"attachments", "0", "file_date"}), "<none>") << "the file's date stays with the attachment";
    cJSON* entriesJson = At(mailbox, {"address_books", "0", "entries"});
    // The book had four entries (0 to 3), so the new person is at index 4 and the group at index
    // 5.
    EXPECT_EQ(TextAt(entriesJson, {"4", "fields", "First Name"}), "Eve");
    EXPECT_EQ(TextAt(entriesJson, {"4", "fields", "Mobile Phone"}), "555");
    EXPECT_EQ(At(entriesJson, {"4", "fields", "Cellular Phone Number"}), nullptr);
    // The group's only member is recorded in the dump by the number 5.
    EXPECT_EQ(At(entriesJson, {"5", "members", "0"})->valueint, 5);
    cJSON_Delete(dump);
}

}  // namespace
}  // namespace gw::testing
