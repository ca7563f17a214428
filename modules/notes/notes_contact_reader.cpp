#include "notes_contact_reader.h"

#include "codec_options.h"
#include "notes/notes_api.h"
#include "notes_cal_reader.h"
#include "notes_contact_names.h"
#include "notes_entry_parts.h"
#include "notes_log.h"
#include "notes_recipients.h"
#include "notes_scanview.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kMasterListCap = 2048;
constexpr size_t kMaxPersons = 5000;
constexpr size_t kPersonTextCap = 512;
constexpr size_t kMemberCap = 256;

std::string gMasterList;
// Persons met in the folder: name to address, for group members given by name.
std::unordered_map<std::string, std::string> gPersons;
// The names of the folder's groups, known before the first group is read:
// a member naming one is that list, not a person.
std::unordered_set<std::string> gGroupNames;
int gGroupCount = 0;

void TrimTrailingBlanks(std::string& Text) {
    while (!Text.empty() && Text.back() == ' ') Text.pop_back();
}

void SetField(char* Field, size_t Cap, notes::NOTEHANDLE Note, const char* Item) {
    CopyField(Field, Cap, NoteText(Note, Item, Cap - 1));
}

// The address the text names: itself with '@', the part in <...> when that
// holds one; empty without '@'.
std::string AddressOf(std::string Text) {
    TrimTrailingBlanks(Text);
    return ParseMailAddress(Text);
}

// Whether a line of a home address is its city line, as an address text
// composed of the address items has one: the city with nothing beside it
// but the state, the zip code, blanks and commas ("Wien 1010",
// "Springfield, IL 62701"). A street named after its city ("Wiener Str. 3"
// in Wien) is a street all the same.
bool IsCityLine(std::string Line, const mdat* Home) {
    if (!*Home->HomeCity) return false;
    for (const char* part : {Home->HomeCity, Home->HomeState, Home->HomePostalCode}) {
        if (!*part) continue;
        const char* at = com_FindNoCase(Line.c_str(), part, 0);
        if (!at) {
            if (part == Home->HomeCity) return false;
            continue;
        }
        Line.erase(static_cast<size_t>(at - Line.c_str()), std::strlen(part));
    }
    return Line.find_first_not_of(" ,") == std::string::npos;
}

// Splits a list text at Separator into street and second street. A home
// address (Home given, its city, state and zip code read) passes empty
// entries over and ends at its city line; any other ends at an empty entry.
void SplitStreet(const std::string& Text, char Separator, const mdat* Home, char* Street, char* Street2,
                 size_t Cap) {
    std::vector<std::string> entries;
    size_t from = 0;
    while (from <= Text.size() && entries.size() < 3) {
        size_t end = Text.find(Separator, from);
        if (end == std::string::npos) end = Text.size();
        std::string entry = Text.substr(from, end - from);
        from = end + 1;
        if (entry.empty()) {
            if (!Home) break;
            continue;
        }
        if (Home && IsCityLine(entry, Home)) break;
        entries.push_back(entry);
    }
    if (entries.size() > 0) CopyField(Street, Cap, entries[0]);
    if (entries.size() > 1) {
        std::string second = entries[1];
        if (entries.size() > 2 && second.size() + 2 + entries[2].size() < 256) second += ", " + entries[2];
        CopyField(Street2, Cap, second);
    }
}

std::string ItemDateText(notes::NOTEHANDLE Note, const char* Item) {
    notes::TIMEDATE t{};
    if (!notes::ItemTimeRead(Note, Item, &t)) return "";
    notes::TIME parts;
    parts.GM = t;
    if (t.Innards[0] == notes::ALLDAY) parts.GM.Innards[0] = 0;
    notes::TimeToParts(&parts);
    return std::to_string(parts.month) + "/" + std::to_string(parts.day) + "/" + std::to_string(parts.year);
}

