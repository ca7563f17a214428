// Address books of the test mailbox read into contact and distribution-list
// records, the book lookup, and the user list.
#include "gw_address_books.h"
#include "gw_list_file.h"
#include "gw_module_fixture.h"
#include "gw_recipients.h"
#include "gw_site_names.h"

#include <algorithm>
#include <map>

namespace gw_testing {
namespace {

struct BookEntry {
    std::string first, last, display, company, phone, mobile, street2, birthday, prefix, email, title, notes;
    int entryType = -1;
    std::vector<std::string> members;  // "name|address"
};

struct BookCapture {
    std::vector<BookEntry> written;
    std::vector<int> statuses;
    int answer = 0;          // what OutputMsg answers
    int answerFrom = 0;      // from this output on
};

BookCapture* gBook = nullptr;
std::string gWorkDir;

int CaptureBookEntry(mdat* r, const char*, const char* WorkDir, int index) {
    BookEntry c;
    c.first = r->FirstName;
    c.last = r->LastName;
    c.display = r->DisplayName;
    c.company = r->Company;
    c.street2 = r->BusinessStreet2;
    c.phone = r->BusinessPhone;
    c.mobile = r->MobilePhone;
    c.birthday = r->Birthday;
    c.prefix = r->NamePrefix;
    c.email = r->Email;
    c.title = r->ApptTitle;
    char notes[256] = "";
    com_ReadNotes(r, notes, sizeof notes, WorkDir);
    c.notes = notes;
    c.entryType = r->entry_type;
    for (int i = 0; i < r->nrecip; ++i)
        c.members.push_back(std::string(r->RecipList[i]->RecipName) + "|" + r->RecipList[i]->RecipEmail);
    gBook->written.push_back(c);
    return index >= gBook->answerFrom ? gBook->answer : 0;
}

int CaptureBookStatus(mdat*, const char*, int status, int*, int*, int*) {
    gBook->statuses.push_back(status);
    return 0;
}

class AddressBookTest : public GroupWiseTest {
protected:
    // Converts the listed book of that name.
    int ConvertBook(const std::string& book, int* count) {
        const Texts folders = FolderTexts();
        for (size_t i = 0; i < folders.size(); ++i) {
            if (folders[i].rfind(book + " {", 0) != 0) continue;
            mdat record{};
            gBook = &capture_;
            const int answer = ConvertFolder(&record, CaptureBookEntry, static_cast<int>(i), "", "", "", "", 0, 0,
                                             nullptr, Dir().c_str(), count, nullptr, CaptureBookStatus);
            com_Deallocate_All(&record, Dir().c_str());
            return answer;
        }
        ADD_FAILURE() << book << " is not listed";
        return -1;
    }
    using Texts = std::vector<std::string>;
    BookCapture capture_;
};

TEST_F(AddressBookTest, EntriesBecomeContactsAndAList) {
    ASSERT_EQ(LogOn("ann", "ann-pw", 1), LOGON_OK);
    int count = -1;
    ASSERT_EQ(ConvertBook("Frequent Contacts", &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED, ITEM_CONVERTED, ITEM_SKIPPED,
                                                    ITEM_SKIPPED}));
    ASSERT_EQ(capture_.written.size(), 3u);
    const BookEntry& carl = capture_.written[0];
    EXPECT_EQ(carl.first, "Carl");
    EXPECT_EQ(carl.last, "Copy");
    EXPECT_EQ(carl.company, "Copy & Co");
    EXPECT_EQ(carl.phone, "555-1");   // "Phone Number" stands in for the office phone
    EXPECT_EQ(carl.mobile, "555-2");  // as "Mobile Phone" for the cellular one
    EXPECT_EQ(carl.birthday, "24/12/1970");
    EXPECT_EQ(carl.prefix, "Dr.");
    EXPECT_EQ(carl.email, "carl@example.org");
    EXPECT_EQ(carl.notes, "met at the fair");
    EXPECT_EQ(carl.entryType, ENTRY_PERSON);
    const BookEntry& dora = capture_.written[1];
    EXPECT_EQ(dora.last, "Dora Only");  // the entry's name when it has no first or last name
    EXPECT_EQ(dora.email, "dora@example.org");
    const BookEntry& team = capture_.written[2];
    EXPECT_EQ(team.entryType, ENTRY_DISTLIST);
    EXPECT_EQ(team.title, "Team");
    EXPECT_EQ(team.notes, "");
    EXPECT_EQ(team.members, (std::vector<std::string>{"Carl Copy|Carl Copy <carl@example.org>", "Dora|SMTP:dora@example.org"}));
    EXPECT_NE(Log().find("VL Info: skipping resource"), std::string::npos);
    EXPECT_NE(Log().find("VL Info: skipping empty contact"), std::string::npos);
}

TEST_F(AddressBookTest, GermanLocaleTurnsTheBirthday) {
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const int answer = LogOn("ann", "ann-pw", 1);
    if (old) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    ASSERT_EQ(answer, LOGON_OK);
    EXPECT_EQ(Settings().localeId, 1031);
    int count = 0;
    ASSERT_EQ(ConvertBook("Frequent Contacts", &count), 0);
    ASSERT_FALSE(capture_.written.empty());
    EXPECT_EQ(capture_.written[0].birthday, "12/24/1970");
}

// The target's answer counts: an entry it did not write stays unmarked, and
// a target that stops ends the book.
TEST_F(AddressBookTest, TargetAnswersAreReported) {
    ASSERT_EQ(LogOn("ann", "ann-pw", 1), LOGON_OK);
    capture_.answer = OUTPUT_NOT_WRITTEN;
    capture_.answerFrom = 0;
    int count = -1;
    ASSERT_EQ(ConvertBook("Frequent Contacts", &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>(5, ITEM_SKIPPED)));

    capture_ = {};
    capture_.answer = OUTPUT_STOP_JOB;
    ASSERT_EQ(ConvertBook("Frequent Contacts", &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(capture_.written.size(), 1u);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_SKIPPED}));
}

