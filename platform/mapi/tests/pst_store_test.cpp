// Real personal folders files as read-only stores: the public corpus read
// through the PST service (folders, tables, values, named properties,
// streams, embedded exception items), writes refused, passwords checked and
// damaged files refused with a message naming the file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "mapi/mapi_text.h"
#include "msg_fixture.h"
#include "profile_fixture.h"

namespace mapi::testing {
namespace {

namespace fs = std::filesystem;

GUID PsetidAddress = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

fs::path Corpus(const char* name) { return fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "pst" / name; }

class PstStoreTest : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        if (!fs::is_directory(Corpus(""))) FAIL() << "tests/data/pst is absent";
    }

    // The PST service over a file, and its store.
    HRESULT OpenPst(const fs::path& path, Ref<IMsgStore>& store, const char* password = nullptr,
                    std::string* errorText = nullptr) {
        HRESULT hr = TempLogon("VLTmpPst", nullptr, session_);
        if (Failed(hr)) return hr;
        std::vector<SPropValue> props = {Text(PR_PST_PATH, path.c_str()), Text(PR_DISPLAY_NAME_A, "Real")};
        if (password) props.push_back(Text(PR_PST_PW_SZ_OLD, password));
        if (Failed(hr = AddService(session_.get(), "MSUPST MS", "Real", props, errorText))) return hr;
        return OpenStoreNamed(session_.get(), "Real", store);
    }

    void OpenDistList() { OpenTop(Corpus("dist-list.pst")); }

    // The store of a file and the top of its personal folders.
    void OpenTop(const fs::path& path) {
        ASSERT_EQ(OpenPst(path, store_), S_OK);
        SPropValue* subtree = nullptr;
        ASSERT_EQ(HrGetOneProp(store_.get(), PR_IPM_SUBTREE_ENTRYID, &subtree), S_OK);
        ASSERT_EQ(Open(subtree->Value.bin, top_.putUnknown()), S_OK);
        MAPIFreeBuffer(subtree);
    }

    HRESULT Open(const SBinary& eid, IUnknown** out, ULONG flags = 0) {
        ULONG type = 0;
        return store_->OpenEntry(eid.cb, eid.lpb, nullptr, flags, &type, out);
    }

    // A subfolder of the top by name.
    void Folder(const char* name, Ref<IMAPIFolder>& folder) {
        Ref<IMAPITable> table;
        ASSERT_EQ(top_->GetHierarchyTable(0, table.put()), S_OK);
        AllRows rows(table.get(), {PR_ENTRYID, PR_DISPLAY_NAME_W});
        for (ULONG r = 0; r < rows.size(); ++r)
            if (Utf16ToUtf8(rows.at(r, 1).Value.lpszW) == name) {
                ASSERT_EQ(Open(rows.at(r, 0).Value.bin, folder.putUnknown()), S_OK);
                return;
            }
        FAIL() << "no folder " << name;
    }

    // The contents table of a subfolder of the top.
    void Contents(const char* name, Ref<IMAPITable>& table) {
        Ref<IMAPIFolder> folder;
        Folder(name, folder);
        ASSERT_EQ(folder->GetContentsTable(0, table.put()), S_OK);
    }

    // The message of a folder whose class is given, through a restriction.
    void MessageOfClass(IMAPIFolder* folder, const char* cls, Ref<IMessage>& msg) {
        Ref<IMAPITable> table;
        ASSERT_EQ(folder->GetContentsTable(0, table.put()), S_OK);
        std::u16string wanted = Utf8ToUtf16(cls);
        SPropValue value{PR_MESSAGE_CLASS_W, 0, {}};
        value.Value.lpszW = wanted.data();
        SRestriction r{RES_PROPERTY, {}};
        r.res.resProperty = {RELOP_EQ, PR_MESSAGE_CLASS_W, &value};
        AllRows rows(table.get(), {PR_ENTRYID}, &r);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(Open(rows.at(0, 0).Value.bin, msg.putUnknown()), S_OK);
    }

    Ref<IMAPISession> session_;
    Ref<IMsgStore> store_;
    Ref<IMAPIFolder> top_;
};

