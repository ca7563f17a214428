#include "gw_contact_writer.h"

#include "gw_address_books.h"
#include "gw_field_names.h"
#include "gw_item_keys.h"
#include "gw_item_text.h"
#include "gw_list_file.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "module.h"
#include "reader_text.h"
#include "velcore.h"

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kListFile[] = "dlists.tmp";
constexpr char kMobilePhoneFallback[] = "Mobile Phone";
constexpr size_t kCommentsSize = 16384;
constexpr long kFieldTypeText = 1;
constexpr int kGermanLocaleId = 1031;

struct ContactWriter {
    Ref<gw::IGWAddressBookEntries> entries;
    // The contacts written into the book, for the groups to link by address
    // (the first contact of an address wins).
    std::deque<Ref<gw::IGWAddressBookEntry>> contacts;
    std::unordered_map<std::string, size_t> byAddress;
    // The people the book held before, by address (their place in the
    // entries, from 1): a group made again on a re-run links them too.
    std::unordered_map<std::string, long> inBook;
    // The groups the book held before, by name (their place in the entries):
    // a list among a group's members may be one an earlier run made.
    std::unordered_map<std::string, long> groupsInBook;
    // The source keys the book's entries carry: a contact or group an
    // earlier run wrote is not written again.
    ItemKeys keys;
    std::FILE* lists = nullptr;
    std::string listPath;
    int listed = 0;  // the lines of the list file, each a list answered as taken
    std::vector<std::string> listKeys;  // the source key of each line's list
};
ContactWriter gWriter;

std::string AddressType(const std::string& Address) {
    return Address.find('@') != std::string::npos ? "SMTP" : "";
}

// Adds a person or group entry to the book, carrying Key from the start.
bool AddEntry(const std::string& Display, const std::string& Address, long Kind, const std::string& Key,
              Ref<gw::IGWAddressBookEntry>* Entry) {
    Ref<com::IDispatch> added;
    com::Variant none;
    const com::HRESULT hr =
        Kind == gw::egwEntryGroup
            ? gWriter.entries->Add(TextArg(Display).v, none.v, none.v, I4Arg(Kind).v, KeyArg(Key).v, &added.p)
            : gWriter.entries->Add(TextArg(Display).v, TextArg(Address).v, TextArg(AddressType(Address)).v,
                                   I4Arg(Kind).v, KeyArg(Key).v, &added.p);
    if (com::Failed(hr) || !added) return false;
    if (com::Failed(com::Query(added.p, gw::IID_IGWAddressBookEntry, &Entry->p))) {
        com_Log("VL Warning: QueryInterface on IID_IGWAddressBookEntry Failed");
        return false;
    }
    return true;
}

void Remove(gw::IGWAddressBookEntry* Entry, const std::string& Name) {
    if (com::Failed(Entry->Delete())) com_Log("VL Warning: Unable to delete the half-written entry %s", Name.c_str());
}

// The display name of a contact: the source's own (a family name first, a
// middle name, stay as they are), else its first and last name.
std::string DisplayName(const mdat* Record) {
    if (Record->DisplayName[0]) return Record->DisplayName;
    std::string name = std::string(Record->FirstName) + " " + Record->LastName;
    if (!Record->FirstName[0] || !Record->LastName[0]) name = Record->FirstName[0] ? Record->FirstName : Record->LastName;
    return name;
}

// Notes a list as one line of the list file; a line the file refuses is cut
// back out of it, so the file's lines stay those answered as taken.
int NoteList(const mdat* Record) {
    GwListLine list{Record->ApptTitle, Record->nrecip, {}};
    for (int i = 0; i < Record->nrecip; ++i)
        if (const mdat_recip* r = Record->RecipList[i]) list.members.emplace_back(r->RecipName, r->RecipEmail);
    const std::string line = FormatListLine(list);
    const long at = std::ftell(gWriter.lists);
    if (at >= 0 && std::fwrite(line.data(), 1, line.size(), gWriter.lists) == line.size() && std::fflush(gWriter.lists) == 0) {
        ++gWriter.listed;
        gWriter.listKeys.push_back(CurrentItemKey());
        return WRITE_TAKEN;
    }
    com_Log("VL Error: Unable to write the list file %s", gWriter.listPath.c_str());
    std::clearerr(gWriter.lists);
    if (at < 0 || ftruncate(fileno(gWriter.lists), at) != 0 || std::fseek(gWriter.lists, at, SEEK_SET) != 0) {
        // The file no longer says which lists were taken: no further list is.
        std::fclose(gWriter.lists);
        gWriter.lists = nullptr;
    }
    return WRITE_ITEM_FAILED;
}