// A group whose members cannot be read ends the book as failed, with the
// entries before it counted.
TEST_F(AddressBookTest, UnreadableGroupEndsTheBook) {
    ASSERT_EQ(LogOn("ann", "ann-pw", 1), LOGON_OK);
    gw::Faults().failQueryInterface["groupmembers"] = 1;
    int count = -1;
    EXPECT_EQ(ConvertBook("Frequent Contacts", &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(capture_.written.size(), 2u);
    EXPECT_NE(Log().find("VL Warning: QueryInterface on IID_IGWGroupMembers Failed"), std::string::npos);
}

TEST_F(AddressBookTest, BookLookupByNameStandInAndNumber) {
    ASSERT_EQ(LogOn("ann", "ann-pw", 1, 0, "GROUPWISE", "Work"), LOGON_OK);
    int want = -1;
    std::string name;
    ASSERT_EQ(FindAddressBooks(&want, &name), 1);
    EXPECT_EQ(name, "Work");
    EXPECT_EQ(want, 2);
    Settings().bookName = "No Such Book";
    want = -1;
    ASSERT_EQ(FindAddressBooks(&want, &name), 1);
    EXPECT_EQ(name, "Frequent Contacts");
    want = 0;
    ASSERT_EQ(FindAddressBooks(&want, &name), 1);
    EXPECT_EQ(name, "Novell GroupWise Address Book");
    want = 3;
    EXPECT_EQ(FindAddressBooks(&want, &name), 0);
}

// Contacts and lists written into a book of a mailbox of its own and read
// back by the module's reader: a list's group links the contacts written
// before, a member of an unknown address becomes an entry of its own, and
// texts with the list file's separators come back whole.
class ContactWriterTest : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        const fs::path copy = Dir() + "po";
        fs::copy(SeededPostOffice(), copy, fs::copy_options::recursive);
        gw::SetPostOffice(copy.string() + "/");
    }
    static void Person(mdat* r, const char* first, const char* last, const char* email) {
        com_ResetObject(r);
        r->ObjectType = OBJ_CONTACT;
        com_strncpy(r->FirstName, first, sizeof r->FirstName - 1);
        com_strncpy(r->LastName, last, sizeof r->LastName - 1);
        com_strncpy(r->Email, email, sizeof r->Email - 1);
    }
    static void DistList(mdat* r, const char* name, const std::vector<std::pair<std::string, std::string>>& members) {
        com_ResetObject(r);
        r->ObjectType = OBJ_CONTACT;
        r->entry_type = ENTRY_DISTLIST;
        com_strncpy(r->ApptTitle, name, sizeof r->ApptTitle - 1);
        for (const auto& [member, address] : members) AddGWRecipient(r, RECIP_TO, member, address, 100);
    }
    int Write(mdat* r) { return WriteMsg(r, "", Dir().c_str(), 0); }
    // The first person of Book with that address, or null.
    static const BookEntry* Find(const std::vector<BookEntry>& Book, const std::string& Email) {
        const auto found = std::find_if(Book.begin(), Book.end(), [&](const BookEntry& c) { return c.email == Email; });
        return found == Book.end() ? nullptr : &*found;
    }
    std::vector<BookEntry> ReadBook(const std::string& book) {
        Logoff(0);
        EXPECT_EQ(LogOn("ann", "ann-pw", 1), LOGON_OK);
        capture_ = {};
        int count = 0;
        EXPECT_EQ(ConvertBook(book, &count), 0);
        return capture_.written;
    }
};