TEST_F(PstStoreTest, FoldersTablesAndNamedValuesComeFromTheFile) {
    OpenDistList();
    Ref<IMAPITable> hierarchy;
    ASSERT_EQ(top_->GetHierarchyTable(0, hierarchy.put()), S_OK);
    AllRows folders(hierarchy.get(), {PR_DISPLAY_NAME_W});
    std::vector<std::string> names;
    for (ULONG r = 0; r < folders.size(); ++r) names.push_back(Utf16ToUtf8(folders.at(r, 0).Value.lpszW));
    EXPECT_NE(std::find(names.begin(), names.end(), "Calendar"), names.end());
    // The root's search and free/busy folders stay outside the subtree.
    EXPECT_EQ(std::find(names.begin(), names.end(), "Freebusy Data"), names.end());

    Ref<IMAPIFolder> contacts;
    Folder("Contacts", contacts);
    Ref<IMAPITable> contents;
    ASSERT_EQ(contacts->GetContentsTable(0, contents.put()), S_OK);
    EXPECT_EQ(TableRows(contents.get()), 2u);
    Ref<IMessage> list;
    MessageOfClass(contacts.get(), "IPM.DistList", list);
    EXPECT_EQ(TextProp(list.get(), PR_SUBJECT_W), "test dist list");

    // The members are the PSETID_Address values 0x8054 (one-offs and the
    // contact) under the file's name map; a name the file lacks has no id.
    MAPINAMEID members{&PsetidAddress, MNID_ID, {}};
    members.Kind.lID = 0x8054;
    MAPINAMEID absent{&PsetidAddress, MNID_ID, {}};
    absent.Kind.lID = 0x7777;
    MAPINAMEID* asked[] = {&members, &absent};
    SPropTagArray* ids = nullptr;
    ASSERT_EQ(list->GetIDsFromNames(2, asked, 0, &ids), MAPI_W_ERRORS_RETURNED);
    BufferGuard idsGuard{ids};
    EXPECT_GE(PROP_ID(ids->aulPropTag[0]), FIRST_NAMED_PROP_ID);
    EXPECT_EQ(PROP_TYPE(ids->aulPropTag[1]), PT_ERROR);
    SPropValue* value = nullptr;
    ASSERT_EQ(HrGetOneProp(list.get(), PROP_TAG(PT_MV_BINARY, PROP_ID(ids->aulPropTag[0])), &value), S_OK);
    EXPECT_EQ(value->Value.MVbin.cValues, 3u);
    MAPIFreeBuffer(value);
}

// The inbox receives; the entry ids the file holds in its values (the
// special folders the inbox names) open the folders they name.
TEST_F(PstStoreTest, TheInboxReceivesAndItsSpecialFolderIdsOpen) {
    OpenDistList();
    ULONG cb = 0;
    BYTE* eid = nullptr;
    ASSERT_EQ(store_->GetReceiveFolder(nullptr, 0, &cb, &eid, nullptr), S_OK);
    BufferGuard eidGuard{eid};
    Ref<IMAPIFolder> inbox;
    ASSERT_EQ(Open(SBinary{cb, eid}, inbox.putUnknown()), S_OK);
    EXPECT_EQ(TextProp(inbox.get(), PR_DISPLAY_NAME_W), "Inbox");
    SPropValue* contactsId = nullptr;
    ASSERT_EQ(HrGetOneProp(inbox.get(), PR_IPM_CONTACT_ENTRYID, &contactsId), S_OK);
    Ref<IMAPIFolder> contacts;
    EXPECT_EQ(Open(contactsId->Value.bin, contacts.putUnknown()), S_OK);
    MAPIFreeBuffer(contactsId);
    EXPECT_EQ(TextProp(contacts.get(), PR_DISPLAY_NAME_W), "Contacts");
}