// Notes a written contact for the groups to link.
void KeepContact(const std::string& Address, Ref<gw::IGWAddressBookEntry>* Entry) {
    gWriter.byAddress.emplace(CleanEntryAddress(Address), gWriter.contacts.size());
    std::swap(gWriter.contacts.emplace_back().p, Entry->p);
}

// True for a contact an earlier run wrote, which the book holds by its key;
// the groups link that entry as they would a contact written now.
bool FoundContact(const std::string& Key, const mdat* Record) {
    const auto found = Key.empty() ? gWriter.keys.end() : gWriter.keys.find(Key);
    if (found == gWriter.keys.end()) return false;
    com_Log("VL Info: %s %s is in the address book already", Record->FirstName, Record->LastName);
    if (found->second == 0) return true;  // written by this session and kept then
    Ref<gw::IGWAddressBookEntry> entry;
    if (com::Succeeded(ItemAs(gWriter.entries.p, I4Arg(found->second).v, gw::IID_IGWAddressBookEntry, &entry.p)))
        KeepContact(Record->Email, &entry);
    else
        com_Log("VL Warning: Unable to open the entry of %s %s for its groups", Record->FirstName, Record->LastName);
    return true;
}

int WriteContact(mdat* Record, const char* WorkDir) {
    const std::string key = CurrentItemKey();
    if (FoundContact(key, Record)) return WRITE_OK;
    const std::string display = DisplayName(Record);
    DebugLine("debug: after Display Name");
    const std::string address = Record->Email;
    DebugLine("debug: email type=" + AddressType(address));
    DebugLine("debug: at Add");
    Ref<gw::IGWAddressBookEntry> entry;
    if (!AddEntry(com::Utf16ToUtf8(GwWriteText(display)), address, gw::egwEntryUser, PartialItemKey(key), &entry)) {
        com_Log("VL Warning: AddressBookEntries->Add failed");
        return WRITE_ITEM_FAILED;
    }
    DebugLine("debug: at get_Fields");
    Ref<gw::IGWFields> fields;
    if (com::Failed(OpenAs(gw::IID_IGWFields, &fields.p, [&](com::IDispatch** o) { return entry->get_Fields(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWFields Failed");
        Remove(entry.p, display);
        return WRITE_ITEM_FAILED;
    }
    DebugLine("debug: at ReadNotes");
    DebugLine("debug: at AddAllAddrFields");
    // Whole: the comments field takes what it holds, and a cut is logged there.
    AddAllAddrFields(Record, ReadWholeNotes(Record, WorkDir), fields.p);
    if (!StampItemKey(entry.p, key, &gWriter.keys)) {
        com_Log("VL Warning: Unable to keep the source key with %s", display.c_str());
        Remove(entry.p, display);
        return WRITE_ITEM_FAILED;
    }
    KeepContact(address, &entry);
    DebugLine("debug: nContacts=" + std::to_string(gWriter.contacts.size()));
    return WRITE_OK;
}

// The people of the book as it stands, by address, and its groups by name.
void IndexBook() {
    com::LONG count = 0;
    gWriter.entries->get_Count(&count);
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWAddressBookEntry> entry;
        com::LONG type = 0;
        if (com::Failed(ItemAs(gWriter.entries.p, I4Arg(i).v, gw::IID_IGWAddressBookEntry, &entry.p)) ||
            com::Failed(entry->get_EntryType(&type)))
            continue;
        if (type == gw::egwEntryUser)
            gWriter.inBook.emplace(CleanEntryAddress(ReadText([&](com::BSTR* b) { return entry->get_EMailAddress(b); })), i);
        else if (type == gw::egwEntryGroup)
            gWriter.groupsInBook.emplace(ReadText([&](com::BSTR* b) { return entry->get_DisplayName(b); }), i);
    }
}

// The entries a group links: contacts of this folder and people the book
// held stay; people made for the group go again when the group fails.
struct GroupEntries {
    std::deque<Ref<gw::IGWAddressBookEntry>> found, made;
};

// A group member: the contact written with its address, else the person of
// the book with it, else a new person entry. Addresses are compared as
// GroupWise gives them to a reader, without a name or type prefix.
gw::IGWAddressBookEntry* MemberEntry(const std::string& Name, const std::string& Member, GroupEntries* Entries) {
    const std::string address = CleanEntryAddress(Member);
    if (const auto found = gWriter.byAddress.find(address); found != gWriter.byAddress.end())
        return gWriter.contacts[found->second].p;
    if (const auto held = gWriter.inBook.find(address); held != gWriter.inBook.end()) {
        Ref<gw::IGWAddressBookEntry>& entry = Entries->found.emplace_back();
        if (com::Succeeded(ItemAs(gWriter.entries.p, I4Arg(held->second).v, gw::IID_IGWAddressBookEntry, &entry.p)))
            return entry.p;
    }
    Ref<gw::IGWAddressBookEntry>& made = Entries->made.emplace_back();
    if (!AddEntry(com::Utf16ToUtf8(GwWriteText(Name)), address, gw::egwEntryUser, GroupMemberKey(address), &made)) {
        Entries->made.pop_back();
        return nullptr;
    }
    return made.p;
}

// What a group's member is known by among those it has: a person by its
// address, a group (which has none) by its name.
std::string GroupMemberIdentity(const std::string& Address) { return CleanEntryAddress(Address); }
std::string NestedGroupIdentity(const std::string& Name) { return "\x01group " + Name; }

// How often each member is among those a group has; false when they cannot
// be read.
bool CountMembers(gw::IGWGroupMembers* Members, std::unordered_map<std::string, int>* Held) {
    com::LONG count = 0;
    if (com::Failed(Members->get_Count(&count))) return false;
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWAddressBookEntry> member;
        com::LONG type = 0;
        if (com::Failed(ItemAs(Members, I4Arg(i).v, gw::IID_IGWAddressBookEntry, &member.p)) ||
            com::Failed(member->get_EntryType(&type)))
            return false;
        if (type == gw::egwEntryGroup)
            ++(*Held)[NestedGroupIdentity(ReadText([&](com::BSTR* b) { return member->get_DisplayName(b); }))];
        else
            ++(*Held)[GroupMemberIdentity(ReadText([&](com::BSTR* b) { return member->get_EMailAddress(b); }))];
    }
    return true;
}

// The lists of the folder's list file, with their groups once opened: a
// member without an address that names another of them is that list.
struct FolderLists {
    std::vector<GwListLine> lines;
    std::vector<std::string> keys;
    std::deque<Ref<gw::IGWAddressBookEntry>> groups;  // of each line; null when none
    std::unordered_map<std::string, size_t> byName;  // the first list of a name

    // The list a member names (Self itself when it names its own list), or -1.
    long Nested(size_t Self, const std::string& Name, const std::string& Email) const {
        if (!Email.empty()) return -1;
        if (Name == lines[Self].name) return static_cast<long>(Self);
        const auto found = byName.find(Name);
        return found == byName.end() ? -1 : static_cast<long>(found->second);
    }
};

class GroupFiller {
public:
    GroupFiller(FolderLists& Lists, size_t Index, GroupEntries& Entries)
        : lists_(Lists), index_(Index), entries_(Entries) {}

    // Adds the members of the list to its group, but for those it has
    // already (a group an earlier run made and died in); false at the first
    // that fails.
    bool Fill() {
        gw::IGWAddressBookEntry* group = lists_.groups[index_].p;
        if (com::Failed(OpenAs(gw::IID_IGWGroupMembers, &members_.p,
                               [&](com::IDispatch** o) { return group->get_GroupMembers(o); }))) {
            com_Log("VL Warning: QueryInterface on IID_IGWGroupMembers Failed");
            return false;
        }
        if (!CountMembers(members_.p, &held_)) {
            com_Log("VL Warning: Unable to read the members the group has");
            return false;
        }
        visited_.assign(lists_.lines.size(), false);
        return AddListMembers(index_);
    }

private:
    bool AddListMembers(size_t list) {
        visited_[list] = true;
        for (const auto& [name, email] : lists_.lines[list].members) {
            const long nested = lists_.Nested(list, name, email);
            const auto held = email.empty() && nested < 0 ? gWriter.groupsInBook.find(name) : gWriter.groupsInBook.end();
            const bool itself = nested == static_cast<long>(list) && list == index_;
            const bool added = itself                              ? AddItself(name)
                               : nested >= 0                       ? AddNested(static_cast<size_t>(nested), name)
                               : held != gWriter.groupsInBook.end() ? AddBookGroup(held->second, name)
                                                                    : AddPerson(name, email);
            if (!added) return false;
        }
        return true;
    }

    // A group the book held before (an earlier run's): the group, or where
    // the book refuses it as a member, the members it has.
    bool AddBookGroup(long place, const std::string& name) {
        DebugLine("debug: member group=" + name);
        if (Held(NestedGroupIdentity(name))) return true;
        Ref<gw::IGWAddressBookEntry>& entry = entries_.found.emplace_back();
        Ref<gw::IGWGroupMembers> theirs;
        com::LONG count = 0;
        if (com::Failed(ItemAs(gWriter.entries.p, I4Arg(place).v, gw::IID_IGWAddressBookEntry, &entry.p)) ||
            com::Failed(OpenAs(gw::IID_IGWGroupMembers, &theirs.p,
                               [&](com::IDispatch** o) { return entry->get_GroupMembers(o); })) ||
            com::Failed(theirs->get_Count(&count))) {
            com_Log("VL Warning: Unable to open the group %s", name.c_str());
            return false;
        }
        const com::HRESULT hr = AddEntryToGroup(entry.p);
        if (com::Succeeded(hr)) return true;
        com_Log("VL Warning: The group %s cannot hold the group %s (%x); its members are added instead",
                lists_.lines[index_].name.c_str(), name.c_str(), static_cast<unsigned>(hr));
        for (com::LONG i = 1; i <= count; ++i) {
            Ref<gw::IGWAddressBookEntry>& member = entries_.found.emplace_back();
            if (com::Failed(ItemAs(theirs.p, I4Arg(i).v, gw::IID_IGWAddressBookEntry, &member.p)) ||
                com::Failed(AddEntryToGroup(member.p))) {
                com_Log("VL Warning: group member add failed");
                return false;
            }
        }
        return true;
    }

    bool AddPerson(const std::string& name, const std::string& email) {
        const std::string address = email.empty() ? name : email;
        DebugLine("debug: member name=" + name + ", member email=" + address + "|");
        if (Held(GroupMemberIdentity(address))) return true;
        gw::IGWAddressBookEntry* member = MemberEntry(name, address, &entries_);
        if (!member) {
            com_Log("VL Warning: Group member failed");
            return false;
        }
        if (const com::HRESULT hr = AddEntryToGroup(member); com::Failed(hr)) {
            com_Log("VL Warning: group member add failed: %x", static_cast<unsigned>(hr));
            return false;
        }
        return true;
    }

    // A list among the members: its group where the book takes a group as a
    // member, else its own members (a list met again on the way, as when
    // two lists hold each other, adds nothing more).
    bool AddNested(size_t nested, const std::string& name) {
        DebugLine("debug: member list=" + name);
        if (visited_[nested] || Held(NestedGroupIdentity(name))) return true;
        const std::string& group = lists_.lines[index_].name;
        if (gw::IGWAddressBookEntry* entry = lists_.groups[nested].p) {
            const com::HRESULT hr = AddEntryToGroup(entry);
            if (com::Succeeded(hr)) return true;
            com_Log("VL Warning: The group %s cannot hold the group %s (%x); its members are added instead",
                    group.c_str(), name.c_str(), static_cast<unsigned>(hr));
        } else {
            com_Log("VL Warning: The list %s in the group %s has no group; its members are added instead", name.c_str(),
                    group.c_str());
        }
        return AddListMembers(nested);
    }

    // The list among its own members: its group holds itself where the book
    // allows it; else the member is left out and said so (never a person
    // made up from the list's name).
    bool AddItself(const std::string& name) {
        if (Held(NestedGroupIdentity(name))) return true;
        const std::string& group = lists_.lines[index_].name;
        if (gw::IGWAddressBookEntry* entry = lists_.groups[index_].p) {
            const com::HRESULT hr = AddEntryToGroup(entry);
            if (com::Succeeded(hr)) return true;
            com_Log("VL Warning: The group %s cannot hold itself (%x); that member is left out", group.c_str(),
                    static_cast<unsigned>(hr));
        } else {
            com_Log("VL Warning: The list %s has no group to hold itself; that member is left out", group.c_str());
        }
        return true;
    }

    // Whether the group has one more of this member than counted so far.
    bool Held(const std::string& identity) {
        int& already = held_[identity];
        if (already <= 0) return false;
        --already;
        return true;
    }

    com::HRESULT AddEntryToGroup(gw::IGWAddressBookEntry* member) {
        com::Variant dispatch, none;
        dispatch.SetDispatch(member);
        return members_->Add(dispatch.v, none.v);
    }

    FolderLists& lists_;
    size_t index_;
    GroupEntries& entries_;
    Ref<gw::IGWGroupMembers> members_;
    std::unordered_map<std::string, int> held_;
    std::vector<bool> visited_;
};

// The group of a list: the one an earlier run made with the list's key, else
// a new group added with the key (in one step), so that a run that dies while
// adding its members leaves a group the re-run finds and completes. False
// (logged) when neither can be had; true and no group for a list this
// session made already.
bool OpenGroup(const std::string& Name, const std::string& Key, Ref<gw::IGWAddressBookEntry>* Group) {
    if (const auto found = Key.empty() ? gWriter.keys.end() : gWriter.keys.find(Key); found != gWriter.keys.end()) {
        com_Log("VL Info: The group %s is in the address book already", Name.c_str());
        if (found->second == 0) return true;
        if (com::Succeeded(ItemAs(gWriter.entries.p, I4Arg(found->second).v, gw::IID_IGWAddressBookEntry, &Group->p)))
            return true;
        com_Log("VL Warning: Unable to open the group %s", Name.c_str());
        return false;
    }
    if (!AddEntry(com::Utf16ToUtf8(GwWriteText(Name)), "", gw::egwEntryGroup, Key, Group)) {
        com_Log("VL Warning: start group failed");
        return false;
    }
    if (!Key.empty()) gWriter.keys.emplace(Key, 0);
    return true;
}

}  // namespace

int InitContactWrite(const char* BookName, const char* WorkDir) {
    ReleaseContactWriter();
    GwSession& g = Session();
    Settings().bookName = BookName ? BookName : "";
    int want = -1;
    std::string found;
    if (!FindAddressBooks(&want, &found) || !g.books) {
        com_Log("VL Warning: Cannot find address book %s", Settings().bookName.c_str());
        return INITWRITE_FAILED;
    }
    Ref<gw::IGWCAddressBook> book;
    if (com::Failed(ItemAs(g.books.p, I2Arg(want + 1).v, gw::IID_IGWCAddressBook, &book.p))) {
        com_Log("VL Warning: QueryInterface on IID_IGWCAddressBook");
        return INITWRITE_FAILED;
    }
    if (com::Failed(OpenAs(gw::IID_IGWAddressBookEntries, &gWriter.entries.p,
                           [&](com::IDispatch** o) { return book->get_AddressBookEntries(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWAddressBookEntries");
        return INITWRITE_FAILED;
    }
    // Learning deletes the entries a killed run left half-written: the book
    // is indexed as it stands after that.
    if (!LearnItemKeys(gWriter.entries.p, &gWriter.keys)) {
        com_Log("VL Error: Unable to read the entries of address book %s", Settings().bookName.c_str());
        ReleaseContactWriter();
        return INITWRITE_FAILED;
    }
    IndexBook();
    gWriter.listPath = std::string(WorkDir ? WorkDir : "") + kListFile;
    gWriter.lists = std::fopen(gWriter.listPath.c_str(), "wb");
    if (!gWriter.lists) {
        com_Log("VL Error: Unable to create the list file %s", gWriter.listPath.c_str());
        ReleaseContactWriter();
        return INITWRITE_FAILED;
    }
    return INITWRITE_READY;
}

int WriteGWContact(mdat* Record, const char* WorkDir) {
    if (Settings().debug)
        com_Log("debug: entry=%d, fname=%s, lname=%s, title=%s, email=%s, company=%s, dept=%s", Record->entry_type,
                Record->FirstName, Record->LastName, Record->ApptTitle, Record->Email, Record->Company,
                Record->Department);
    if (!gWriter.entries) {
        com_Log("VL Error: No address book is open to write into");
        return WRITE_ITEM_FAILED;
    }
    if (Record->entry_type == ENTRY_DISTLIST) {
        if (!gWriter.lists) {
            com_Log("VL Error: The list file %s cannot take the list %s", gWriter.listPath.c_str(), Record->ApptTitle);
            return WRITE_ITEM_FAILED;
        }
        return NoteList(Record);
    }
    return WriteContact(Record, WorkDir);
}

int AddGWField(const std::string& FieldName, const std::string& Value, gw::IGWFields* Fields, size_t Size,
               const std::string& Whose) {
    const size_t units = (Size ? Size : 256) * 2 - 1;
    com::Variant value;
    const std::u16string text = GwWriteText(Value, units);
    // A value longer than the field holds is cut between characters, and said so.
    if (text.size() == units && GwWriteText(Value).size() > units)
        com_Log("VL Warning: field %s of \"%s\" cut to %zu characters to fit the address book", FieldName.c_str(),
                Whose.c_str(), units);
    if (!value.SetText(text)) throw std::bad_alloc();
    Ref<com::IDispatch> added;
    if (com::Failed(Fields->Add(TextArg(FieldName).v, I4Arg(kFieldTypeText).v, value.v, &added.p)) || !added) {
        com_Log("VL Warning: Cannot add field %s", FieldName.c_str());
        return 1;
    }
    return 0;
}

namespace {

// The record's birthday (month/day/year) as the book's locale writes dates:
// the German client keeps day.month.year.
std::string BookBirthday(const std::string& Birthday) {
    int month = 0, day = 0, year = 0;
    if (Settings().localeId != kGermanLocaleId || std::sscanf(Birthday.c_str(), "%d/%d/%d", &month, &day, &year) != 3)
        return Birthday;
    return std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
}

// The second and third e-mail address, as the entry's address list holds
// further addresses.
std::string FurtherAddresses(const mdat& Record) {
    std::string out = Record.Email2;
    if (Record.Email3[0]) out += (out.empty() ? "" : ", ") + std::string(Record.Email3);
    return out;
}

}  // namespace

void AddAllAddrFields(const mdat* Record, const std::string& Notes, gw::IGWFields* Fields) {
    const FieldNames& names = CurrentFieldNames();
    struct Row {
        GwField slot;
        std::string value;
        size_t size = 0;
        bool whenSet = false;
    };
    const Row rows[] = {
        {FIELD_FIRST_NAME, Record->FirstName},        {FIELD_LAST_NAME, Record->LastName},
        {FIELD_COMMENTS, Notes, kCommentsSize},       {FIELD_OFFICE_PHONE, Record->BusinessPhone},
        {FIELD_HOME_PHONE, Record->HomePhone},        {FIELD_ORGANIZATION, Record->Company},
        {FIELD_TITLE, Record->ApptTitle},             {FIELD_DEPARTMENT, Record->Department},
        {FIELD_CELLULAR_PHONE, Record->MobilePhone},  {FIELD_FAX, Record->BusinessFax},
        {FIELD_COUNTRY, Record->BusinessCountry},     {FIELD_CITY, Record->BusinessCity},
        {FIELD_STATE, Record->BusinessState},         {FIELD_ADDRESS, Record->BusinessStreet},
        {FIELD_ZIP, Record->BusinessPostalCode},      {FIELD_GREETING, Record->NamePrefix},
        {FIELD_HOME_CITY, Record->HomeCity},          {FIELD_HOME_COUNTRY, Record->HomeCountry},
        {FIELD_HOME_ZIP, Record->HomePostalCode},     {FIELD_HOME_STATE, Record->HomeState},
        {FIELD_HOME_ADDRESS, Record->HomeStreet},     {FIELD_WEB_SITE, Record->WebPage},
        // Fields not every book defines go only when there is something to
        // keep.
        {FIELD_MAILSTOP, Record->BusinessStreet2, 0, true},
        {FIELD_BIRTHDAY, BookBirthday(Record->Birthday), 0, true},
        {FIELD_EMAIL_ADDRESSES, FurtherAddresses(*Record), 0, true},
        {FIELD_CATEGORIES, Record->Categories, 0, true},
    };
    for (const Row& row : rows) {
        if (row.whenSet && row.value.empty()) continue;
        // A book without the cellular field keeps the number under the
        // client's fixed name; a field a book does not define it cannot hold
        // (AddGWField logged it).
        if (AddGWField(names[row.slot], row.value, Fields, row.size, DisplayName(Record)) != 0 &&
            row.slot == FIELD_CELLULAR_PHONE)
            AddGWField(kMobilePhoneFallback, row.value, Fields, row.size, DisplayName(Record));
    }
}

namespace {

// Fills the group of one list; a group it could not fill goes, with the
// people made for it. False when the list's group is not in the book.
bool FillGroup(FolderLists& Lists, size_t Index) {
    Ref<gw::IGWAddressBookEntry>& group = Lists.groups[Index];
    const GwListLine& list = Lists.lines[Index];
    DebugLine("debug: processing list " + list.name);
    DebugLine("debug: number of members=" + std::to_string(list.count));
    GroupEntries entries;
    if (GroupFiller(Lists, Index, entries).Fill()) return true;
    // Nothing of a group made in part stays: the people made for it go too.
    for (Ref<gw::IGWAddressBookEntry>& m : entries.made) Remove(m.p, list.name);
    Remove(group.p, list.name);
    com::SafeRelease(group.p);
    return false;
}

}  // namespace

int CloseConvertContacts() {
    DebugLine("debug: at CloseConvertContacts");
    const bool closed = gWriter.lists && std::fclose(gWriter.lists) == 0;
    gWriter.lists = nullptr;
    std::FILE* file = closed ? std::fopen(gWriter.listPath.c_str(), "rb") : nullptr;
    FolderLists lists;
    std::vector<bool> failed;  // a line that is no list, or a group not made whole
    if (file) {
        for (std::optional<std::string> line;
             static_cast<int>(lists.lines.size()) < gWriter.listed && (line = ReadListLine(file));)
            failed.push_back(!ParseListLine(*line, &lists.lines.emplace_back()));
        std::fclose(file);
    }
    const size_t read = lists.lines.size();
    if (static_cast<int>(read) < gWriter.listed) com_Log("VL Error: Unable to read the list file %s", gWriter.listPath.c_str());
    // Every group is there before any is filled, so that a list among the
    // members of another links its group whichever came first.
    for (size_t i = 0; i < read; ++i) {
        const GwListLine& list = lists.lines[i];
        Ref<gw::IGWAddressBookEntry>& group = lists.groups.emplace_back();
        failed[i] = failed[i] || !OpenGroup(list.name, gWriter.listKeys[i], &group);
        if (!failed[i]) lists.byName.emplace(list.name, i);
    }
    for (size_t i = 0; i < read; ++i)
        if (!failed[i] && lists.groups[i]) failed[i] = !FillGroup(lists, i);
    for (size_t i = 0; i < read; ++i) {
        if (!failed[i]) continue;
        com_Log("VL Error: The group %zu of the list file was not made", i + 1);
        com_TargetItemLost(static_cast<int>(i));
    }
    for (int lost = static_cast<int>(read); lost < gWriter.listed; ++lost) com_TargetItemLost(lost);
    com_TargetFlushed(0);
    if (!gWriter.listPath.empty()) std::remove(gWriter.listPath.c_str());
    ReleaseContactWriter();
    DebugLine("debug: end CloseConvertAddr");
    return CLOSE_OK;
}

void ReleaseContactWriter() {
    if (gWriter.lists) {
        std::fclose(gWriter.lists);
        std::remove(gWriter.listPath.c_str());
    }
    gWriter.lists = nullptr;
    DebugLine("debug: starting ContList release");
    gWriter.contacts.clear();
    gWriter.byAddress.clear();
    gWriter.inBook.clear();
    gWriter.groupsInBook.clear();
    gWriter.keys.clear();
    gWriter.listKeys.clear();
    com::SafeRelease(gWriter.entries.p);
    gWriter.listPath.clear();
    gWriter.listed = 0;
}