TEST_F(ContactWriterTest, ListsLinkTheContactsWrittenBefore) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat r{};
    ASSERT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
    Person(&r, "Carl", "Copy", "carl@example.org");
    com_strncpy(r.DisplayName, "Carl Q. Copy", sizeof r.DisplayName - 1);
    com_strncpy(r.Company, "Copy & Co", sizeof r.Company - 1);
    com_strncpy(r.MobilePhone, "555-2", sizeof r.MobilePhone - 1);
    com_strncpy(r.BusinessStreet2, "Mailstop 7", sizeof r.BusinessStreet2 - 1);
    ASSERT_TRUE(com_WriteNotes(&r, "met at the fair", Dir().c_str()));
    EXPECT_EQ(Write(&r), WRITE_OK);
    Person(&r, "太郎", "山田", "taro@example.jp");
    com_strncpy(r.DisplayName, "山田 太郎", sizeof r.DisplayName - 1);
    EXPECT_EQ(Write(&r), WRITE_OK);
    DistList(&r, "Team; one\nline", {{"Carl Q. Copy", "carl@example.org"}, {"New; Person\n", "new@example.org"},
                                  {"Name Only", ""}, {"山田 太郎", "taro@example.jp"}});
    EXPECT_EQ(Write(&r), WRITE_TAKEN);
    Person(&r, "", "Dora", "dora");  // no at sign: no address type
    EXPECT_EQ(Write(&r), WRITE_OK);
    EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
    EXPECT_FALSE(fs::exists(Dir() + "dlists.tmp"));
    com_Deallocate_All(&r, Dir().c_str());

    const std::vector<BookEntry> book = ReadBook("Work");
    std::map<std::string, int> byEmail;
    for (const BookEntry& c : book) ++byEmail[c.email];
    EXPECT_EQ(byEmail["carl@example.org"], 1);  // linked, not made again
    const auto team = std::find_if(book.begin(), book.end(), [](const BookEntry& c) { return c.entryType == ENTRY_DISTLIST; });
    ASSERT_NE(team, book.end());
    EXPECT_EQ(team->title, "Team; one\nline");
    // A member that is a contact of the book is named as the contact is:
    // by the display name it was written with.
    EXPECT_EQ(team->members, (std::vector<std::string>{"Carl Q. Copy|carl@example.org", "New; Person\n|new@example.org",
                                                       "Name Only|Name Only", "山田 太郎|taro@example.jp"}));
    const BookEntry* carl = Find(book, "carl@example.org");
    ASSERT_NE(carl, nullptr);
    EXPECT_EQ(carl->first, "Carl");
    EXPECT_EQ(carl->display, "Carl Q. Copy");
    EXPECT_EQ(carl->company, "Copy & Co");
    EXPECT_EQ(carl->mobile, "555-2");
    EXPECT_EQ(carl->street2, "Mailstop 7");
    EXPECT_EQ(carl->notes, "met at the fair");
    const BookEntry* taro = Find(book, "taro@example.jp");
    ASSERT_NE(taro, nullptr);
    EXPECT_EQ(taro->display, "山田 太郎");
    EXPECT_EQ(taro->first + " " + taro->last, "太郎 山田");
}