TEST_F(PstStoreTest, EntryIdsAreTheSameOnEveryOpen) {
    std::vector<std::string> seen;
    for (int run = 0; run < 2; ++run) {
        OpenDistList();
        Ref<IMAPITable> table;
        Contents("Calendar", table);
        AllRows rows(table.get(), {PR_ENTRYID});
        ASSERT_EQ(rows.size(), 1u);
        const SBinary& eid = rows.at(0, 0).Value.bin;
        seen.emplace_back(reinterpret_cast<const char*>(eid.lpb), eid.cb);
        top_.put();
        store_.put();
        session_.put();
    }
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(PstStoreTest, ExceptionsOfARecurringAppointmentAreEmbeddedMessages) {
    OpenDistList();
    Ref<IMAPIFolder> calendar;
    Folder("Calendar", calendar);
    Ref<IMessage> appointment;
    MessageOfClass(calendar.get(), "IPM.Appointment", appointment);
    Ref<IMAPITable> attachments;
    ASSERT_EQ(appointment->GetAttachmentTable(0, attachments.put()), S_OK);
    AllRows rows(attachments.get(), {PR_ATTACH_NUM, PR_ATTACH_METHOD});
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> bodies;
    for (ULONG r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows.at(r, 1).Value.l, static_cast<LONG>(ATTACH_EMBEDDED_MSG));
        Ref<IAttach> attach;
        ASSERT_EQ(appointment->OpenAttach(static_cast<ULONG>(rows.at(r, 0).Value.l), nullptr, 0, attach.put()), S_OK);
        Ref<IMessage> exception;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, exception.putUnknown()), S_OK);
        std::string body = TextProp(exception.get(), PR_BODY_W);
        bodies.push_back(body.substr(0, body.find('\r')));

        // The body read as a stream in small pieces gives the same text.
        Ref<IStream> stream;
        ASSERT_EQ(exception->OpenProperty(PR_BODY_W, &IID_IStream, 0, 0, stream.putUnknown()), S_OK);
        std::u16string text;
        char16_t piece[3];
        ULONG got = 0;
        while (stream->Read(piece, sizeof piece, &got) == S_OK && got) text.append(piece, got / 2);
        EXPECT_EQ(Utf16ToUtf8(text.c_str()), body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"This is the appointment at 9", "This is the one at 10"}));
}

// The file keeps whether a message has attachments in its message flags
// only: the contents row and the message answer PR_HASATTACH from them, and
// the attachments read back with their names, sizes and content ids.
TEST_F(PstStoreTest, HasAttachComesFromTheMessageFlags) {
    OpenTop(Corpus("attachAndInline.pst"));
    Ref<IMAPITable> contents;
    ASSERT_EQ(top_->GetContentsTable(0, contents.put()), S_OK);
    AllRows rows(contents.get(), {PR_ENTRYID, PR_HASATTACH, PR_MESSAGE_FLAGS});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0, 2).Value.l, 0x19);
    ASSERT_EQ(rows.at(0, 1).ulPropTag, PR_HASATTACH);
    EXPECT_TRUE(rows.at(0, 1).Value.b);
    Ref<IMessage> message;
    ASSERT_EQ(Open(rows.at(0, 0).Value.bin, message.putUnknown()), S_OK);
    SPropValue* hasAttach = nullptr;
    ASSERT_EQ(HrGetOneProp(message.get(), PR_HASATTACH, &hasAttach), S_OK);
    EXPECT_TRUE(hasAttach->Value.b);
    MAPIFreeBuffer(hasAttach);

    Ref<IMAPITable> attachments;
    ASSERT_EQ(message->GetAttachmentTable(0, attachments.put()), S_OK);
    const ULONG contentId = PROP_TAG(PT_UNICODE, 0x3712);
    AllRows files(attachments.get(), {PR_ATTACH_NUM, PR_ATTACH_LONG_FILENAME_W, contentId});
    ASSERT_EQ(files.size(), 2u);
    const std::vector<std::tuple<std::string, size_t, std::string>> expected = {
        {"attach.png", 1558, ""}, {"image001.png", 809, "image001.png@01D78380.EF6DC500"}};
    for (ULONG r = 0; r < files.size(); ++r) {
        const auto& [name, size, id] = expected[r];
        EXPECT_EQ(Utf16ToUtf8(files.at(r, 1).Value.lpszW), name);
        EXPECT_EQ(files.at(r, 2).ulPropTag == contentId ? Utf16ToUtf8(files.at(r, 2).Value.lpszW) : "", id) << name;
        Ref<IAttach> attach;
        ASSERT_EQ(message->OpenAttach(static_cast<ULONG>(files.at(r, 0).Value.l), nullptr, 0, attach.put()), S_OK);
        Ref<IStream> data;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, 0, data.putUnknown()), S_OK);
        char chunk[4096];
        ULONG got = 0;
        size_t total = 0;
        while (data->Read(chunk, sizeof chunk, &got) == S_OK && got) total += got;
        EXPECT_EQ(total, size) << name;
    }
}