void ReadPhones(mdat* r, notes::NOTEHANDLE Note) {
    SetField(r->Pager, sizeof r->Pager, Note, "PhoneNumber_6");
    SetField(r->OtherPhone, sizeof r->OtherPhone, Note, "phone_7");
    if (notes::ItemIsPresent(Note, "PersPager")) SetField(r->OtherPhone, sizeof r->OtherPhone, Note, "PersPager");
    if (!*r->OtherPhone) SetField(r->OtherPhone, sizeof r->OtherPhone, Note, "phone_2");
    SetField(r->AssistantPhone, sizeof r->AssistantPhone, Note, "PhoneNumber_8");
    SetField(r->BusinessPhone2, sizeof r->BusinessPhone2, Note, "PhoneNumber_9");
    if (!*r->BusinessPhone2) SetField(r->BusinessPhone2, sizeof r->BusinessPhone2, Note, "phone_1");
    SetField(r->HomePhone2, sizeof r->HomePhone2, Note, "PhoneNumber_10");
    SetField(r->WebPage, sizeof r->WebPage, Note, "WebSite");
    SetField(r->BusinessPhone, sizeof r->BusinessPhone, Note, "OfficePhoneNumber");
    if (!*r->BusinessPhone) SetField(r->BusinessPhone, sizeof r->BusinessPhone, Note, "phone_3");
    SetField(r->BusinessFax, sizeof r->BusinessFax, Note, "OfficeFaxPhoneNumber");
    SetField(r->HomePhone, sizeof r->HomePhone, Note, "PhoneNumber");
    SetField(r->MobilePhone, sizeof r->MobilePhone, Note, "CellPhoneNumber");
    SetField(r->DirectPhone, sizeof r->DirectPhone, Note, "DirectPhoneNumber");
    SetField(r->DirectFax, sizeof r->DirectFax, Note, "DirectFAXPhoneNumber");
    SetField(r->HomeFax, sizeof r->HomeFax, Note, "HomeFaxPhoneNumber");
}

void ReadAddresses(mdat* r, notes::NOTEHANDLE Note) {
    SetField(r->BusinessCountry, sizeof r->BusinessCountry, Note, "Country");
    if (notes::ItemIsPresent(Note, "OfficeCountry"))
        SetField(r->BusinessCountry, sizeof r->BusinessCountry, Note, "OfficeCountry");
    SetField(r->BusinessState, sizeof r->BusinessState, Note, "OfficeState");
    SetField(r->BusinessCity, sizeof r->BusinessCity, Note, "OfficeCity");
    SetField(r->BusinessPostalCode, sizeof r->BusinessPostalCode, Note, "OfficeZip");
    // The contact writer keeps the two street lines as two lines of one
    // text; they split like the entries of a list.
    std::string office = NoteListText(Note, gNotes.d19 ? "Location" : "OfficeStreetAddress", '\3', 512);
    std::replace(office.begin(), office.end(), '\0', '\3');
    SplitStreet(office, '\3', nullptr, r->BusinessStreet, r->BusinessStreet2, sizeof r->BusinessStreet);
    SetField(r->HomeCity, sizeof r->HomeCity, Note, "City");
    SetField(r->HomeState, sizeof r->HomeState, Note, "State");
    SetField(r->HomePostalCode, sizeof r->HomePostalCode, Note, "Zip");
    SetField(r->HomeCountry, sizeof r->HomeCountry, Note, "Country");
    std::string home = NoteListText(Note, "StreetAddress", '\0', 512);
    char separator = '\0';
    if (home.empty()) {
        home = NoteListText(Note, "HomeAddress", '\3', 512);
        separator = '\3';
    }
    SplitStreet(home, separator, r, r->HomeStreet, r->HomeStreet2, sizeof r->HomeStreet);
    // The other address, as the contact writer keeps it.
    SetField(r->OtherCity, sizeof r->OtherCity, Note, "OtherCity");
    SetField(r->OtherState, sizeof r->OtherState, Note, "OtherState");
    SetField(r->OtherPostalCode, sizeof r->OtherPostalCode, Note, "OtherZip");
    SetField(r->OtherCountry, sizeof r->OtherCountry, Note, "OtherCountry");
    SplitStreet(NoteListText(Note, "OtherStreetAddress", '\0', 512), '\0', nullptr, r->OtherStreet, r->OtherStreet2,
                sizeof r->OtherStreet);
}