// A book that defines its fields keeps those it knows; the mobile number
// goes under the client's fixed name where the book lacks the cellular one.
TEST_F(ContactWriterTest, ContactsKeepTheFieldsTheBookDefines) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat r{};
    ASSERT_EQ(InitWrite(&r, "Frequent Contacts", 0, FCLASS_CONTACTS), INITWRITE_READY);
    Person(&r, "Eve", "Extra", "eve@example.org");
    com_strncpy(r.MobilePhone, "555-7", sizeof r.MobilePhone - 1);
    com_strncpy(r.Department, "not a field of this book", sizeof r.Department - 1);
    EXPECT_EQ(Write(&r), WRITE_OK);
    EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
    com_Deallocate_All(&r, Dir().c_str());
    EXPECT_NE(Log().find("VL Warning: Cannot add field Department"), std::string::npos);
    const std::vector<BookEntry> book = ReadBook("Frequent Contacts");
    const BookEntry* eve = Find(book, "eve@example.org");
    ASSERT_NE(eve, nullptr);
    EXPECT_EQ(eve->first, "Eve");
    EXPECT_EQ(eve->mobile, "555-7");
}

// A contact or group that cannot be made whole leaves nothing in the book.
TEST_F(ContactWriterTest, FailedEntriesLeaveNothingBehind) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat r{};
    ASSERT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
    gw::Faults().failEntryAdd = 1;
    Person(&r, "Not", "Added", "not@example.org");
    EXPECT_EQ(Write(&r), WRITE_ITEM_FAILED);
    gw::Faults().failQueryInterface["fields"] = 1;
    Person(&r, "No", "Fields", "nofields@example.org");
    EXPECT_EQ(Write(&r), WRITE_ITEM_FAILED);
    DistList(&r, "Broken", {{"Fresh", "fresh@example.org"}, {"Second", "second@example.org"}});
    EXPECT_EQ(Write(&r), WRITE_TAKEN);
    DistList(&r, "Kept", {{"Kept member", "kept@example.org"}});
    EXPECT_EQ(Write(&r), WRITE_TAKEN);
    gw::Faults().failMemberAdd = 1;
    EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
    com_Deallocate_All(&r, Dir().c_str());

    std::vector<std::string> names;
    for (const BookEntry& c : ReadBook("Work")) names.push_back(c.entryType == ENTRY_DISTLIST ? c.title : c.email);
    // The person made for Kept's member is read back as that member only.
    EXPECT_EQ(names, (std::vector<std::string>{"wes@example.org", "Kept"}));

    // Made again, the group links the people the book holds.
    ASSERT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
    DistList(&r, "Broken", {{"Wes", "wes@example.org"}, {"Kept member", "kept@example.org"}});
    EXPECT_EQ(Write(&r), WRITE_TAKEN);
    EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
    com_Deallocate_All(&r, Dir().c_str());
    names.clear();
    for (const BookEntry& c : ReadBook("Work")) {
        names.push_back(c.entryType == ENTRY_DISTLIST ? c.title : c.email);
        if (c.title == "Broken") {
            EXPECT_EQ(c.members, (std::vector<std::string>{"Wes|wes@example.org", "Kept member|kept@example.org"}));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"wes@example.org", "Kept", "Broken"}));
}