// CopyTo into a .msg file: values (named ones by name), the exception
// attachments and their embedded messages arrive in the file.
TEST_F(PstStoreTest, AMessageCopiesIntoAMsgFile) {
    OpenDistList();
    Ref<IMAPIFolder> calendar;
    Folder("Calendar", calendar);
    Ref<IMessage> appointment;
    MessageOfClass(calendar.get(), "IPM.Appointment", appointment);
    std::string path = dir_ + "appointment.msg";
    ASSERT_EQ(CopyToMsgFile(appointment.get(), path, 512, MAPI_UNICODE), S_OK);

    MsgFile copy;
    ASSERT_EQ(copy.Open(path), S_OK);
    EXPECT_EQ(TextProp(copy.message(), PR_SUBJECT_W), "Test appointment");
    GUID appointmentSet = {0x00062002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    MAPINAMEID recurring{&appointmentSet, MNID_ID, {}};
    recurring.Kind.lID = 0x8223;  // PidLidRecurring
    MAPINAMEID* asked[] = {&recurring};
    SPropTagArray* ids = nullptr;
    ASSERT_EQ(copy.message()->GetIDsFromNames(1, asked, 0, &ids), S_OK);
    BufferGuard idsGuard{ids};
    SPropValue* value = nullptr;
    ASSERT_EQ(HrGetOneProp(copy.message(), PROP_TAG(PT_BOOLEAN, PROP_ID(ids->aulPropTag[0])), &value), S_OK);
    EXPECT_TRUE(value->Value.b);
    MAPIFreeBuffer(value);
    Ref<IAttach> attach;
    ASSERT_EQ(copy.message()->OpenAttach(1, nullptr, 0, attach.put()), S_OK);
    Ref<IMessage> exception;
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, exception.putUnknown()), S_OK);
    EXPECT_EQ(TextProp(exception.get(), PR_BODY_W).rfind("This is the one at 10", 0), 0u);
}

TEST_F(PstStoreTest, EveryWriteAnswersNoAccess) {
    OpenDistList();
    Ref<IMAPIFolder> calendar;
    Folder("Calendar", calendar);
    Ref<IMessage> msg;
    MessageOfClass(calendar.get(), "IPM.Appointment", msg);
    Ref<IAttach> attach;
    ASSERT_EQ(msg->OpenAttach(0, nullptr, 0, attach.put()), S_OK);
    SPropValue subject = Text(PR_SUBJECT_A, "changed");
    ULONG subjectTag[] = {PR_SUBJECT_W};
    SPropTagArray one{1, subjectTag};
    struct Write {
        const char* name;
        std::function<HRESULT()> call;
    };
    Ref<IMessage> created;
    Ref<IMAPIFolder> folder;
    Ref<IUnknown> opened;
    Ref<IAttach> newAttach;
    ULONG num = 0;
    const std::vector<Write> writes = {
        {"SetProps", [&] { return msg->SetProps(1, &subject, nullptr); }},
        {"DeleteProps", [&] { return msg->DeleteProps(&one, nullptr); }},
        {"message SaveChanges", [&] { return msg->SaveChanges(0); }},
        {"attachment SetProps", [&] { return attach->SetProps(1, &subject, nullptr); }},
        {"CreateAttach", [&] { return msg->CreateAttach(nullptr, 0, &num, newAttach.put()); }},
        {"ModifyRecipients", [&] { return msg->ModifyRecipients(0, nullptr); }},
        {"SetReadFlag", [&] { return msg->SetReadFlag(0); }},
        {"OpenProperty to modify", [&] { return msg->OpenProperty(PR_BODY_W, &IID_IStream, 0, MAPI_MODIFY, opened.put()); }},
        {"CreateMessage", [&] { return calendar->CreateMessage(nullptr, 0, created.put()); }},
        {"CreateFolder", [&] { return calendar->CreateFolder(FOLDER_GENERIC, "New", nullptr, nullptr, 0, folder.put()); }},
        {"EmptyFolder", [&] { return calendar->EmptyFolder(0, nullptr, 0); }},
        {"folder SetProps", [&] { return calendar->SetProps(1, &subject, nullptr); }},
        {"store SetProps", [&] { return store_->SetProps(1, &subject, nullptr); }},
    };
    for (const Write& w : writes) EXPECT_EQ(w.call(), MAPI_E_NO_ACCESS) << w.name;
    EXPECT_EQ(TextProp(msg.get(), PR_SUBJECT_W), "Test appointment");
    SPropValue* mask = nullptr;
    ASSERT_EQ(HrGetOneProp(store_.get(), PR_STORE_SUPPORT_MASK, &mask), S_OK);
    EXPECT_EQ(mask->Value.l & (STORE_READONLY | STORE_MODIFY_OK | STORE_CREATE_OK), static_cast<LONG>(STORE_READONLY));
    MAPIFreeBuffer(mask);
}