void ReadEmail(mdat* r, notes::NOTEHANDLE Note, const std::string& FullName) {
    std::string email = NoteText(Note, "MailAddress", 256);
    TrimTrailingBlanks(email);
    const size_t at = email.find(" @ ");
    if (at != std::string::npos) email.resize(at);
    if (std::string found = AddressOf(email); !found.empty()) email = found;
    if (email.find("CN=") != std::string::npos || email.find("cn=") != std::string::npos) {
        email = ShortenNotesName(email);
        if (gNotes.d8) email.clear();
    }
    if (gNotes.d14) {
        const std::string shortName = NoteListText(Note, "ShortName", ';', 512);
        size_t from = 0;
        while (from < shortName.size()) {
            size_t end = shortName.find(';', from);
            if (end == std::string::npos) end = shortName.size();
            const std::string entry = shortName.substr(from, end - from);
            if (entry.find('@') != std::string::npos) {
                email = entry;
                break;
            }
            from = end + 1;
        }
    }
    if (std::string inet = AddressOf(NoteText(Note, "InternetAddress", 256)); !inet.empty()) email = inet;
    if (email.find('@') == std::string::npos) email.clear();
    if (gNotes.d8) {
        std::string display = FullName;
        const size_t open = email.find('<');
        const size_t close = open == std::string::npos ? open : email.find('>', open);
        if (close != std::string::npos) {
            if (FullName.empty()) display = email.substr(0, std::min<size_t>(open, 31));
            email = email.substr(open + 1, close - open - 1);
        }
        CopyField(r->EmailDisplayName, sizeof r->EmailDisplayName, display);
    }
    CopyField(r->Email, sizeof r->Email, email);
    SetField(r->IMAddress, sizeof r->IMAddress, Note, "SametimeLogin");
    const char* extra[] = {"MiscPhone3", "SametimeLogin"};
    SetField(r->Email2, sizeof r->Email2, Note, "MiscPhone1");
    SetField(r->Email3, sizeof r->Email3, Note, "MiscPhone2");
    for (const char* item : extra) {
        if (!notes::ItemIsPresent(Note, item)) continue;
        char* target = !*r->Email2 ? r->Email2 : !*r->Email3 ? r->Email3 : nullptr;
        if (target) SetField(target, sizeof r->Email2, Note, item);
        break;
    }
    for (char* field : {r->Email2, r->Email3})
        if (*field) CopyField(field, sizeof r->Email2, AddressOf(field));
}

bool CategoryExcluded(const char* Categories) {
    if (gNotes.contactText.empty()) return false;
    size_t from = 0;
    const std::string& list = gNotes.contactText;
    while (from < list.size()) {
        size_t end = list.find(';', from);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(from, end - from);
        if (!name.empty() && com_FindNoCase(Categories, name.c_str(), 0)) return true;
        from = end + 1;
    }
    return false;
}

// The person's notes whole, as the note holds them: the comment, then the
// briefcase text.
std::string PersonDescription(notes::NOTEHANDLE Note) {
    std::string text = NoteListText(Note, "Comment", '\n', kItemTextWhole);
    for (char& c : text)
        if (c == '\0') c = '\n';
    const std::string briefcase = NoteListText(Note, "Briefcase", '\n', kItemTextWhole);
    if (!briefcase.empty()) text += "\n\n" + briefcase;
    return text;
}