// A list among the members of another (no address, the name of a list of
// the folder, written before or after it) is that list's group, never a
// person made up with the list's name; where the book refuses the group as
// a member, the nested list's own members stand in, and the log says so.
class NestedListTest : public ContactWriterTest {
protected:
    // The members of each group of the book "Work", read back; no person
    // the book holds may be one made up with a list's name.
    std::map<std::string, std::vector<std::string>> Groups() {
        std::map<std::string, std::vector<std::string>> groups;
        for (const BookEntry& c : ReadBook("Work")) {
            if (c.entryType == ENTRY_DISTLIST) groups[c.title] = c.members;
            else EXPECT_NE(c.email.find('@'), std::string::npos) << "a person made up for a list: " << c.email;
        }
        return groups;
    }
    // The members of each group of the book after the lists were written.
    std::map<std::string, std::vector<std::string>> WriteNestedLists(bool refused) {
        EXPECT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        mdat r{};
        EXPECT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
        Person(&r, "Ann", "A", "a@example.org");
        EXPECT_EQ(Write(&r), WRITE_OK);
        DistList(&r, "Outer", {{"Inner One", ""}, {"Ann A", "a@example.org"}, {"Inner Two", ""}});
        EXPECT_EQ(Write(&r), WRITE_TAKEN);
        DistList(&r, "Inner One", {{"Bea", "b@example.org"}, {"Outer", ""}});
        EXPECT_EQ(Write(&r), WRITE_TAKEN);
        DistList(&r, "Inner Two", {{"Cy", "c@example.org"}});
        EXPECT_EQ(Write(&r), WRITE_TAKEN);
        if (refused) gw::Faults().failMemberAdd = 1;  // Outer's first member: the group Inner One
        EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
        com_Deallocate_All(&r, Dir().c_str());
        std::map<std::string, std::vector<std::string>> groups = Groups();
        EXPECT_EQ(groups["Inner One"], (std::vector<std::string>{"Bea|b@example.org", "Outer|"}));
        EXPECT_EQ(groups["Inner Two"], (std::vector<std::string>{"Cy|c@example.org"}));
        EXPECT_EQ(groups.size(), 3u);
        EXPECT_EQ(Log().find("its members are added instead") != std::string::npos, refused) << Log();
        return groups;
    }
};

TEST_F(NestedListTest, ANestedListIsItsGroup) {
    EXPECT_EQ(WriteNestedLists(false)["Outer"],
              (std::vector<std::string>{"Inner One|", "Ann A|a@example.org", "Inner Two|"}));
}

// The refused group's members stand in; its member Outer, the group being
// filled, adds nothing more.
TEST_F(NestedListTest, AGroupTheBookRefusesAsAMemberGivesItsMembers) {
    EXPECT_EQ(WriteNestedLists(true)["Outer"],
              (std::vector<std::string>{"Bea|b@example.org", "Ann A|a@example.org", "Inner Two|"}));
}

// A list among its own members: its group holds itself where the book
// takes it, else that member is left out and the log says so; never a
// person made up with the list's name. A re-run adds nothing twice.
class ListInItselfTest : public NestedListTest {
protected:
    std::vector<std::string> LoopMembers(bool refused) {
        EXPECT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        mdat r{};
        for (int run = 0; run < (refused ? 1 : 2); ++run) {
            EXPECT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
            DistList(&r, "Loop", {{"Loop", ""}, {"Bea", "b@example.org"}});
            EXPECT_EQ(Write(&r), WRITE_TAKEN);
            if (refused) gw::Faults().failMemberAdd = 1;  // Loop's first member: the group itself
            EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
            com_Deallocate_All(&r, Dir().c_str());
        }
        EXPECT_EQ(Log().find("The group Loop cannot hold itself") != std::string::npos, refused) << Log();
        const auto groups = Groups();
        EXPECT_EQ(groups.size(), 1u);
        return groups.count("Loop") ? groups.at("Loop") : std::vector<std::string>{};
    }
};