TEST_F(PstStoreTest, APasswordMustMatchTheFilesChecksum) {
    Ref<IMsgStore> store;
    EXPECT_EQ(OpenPst(Corpus("passworded.pst"), store), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(OpenPst(Corpus("passworded.pst"), store, "not the password"), MAPI_E_LOGON_FAILED);
    // A file without a password opens whatever is given.
    EXPECT_EQ(OpenPst(Corpus("dist-list.pst"), store, "anything"), S_OK);
}

TEST_F(PstStoreTest, DamagedFilesAreRefusedNamingTheFile) {
    std::ifstream in(Corpus("dist-list.pst"), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Damage {
        const char* name;
        std::function<std::string()> bytes;
    };
    const std::vector<Damage> cases = {
        {"magic only", [] { return std::string("!BDN"); }},
        {"truncated after the header", [&] { return whole.substr(0, 4096); }},
        {"header overwritten", [&] { return whole.substr(0, 4) + std::string(508, '\xA5') + whole.substr(512); }},
        {"index pages gone", [&] { return whole.substr(0, 0x4400) + std::string(whole.size() - 0x4400, '\0'); }},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::string path = dir_ + "damaged.pst";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << d.bytes();
        Ref<IMsgStore> store;
        std::string text;
        EXPECT_EQ(OpenPst(path, store, nullptr, &text), MAPI_E_EXTENDED_ERROR);
        EXPECT_NE(text.find("damaged.pst cannot be read"), std::string::npos) << text;
        Ref<IMAPISession> direct;
        EXPECT_EQ(MAPILogonEx(0, path.c_str(), nullptr, 0, direct.put()), MAPI_E_LOGON_FAILED);
    }
}

TEST_F(PstStoreTest, AnUnreadableItemAnswersCorruptDataAndTheRestStaysReadable) {
    // The block of the distribution list's values scrambled on disk.
    std::ifstream in(Corpus("dist-list.pst"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t k = 0x14E00; k < 0x15000; ++k) bytes[k] ^= 0x5A;
    std::string path = dir_ + "one-bad-item.pst";
    std::ofstream(path, std::ios::binary) << bytes;
    OpenTop(path);
    Ref<IMAPITable> table;
    Contents("Contacts", table);
    AllRows rows(table.get(), {PR_ENTRYID});
    ASSERT_EQ(rows.size(), 2u);
    std::vector<HRESULT> opened;
    for (ULONG r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(PROP_TYPE(rows.at(r, 0).ulPropTag), PT_BINARY);
        Ref<IMessage> msg;
        opened.push_back(Open(rows.at(r, 0).Value.bin, msg.putUnknown()));
        if (opened.back() == S_OK) {
            EXPECT_EQ(TextProp(msg.get(), PR_MESSAGE_CLASS_W), "IPM.Contact");
        }
    }
    EXPECT_EQ(opened, (std::vector<HRESULT>{MAPI_E_CORRUPT_DATA, S_OK}));
}

// What a walk of a store from its root finds: every row of every hierarchy
// and contents table, and the folders among them that do not open.
struct StoreWalk {
    int folders = 0, messages = 0, unopened = 0;
};

void WalkFolder(IMsgStore* store, IMAPIFolder* folder, StoreWalk& walk) {
    Ref<IMAPITable> contents;
    if (folder->GetContentsTable(0, contents.put()) == S_OK) walk.messages += static_cast<int>(TableRows(contents.get()));
    Ref<IMAPITable> hierarchy;
    if (folder->GetHierarchyTable(0, hierarchy.put()) != S_OK) return;
    AllRows rows(hierarchy.get(), {PR_ENTRYID});
    for (ULONG r = 0; r < rows.size(); ++r) {
        ++walk.folders;
        Ref<IMAPIFolder> child;
        ULONG type = 0;
        const SPropValue& id = rows.at(r, 0);
        if (PROP_TYPE(id.ulPropTag) == PT_BINARY &&
            store->OpenEntry(id.Value.bin.cb, id.Value.bin.lpb, nullptr, 0, &type, child.putUnknown()) == S_OK)
            WalkFolder(store, child.get(), walk);
        else
            ++walk.unopened;
    }
}

// One byte flipped at each of a fixed set of positions of a public PST (every
// 256th byte with VELMORA_DAMAGE_SWEEP=all, as scripts/damage_sweep.sh runs
// it): where the folders of the sound file are all there, every message the
// sound file lists is a row still, one that opens or answers
// MAPI_E_CORRUPT_DATA, so that none a folder's own count names vanishes
// without a word.
TEST_F(PstStoreTest, AFlippedByteHidesNoMessageOfAFolder) {
    std::ifstream in(Corpus("dist-list.pst"), std::ios::binary);
    const std::string sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int logons = 0;
    const auto walk = [&](const std::string& bytes, StoreWalk& found) {
        const std::string path = dir_ + "sweep.pst";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const std::string name = "Sweep" + std::to_string(++logons);
        Ref<IMAPISession> session;
        Ref<IMsgStore> store;
        if (Failed(TempLogon(name.c_str(), nullptr, session)) ||
            Failed(AddService(session.get(), "MSUPST MS", name.c_str(),
                              {Text(PR_PST_PATH, path.c_str()), Text(PR_DISPLAY_NAME_A, name.c_str())}, nullptr)) ||
            Failed(OpenStoreNamed(session.get(), name.c_str(), store)))
            return false;
        Ref<IMAPIFolder> root;
        ULONG type = 0;
        if (store->OpenEntry(0, nullptr, nullptr, 0, &type, root.putUnknown()) != S_OK) return false;
        WalkFolder(store.get(), root.get(), found);
        return true;
    };
    StoreWalk clean;
    ASSERT_TRUE(walk(sound, clean));
    ASSERT_EQ(clean.unopened, 0);
    ASSERT_EQ(clean.messages, 4);
    std::vector<size_t> positions;
    const char* sweep = std::getenv("VELMORA_DAMAGE_SWEEP");
    if (sweep && !std::strcmp(sweep, "all")) {
        for (size_t p = 0; p < sound.size(); p += 256) positions.push_back(p);
    } else {
        // Bytes of folders' contents tables, each of which hid the messages
        // of its folder.
        positions = {39168, 71424, 102912, 149248};
    }
    for (const size_t p : positions) {
        std::string bytes = sound;
        bytes[p] = static_cast<char>(bytes[p] ^ 0xFF);
        StoreWalk found;
        if (!walk(bytes, found) || found.folders < clean.folders) continue;  // refused whole, or a folder lost
        EXPECT_GE(found.messages + found.unopened, clean.messages) << "byte " << p;
    }
}

// Every block and B-tree page is checked against its trailer when the store
// opens (libpff reads a block whose CRC does not match without a word): the
// store names each damaged one by block id and offset, and a sound file
// names none.
TEST_F(PstStoreTest, TheStoreNamesEachBlockWhoseTrailerDoesNotMatch) {
    std::ifstream in(Corpus("dist-list.pst"), std::ios::binary);
    const std::string sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        size_t position;
        const char* named;
    } cases[] = {
        {0, ""},  // the sound file
        // Data of blocks whose loss hid a folder.
        {22016, "block 0xE38 at offset 22016: its CRC does not match"},
        {76544, "block 0xF18 at offset 76096: its CRC does not match"},
        {113152, "block 0xF00 at offset 113152: its CRC does not match"},
        {123136, "block 0xED4 at offset 123008: its CRC does not match"},
        {85248, "node B-tree page 0xA30 at offset 84992: its CRC does not match"},
        // Data of messages' blocks, and a block's trailer.
        {71424, "block 0xBB0 at offset 71360: its CRC does not match"},
        {149248, "block 0x12D4 at offset 149248: its CRC does not match"},
        {22016 + 448 - 14, "block 0xE38 at offset 22016: its signature does not match"},
    };
    for (const auto& c : cases) {
        std::string bytes = sound;
        if (c.position) bytes[c.position] = static_cast<char>(bytes[c.position] ^ 0xFF);
        const std::string path = dir_ + "checked" + std::to_string(c.position) + ".pst";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        Ref<IMsgStore> store;
        ASSERT_EQ(OpenPst(path, store), S_OK) << c.position;
        SPropValue* damaged = nullptr;
        const HRESULT hr = HrGetOneProp(store.get(), PR_PST_DAMAGED_BLOCKS_W, &damaged);
        if (!*c.named) {
            EXPECT_EQ(hr, MAPI_E_NOT_FOUND);
        } else {
            ASSERT_EQ(hr, S_OK) << c.position;
            EXPECT_EQ(Utf16ToUtf8(damaged->Value.lpszW), std::string(c.named) + "\n");
        }
        MAPIFreeBuffer(damaged);
        session_.put();
    }
}

}  // namespace
}  // namespace mapi::testing