int HandOnContact(mdat* r, const char* WorkDir, OutputMsgProc OutputMsg) {
    ConvertRecordText(r, WorkDir);
    return OutputEntry(r, WorkDir, OutputMsg, "AddressBook", false);
}

int ReadPerson(mdat* r, const char* WorkDir, notes::NOTEHANDLE Note, OutputMsgProc OutputMsg) {
    com_ResetObject(r);
    if (char* description = DescriptionBuffer()) description[0] = '\0';
    SetField(r->FirstName, sizeof r->FirstName, Note, "FirstName");
    SetField(r->LastName, sizeof r->LastName, Note, "LastName");
    for (char* name : {r->FirstName, r->LastName}) com_rtrim(name);
    SetField(r->MiddleName, sizeof r->MiddleName, Note, "MiddleInitial");
    const std::string fullName = NoteText(Note, "FullName", 256);
    if (gNotes.d153) {
        std::string display = fullName.substr(0, fullName.find(';'));
        if (display.empty()) display = NoteText(Note, "Owner", 256);
        const std::string domain = NoteText(Note, "MailDomain", 256);
        if (!domain.empty()) display += "@" + domain;
        CopyField(r->DisplayName, sizeof r->DisplayName, display);
    } else {
        CopyField(r->DisplayName, sizeof r->DisplayName, PickDisplayPart(fullName));
    }
    if (!*r->FirstName && !*r->LastName && !gSession.misc.empty()) {
        char address[256] = "";
        com_NameConvert(PickDisplayPart(fullName).c_str(), gSession.misc.c_str(), r->FirstName, sizeof r->FirstName,
                        r->LastName, sizeof r->LastName, address, sizeof address, nullptr);
    }
    SetField(r->Location, sizeof r->Location, Note, "Location");
    SetField(r->Department, sizeof r->Department, Note, "Department");
    SetField(r->Manager, sizeof r->Manager, Note, "Manager");
    SetField(r->Company, sizeof r->Company, Note, "CompanyName");
    CopyField(r->NamePrefix, sizeof r->NamePrefix, NoteText(Note, "Title", 36));
    CopyField(r->Suffix, sizeof r->Suffix, NoteText(Note, "Suffix", 36));
    for (char* field : {r->NamePrefix, r->Suffix})
        if (field[0] == '0') field[0] = '\0';
    CopyField(r->Categories, sizeof r->Categories, NoteListText(Note, "Categories", ';', 256));
    if (gNotes.mcat) AddMasterCategories(gMasterList, r->Categories, kMasterListCap);
    if (CategoryExcluded(r->Categories)) return 0;
    CopyField(r->ApptTitle, sizeof r->ApptTitle,
              NoteListText(Note, notes::ItemIsPresent(Note, "JobTitle") ? "JobTitle" : "JobTitle_1", ';', 256));
    SetField(r->Spouse, sizeof r->Spouse, Note, "Spouse");
    SetField(r->Children, sizeof r->Children, Note, "Children");
    SetField(r->Assistant, sizeof r->Assistant, Note, "Assistant");
    const std::string description = PersonDescription(Note);
    if (!description.empty()) WriteDescription(r, description, WorkDir);
    CopyField(r->UNID, sizeof r->UNID, OriginatorText(Note));
    ReadPhones(r, Note);
    CopyField(r->Birthday, sizeof r->Birthday, ItemDateText(Note, "Birthday"));
    CopyField(r->Anniversary, sizeof r->Anniversary, ItemDateText(Note, "Anniversary"));
    ReadAddresses(r, Note);
    ReadEmail(r, Note, fullName);
    AddNoteAttachments(r, WorkDir, Note);
    r->ObjectType = OBJ_CONTACT;
    r->entry_type = ENTRY_PERSON;
    if (gPersons.size() < kMaxPersons) {
        std::string key = gNotes.d153 ? std::string(r->DisplayName) : fullName.substr(0, fullName.find(';'));
        gPersons.emplace(key.substr(0, kPersonTextCap), std::string(r->Email).substr(0, kPersonTextCap));
    }
    if (gLogSubject) com_Log("Contact entry: %s, %s <%s>", r->LastName, r->FirstName, r->Email);
    int result = HandOnContact(r, WorkDir, OutputMsg);
    if (result == 1 && gNotes.d153) {
        std::string display = std::string(r->FirstName) + " ";
        if (*r->MiddleName) display += std::string(r->MiddleName) + " ";
        display += r->LastName;
        CopyField(r->DisplayName, sizeof r->DisplayName, display);
        const int second = OutputEntry(r, WorkDir, OutputMsg, "AddressBook", false);
        if (second == ENTRY_STOP_JOB) result = second;
    }
    return result;
}