TEST_F(ListInItselfTest, HoldsItself) {
    EXPECT_EQ(LoopMembers(false), (std::vector<std::string>{"Loop|", "Bea|b@example.org"}));
}

TEST_F(ListInItselfTest, RefusedLeavesTheMemberOutAndSaysSo) {
    EXPECT_EQ(LoopMembers(true), (std::vector<std::string>{"Bea|b@example.org"}));
}

// A list an earlier run made into a group is that group among the members
// of a list written now, or where the book refuses it, its members: no
// person is made up with its name.
class EarlierGroupTest : public NestedListTest {
protected:
    std::vector<std::string> OuterMembers(bool refused) {
        EXPECT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        mdat r{};
        EXPECT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
        DistList(&r, "Inner One", {{"Bea", "b@example.org"}});
        EXPECT_EQ(Write(&r), WRITE_TAKEN);
        EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
        EXPECT_EQ(InitWrite(&r, "Work", 0, FCLASS_CONTACTS), INITWRITE_READY);
        DistList(&r, "Outer", {{"Inner One", ""}, {"Cy", "c@example.org"}});
        EXPECT_EQ(Write(&r), WRITE_TAKEN);
        if (refused) gw::Faults().failMemberAdd = 1;
        EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
        com_Deallocate_All(&r, Dir().c_str());
        std::map<std::string, std::vector<std::string>> groups = Groups();
        EXPECT_EQ(groups.size(), 2u);
        return groups["Outer"];
    }
};

TEST_F(EarlierGroupTest, IsTheMember) {
    EXPECT_EQ(OuterMembers(false), (std::vector<std::string>{"Inner One|", "Cy|c@example.org"}));
}

TEST_F(EarlierGroupTest, RefusedGivesItsMembers) {
    EXPECT_EQ(OuterMembers(true), (std::vector<std::string>{"Bea|b@example.org", "Cy|c@example.org"}));
}

TEST(GwListFile, LinesReadBackWhole) {
    const GwListLine lists[] = {
        {"Team", 2, {{"Carl", "carl@example.org"}, {"Dora", ""}}},
        {"a;b\\c\r\n", 1, {{"x;\n\r\n", "y\\;"}}},
        {"", 0, {}},
        {std::string(20000, 'n'), 5000, std::vector<std::pair<std::string, std::string>>(5000, {"m", "m@x"})},
    };
    for (const GwListLine& list : lists) {
        std::string line = FormatListLine(list);
        ASSERT_EQ(line.back(), '\n');
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fputs((line + line).c_str(), file);
        std::rewind(file);
        for (int copy = 0; copy < 2; ++copy) {
            const std::optional<std::string> read = ReadListLine(file);
            ASSERT_TRUE(read);
            GwListLine parsed;
            ASSERT_TRUE(ParseListLine(*read, &parsed));
            EXPECT_EQ(parsed.name, list.name);
            EXPECT_EQ(parsed.count, list.count);
            EXPECT_EQ(parsed.members, list.members);
        }
        EXPECT_FALSE(ReadListLine(file));
        std::fclose(file);
    }
    GwListLine parsed;
    EXPECT_FALSE(ParseListLine("no separator", &parsed));
    ASSERT_TRUE(ParseListLine("L;x;a;b;dangling", &parsed));
    EXPECT_EQ(parsed.count, 0);
    EXPECT_EQ(parsed.members.size(), 1u);
}

TEST_F(GroupWiseTest, UserListHoldsTheSystemBooksUsers) {
    const std::string out = Dir() + "users.txt";
    ASSERT_EQ(GetUserList("", out.c_str()), 1);
    EXPECT_EQ(ReadWholeFile(out),
              "Ann Example@gw.invalid;ann;ann\n"
              "Bob  Sender@gw.invalid;bob;bob\n"
              "Plain@gw.invalid;plain;plain\n");
    EXPECT_FALSE(Session().session);
    EXPECT_EQ(GetUserList("", (Dir() + "no/such/dir/users.txt").c_str()), 0);
}

TEST(GwAddressText, EntryAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"Carl Copy <carl@example.org>", "carl@example.org"},
        {"<x@y.org>", "x@y.org"},
        {"SMTP:dora@example.org", "dora@example.org"},
        {"\":\"q@example.org\"", "q@example.org"},
        {"NGW:ann.po.dom", "ann.po.dom"},
        {"a <b> no at sign", "a <b> no at sign"},
        {"plain@example.org", "plain@example.org"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CleanEntryAddress(in), out) << in;
}

TEST(GwAddressText, Birthdays) {
    EXPECT_EQ(BirthdayText("24.12.1970", 1031), "12/24/1970");
    EXPECT_EQ(BirthdayText("24.12.1970", 1033), "24/12/1970");
    EXPECT_EQ(BirthdayText("", 1031), "");
    EXPECT_EQ(BirthdayText("Christmas", 1031), "Christmas");
}

TEST(GwAddressText, DedupEmail) {
    struct Case {
        const char *name, *address, *wantName, *wantAddress;
    } const cases[] = {
        {"Carl <carl@x.org>", "", "Carl", "carl@x.org"},
        {"<carl@x.org>", "", "carl", "carl@x.org"},
        {"\"Ann\".GWIA", "ann@x.org", "Ann", "ann@x.org"},
        {"Ann", "?unknown", "Ann", ""},
        {"Ann", "\"ann@x.org\".extra", "Ann", "ann@x.org"},
    };
    for (const Case& c : cases) {
        std::string name = c.name, address = c.address;
        DedupEmail(name, address);
        EXPECT_EQ(name, c.wantName) << c.name;
        EXPECT_EQ(address, c.wantAddress) << c.name;
    }
}

// The module's debug lines wait for its own /DEBUG, even when velcore's log
// would take them.
TEST_F(GroupWiseTest, DedupEmailLogsTheAddressUnderDebugOnly) {
    Switches("/DEBUG^");
    std::string name = "Ann", address = "ann@x.org";
    DedupEmail(name, address);
    Settings().debug = true;
    name = "Bob";
    DedupEmail(name, address);
    const std::string log = Log();
    EXPECT_EQ(log.find("name=Ann"), std::string::npos) << log;
    EXPECT_NE(log.find("debug: in DedupEmail, name=Bob"), std::string::npos) << log;
}

}  // namespace
}  // namespace gw_testing

namespace gw_testing {
namespace {

TEST_F(GroupWiseTest, SiteRewriteUsesTheCodesAndTheNameList) {
    std::ofstream(Dir() + "hello.txt", std::ios::binary) << "Old Name;New Name\r\nann.po.hq;Ann at HQ\n";
    Switches("/PELLIS");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ASSERT_EQ(Session().nameList.size(), 2u);
    const GwSiteCodes saved = SiteCodes();
    SiteCodes() = {{"hq", "nyc"}, {"po", "ofc"}};
    const std::pair<const char*, const char*> cases[] = {
        {"HQ:ann@dom.PO", "[GWISE:dom.PO.ann]"},
        {"ann.po.nyc", "GWISE:nyc.po.ann[GWISE:nyc.po.ann]"},
        {"ann.po.hq;extra", "GWISE:hq.po.ann[GWISE:hq.po.ann]"},
        {"old name", "New Name"},
        {"Acme Inc. Sales", "Acme Inc Sales"},
        {"J. Doe", "J. Doe"},
        {"x:ann@dom.po", "x:ann@dom.po"},
    };
    for (const auto& [in, out] : cases) {
        std::string name = in;
        RewriteSiteAddress(name);
        EXPECT_EQ(name, out) << in;
    }
    SiteCodes() = saved;
}

TEST_F(GroupWiseTest, MissingNameListIsLogged) {
    Switches("/PELLIS");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    EXPECT_NE(Log().find("VL Warning: Cannot open hello.txt (" + Dir() + "hello.txt)"), std::string::npos);
}

}  // namespace
}  // namespace gw_testing