void AddMember(mdat* r, const std::string& Entry) {
    std::string name = Entry;
    if (name.find("CN=") != std::string::npos) name = Entry.substr(Entry.find("CN=") + 3);
    if (Entry.find("CN=") != std::string::npos) name = name.substr(0, name.find('/'));
    std::string address;
    if (name.find('@') != std::string::npos) {
        // The extraction cuts the name before a '<' that holds the address.
        name = name.substr(0, 127);
        TrimTrailingBlanks(name);
        const size_t at = name.find(" @ ");
        if (at != std::string::npos) name.resize(at);
        address = ParseMailAddress(name);
        const size_t quote = name.find('"');
        if (quote != std::string::npos) {
            const size_t close = name.find('"', quote + 1);
            if (close != std::string::npos) name = name.substr(quote + 1, close - quote - 1);
        }
    } else {
        // A member naming a group of the folder is that list: its name alone,
        // as a list member comes from every reader, so a writer links the
        // list instead of making up a person with the name for an address.
        if (const std::string bare = StripQuotes(name); gGroupNames.count(bare)) {
            AddNotesRecipient(r, RECIP_TO, bare, "");
            return;
        }
        if (!gSession.misc.empty()) {
            char first[256] = "", last[256] = "", built[256] = "";
            com_NameConvert(name.c_str(), gSession.misc.c_str(), first, sizeof first, last, sizeof last, built,
                            sizeof built, nullptr);
            address = built;
        }
        name = StripQuotes(name);
    }
    if (address.empty()) {
        auto it = gPersons.find(name);
        if (it != gPersons.end()) address = it->second;
    }
    if (address.empty()) address = Entry;
    AddNotesRecipient(r, RECIP_TO, name, address);
}

std::string NoteKind(notes::NOTEHANDLE Note) {
    std::string kind = NoteText(Note, "Type", 64);
    return kind.empty() ? NoteText(Note, "Form", 64) : kind;
}

bool IsGroup(const std::string& Kind) { return strcasecmp(Kind.c_str(), "Group") == 0; }

// The name the list of a group note goes by ("ListName" without a leading
// "CN="); none for a group that is not converted: a server group or one
// without members.
std::optional<std::string> ConvertedListName(notes::NOTEHANDLE Note) {
    std::string listName = NoteText(Note, "ListName", 120);
    if (listName.find("DomainServers") != std::string::npos) return std::nullopt;
    if (notes::ItemListCount(Note, "Members") == 0) return std::nullopt;
    if (listName.compare(0, 3, "CN=") == 0) listName.erase(0, 3);
    return listName;
}

// One pass over the view of the folder's groups, before any is read: a
// group may name another the views give later. A note that does not open
// is left to the reading pass, which reports it.
void CollectGroupNames() {
    notes::NOTEID view = 0;
    if (notes::NIFFindDesignNote(gSession.db, "$VIMGroups", notes::NOTE_CLASS_VIEW, &view)) return;
    WalkView(view, "$VIMGroups", nullptr, [](notes::NOTEID Id) {
        notes::NOTEHANDLE handle = nullptr;
        if ((Id & notes::NOTEID_CATEGORY) || notes::NSFNoteOpen(gSession.db, Id, 0, &handle)) return true;
        NoteCloser note{handle};
        if (!IsGroup(NoteKind(handle))) return true;
        if (const std::optional<std::string> name = ConvertedListName(handle)) gGroupNames.insert(*name);
        return true;
    });
}

int ReadGroup(mdat* r, const char* WorkDir, notes::NOTEHANDLE Note, OutputMsgProc OutputMsg) {
    com_ResetObject(r);
    const std::optional<std::string> listName = ConvertedListName(Note);
    if (!listName) return 0;
    CopyField(r->ApptTitle, sizeof r->ApptTitle, *listName);
    const notes::WORD members = notes::ItemListCount(Note, "Members");
    ++gGroupCount;
    r->entry_type = ENTRY_DISTLIST;
    r->ObjectType = OBJ_CONTACT;
    for (notes::WORD i = 0; i < members; ++i) {
        char entry[kMemberCap + 1] = "";
        if (!notes::ItemListEntryRead(Note, "Members", i, entry, sizeof entry) || !*entry) continue;
        AddMember(r, entry);
    }
    // The list's description, as the group writer stores it.
    std::string description = NoteListText(Note, "ListDescription", '\n', kItemTextWhole);
    for (char& c : description)
        if (c == '\0') c = '\n';
    if (!description.empty()) WriteDescription(r, description, WorkDir);
    CopyField(r->UNID, sizeof r->UNID, OriginatorText(Note));
    if (gLogSubject) com_Log("Group found: %s", r->ApptTitle);
    return HandOnContact(r, WorkDir, OutputMsg);
}

}  // namespace

int ReadNotesContact(mdat* r, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg) {
    notes::NOTEHANDLE handle = OpenEntryNote(Id);
    if (!handle) return 0;
    NoteCloser note{handle};
    if (gNotes.d305 && notes::ItemIsPresent(handle, "$Conflict")) {
        NOTES_DEBUG("debug: contact skipped due to conflict");
        com_Log("VL Info: conflict document %s skipped (/D305)", OriginatorText(handle).c_str());
        return 0;
    }
    const std::string kind = NoteKind(handle);
    if (IsGroup(kind)) return ReadGroup(r, WorkDir, handle, OutputMsg);
    if (strcasecmp(kind.c_str(), "Person") == 0 || strcasecmp(kind.c_str(), "Company") == 0)
        return ReadPerson(r, WorkDir, handle, OutputMsg);
    return 0;
}

int ConvertNotesContacts(int, mdat* Record, OutputMsgProc OutputMsg, int, const char* WorkDir, int* ItemCount,
                         StatusMsgProc StatusMsg) {
    gMasterList.clear();
    com_ResetObject(Record);
    gGroupCount = 0;
    CollectGroupNames();
    const char* first = gNotes.inotes ? "$Contacts" : "$People";
    const char* second = gNotes.inotes ? "$People" : "$Contacts";
    // The other view is read only when the first shows nothing: when all of
    // its entries were migrated before, reading the other would report them
    // a second time.
    int seen = 0;
    int converted = scanview(Record, first, WorkDir, READ_CONTACT, StatusMsg, OutputMsg, &seen);
    if (seen == 0) converted = scanview(Record, second, WorkDir, READ_CONTACT, StatusMsg, OutputMsg);
    if (gGroupCount == 0) converted += scanview(Record, "$VIMGroups", WorkDir, READ_CONTACT, StatusMsg, OutputMsg);
    std::unordered_map<std::string, std::string>().swap(gPersons);
    std::unordered_set<std::string>().swap(gGroupNames);
    if (gNotes.mcat)
        com_SetRegValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\9.0\\Outlook\\Categories", "MasterList",
                        gMasterList.c_str());
    if (ItemCount) *ItemCount = converted;
    return 0;
}
