#include "contact_writer.h"

#include "answer_readers.h"
#include "create_request.h"
#include "debug_copies.h"
#include "ews_dates.h"
#include "ews_folders.h"
#include "ews_session.h"
#include "find_item_pages.h"
#include "item_attachments.h"
#include "item_keys.h"
#include "item_routines.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "target_folders.h"
#include "workmail_settings.h"

#include "module.h"
#include "module_text.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr char kAddressSet[] = "00062004-0000-0000-C000-000000000046";
// The one-off provider's UID of MAPI, then the flags of a Unicode entry.
const unsigned char kOneOffUid[] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                    0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
const unsigned char kOneOffFlags[] = {0x00, 0x00, 0x01, 0x80};

bool WriteElement(FILE* out, const char* name, const char* value) {
    return !*value || std::fprintf(out, "<t:%s>%s</t:%s>\n", name, XmlEscaped(value).c_str(), name) > 0;
}

bool Entry(FILE* out, const char* key, const char* value) {
    return !*value || std::fprintf(out, "<t:Entry Key=\"%s\">%s</t:Entry>\n", key, XmlEscaped(value).c_str()) > 0;
}

struct Address {
    const char* key;
    const char *street, *street2, *city, *state, *country, *postalCode;
};

bool WriteAddress(FILE* out, const Address& a) {
    if (!*a.street && !*a.street2 && !*a.city && !*a.state && !*a.country && !*a.postalCode) return true;
    // The street's lines are the element's text: no line end before or after them.
    std::string street = a.street;
    if (*a.street2) street += std::string("\n") + a.street2;
    return std::fprintf(out, "<t:Entry Key=\"%s\">\n<t:Street>%s</t:Street>\n", a.key, XmlEscaped(street).c_str()) > 0 &&
           WriteElement(out, "City", a.city) && WriteElement(out, "State", a.state) &&
           WriteElement(out, "CountryOrRegion", a.country) && WriteElement(out, "PostalCode", a.postalCode) &&
           std::fputs("</t:Entry>\n", out) >= 0;
}

// A date of the contact (month/day/year) as its element; a text that is no
// date is logged and left out.
bool DateElement(FILE* out, const char* name, const mdat* r, const char* text) {
    if (!*text) return true;
    const std::string date = BirthdayToEws(text);
    if (!date.empty()) return WriteElement(out, name, date.c_str());
    com_Log("VL Warning: contact %s %s: the %s \"%s\" is no date and is not written", r->FirstName, r->LastName,
            name, text);
    return true;
}

// A contact's or list's notes as the item's body, which comes before its
// categories and extended properties. False when the request could not take
// it; a record without notes writes none.
bool WriteNotesBody(const mdat* r, FILE* out) {
    WriteBodyElement(out, const_cast<mdat*>(r), PART_TEXT, "Text");
    return !std::ferror(out);
}

bool WritePerson(const mdat* r, FILE* out, bool withWebPage, const std::string& key, bool partialKey) {
    bool ok = std::fputs("<t:Contact>\n", out) >= 0 && WriteNotesBody(r, out) &&
              WriteCategories(out, r->Categories) && WriteCreatorProperty(out) &&
              WriteItemKeyProperty(out, key, partialKey) && WriteElement(out, "FileAs", FileAsName(r).c_str()) &&
              WriteElement(out, "DisplayName", r->DisplayName) && WriteElement(out, "GivenName", r->FirstName) &&
              WriteElement(out, "MiddleName", r->MiddleName) && WriteElement(out, "Nickname", r->NickName) &&
              WriteElement(out, "CompanyName", r->Company);
    if (ok && (*r->Email || *r->Email2 || *r->Email3))
        ok = std::fputs("<t:EmailAddresses>\n", out) >= 0 && Entry(out, "EmailAddress1", r->Email) &&
             Entry(out, "EmailAddress2", r->Email2) && Entry(out, "EmailAddress3", r->Email3) &&
             std::fputs("</t:EmailAddresses>\n", out) >= 0;
    const Address business{"Business", r->BusinessStreet, r->BusinessStreet2, r->BusinessCity,
                           r->BusinessState, r->BusinessCountry, r->BusinessPostalCode};
    const Address home{"Home", r->HomeStreet, r->HomeStreet2, r->HomeCity, r->HomeState, r->HomeCountry,
                       r->HomePostalCode};
    const Address other{"Other", r->OtherStreet, r->OtherStreet2, r->OtherCity, r->OtherState, r->OtherCountry,
                        r->OtherPostalCode};
    bool anyAddress = false;
    for (const Address* a : {&business, &home, &other})
        anyAddress = anyAddress || a->street[0] || a->street2[0] || a->city[0] || a->state[0] || a->country[0] ||
                     a->postalCode[0];
    if (ok && anyAddress)
        ok = std::fputs("<t:PhysicalAddresses>\n", out) >= 0 && WriteAddress(out, business) &&
             WriteAddress(out, home) && WriteAddress(out, other) && std::fputs("</t:PhysicalAddresses>\n", out) >= 0;
    const std::pair<const char*, const char*> phones[] = {
        {"AssistantPhone", r->AssistantPhone}, {"BusinessFax", r->BusinessFax}, {"BusinessPhone", r->BusinessPhone},
        {"BusinessPhone2", r->BusinessPhone2}, {"HomeFax", r->HomeFax},         {"HomePhone", r->HomePhone},
        {"HomePhone2", r->HomePhone2},         {"MobilePhone", r->MobilePhone}, {"OtherTelephone", r->OtherPhone},
        {"Pager", r->Pager}};
    bool anyPhone = false;
    for (const auto& [key, value] : phones) anyPhone = anyPhone || *value;
    if (ok && anyPhone) {
        ok = std::fputs("<t:PhoneNumbers>\n", out) >= 0;
        for (const auto& [key, value] : phones) ok = ok && Entry(out, key, value);
        ok = ok && std::fputs("</t:PhoneNumbers>\n", out) >= 0;
    }
    ok = ok && WriteElement(out, "AssistantName", r->Assistant) && DateElement(out, "Birthday", r, r->Birthday);
    if (ok && withWebPage && *r->WebPage) ok = WriteElement(out, "BusinessHomePage", NormalizeWebPage(r->WebPage).c_str());
    ok = ok && WriteStringList(out, "Children", r->Children) && WriteElement(out, "Department", r->Department) && WriteElement(out, "Generation", r->Suffix);
    if (ok && *r->IMAddress)
        ok = std::fputs("<t:ImAddresses>\n", out) >= 0 && Entry(out, "ImAddress1", r->IMAddress) &&
             std::fputs("</t:ImAddresses>\n", out) >= 0;
    return ok && WriteElement(out, "JobTitle", r->ApptTitle) && WriteElement(out, "Manager", r->Manager) &&
           WriteElement(out, "OfficeLocation", r->Location) && WriteElement(out, "SpouseName", r->Spouse) &&
           WriteElement(out, "Surname", r->LastName) && DateElement(out, "WeddingAnniversary", r, r->Anniversary) &&
           std::fputs("</t:Contact>\n", out) >= 0;
}

bool AddressedProperty(FILE* out, int id, const char* type, const std::string& value) {
    return std::fprintf(out,
                        "<t:ExtendedProperty>\n<t:ExtendedFieldURI PropertySetId=\"%s\" PropertyId=\"%d\" "
                        "PropertyType=\"%s\"/>\n%s</t:ExtendedProperty>\n",
                        kAddressSet, id, type, value.c_str()) > 0;
}

bool HasAt(const char* address) { return std::strchr(address, '@') != nullptr; }

// A member as written: a person by name and address, or a list of the
// folder by its item id.
struct ListMember {
    std::string name, address, listId;
};
using SourceMember = std::pair<std::string, std::string>;  // name, address

// The lists created in the contacts folder, by name: a list whose member
// without an address names one links it, or (where the item cannot link a
// list) takes its members.
struct CreatedList {
    std::string id;
    std::vector<ListMember> persons;  // its members, lists among them taken apart
};
std::map<std::string, CreatedList>& CreatedLists() {
    static std::map<std::string, CreatedList> lists;
    return lists;
}

// A list created while a member of it named no list created yet, or one an
// earlier run created (its lists among the members may be there only now):
// once the folder's lists are all there, its members are set again. Such a
// list is answered as taken, and recorded only once that is done.
struct PendingList {
    std::string id, changeKey, title;
    std::vector<SourceMember> members;
    bool newerForm;
    int unresolved;  // its members that named no list when it was created
    int taken;       // its place among the items of the folder answered as taken
};
std::vector<PendingList>& PendingLists() {
    static std::vector<PendingList> lists;
    return lists;
}
// The lists of the folder the server did not create in this run: a list
// naming one of them among its members cannot link it.
std::set<std::string>& FailedLists() {
    static std::set<std::string> lists;
    return lists;
}

// The members of a list: its recipients with a name or an address.
std::vector<SourceMember> SourceMembers(const mdat* r) {
    std::vector<SourceMember> out;
    for (int i = 0; i < r->nrecip; ++i)
        if (const mdat_recip* m = r->RecipList[i]; m && (*m->RecipName || *m->RecipEmail))
            out.emplace_back(m->RecipName, m->RecipEmail);
    return out;
}

// The list a member without an address names, other than Title itself.
const CreatedList* NamedList(const SourceMember& m, const std::string& title) {
    if (!m.second.empty() || m.first == title) return nullptr;
    const auto found = CreatedLists().find(m.first);
    return found == CreatedLists().end() ? nullptr : &found->second;
}

// The members as written: one that names a list created before is that list
// (linkLists), or its members. Unresolved receives the count of members
// without an address that name no such list.
std::vector<ListMember> Members(const std::vector<SourceMember>& members, const std::string& title, bool linkLists,
                                int* unresolved = nullptr) {
    std::vector<ListMember> out;
    for (const SourceMember& m : members) {
        const CreatedList* nested = NamedList(m, title);
        if (!nested) {
            if (unresolved && m.second.empty()) ++*unresolved;
            out.push_back({m.first, m.second, ""});
        } else if (linkLists && !nested->id.empty()) {
            out.push_back({m.first, "", nested->id});
        } else {
            out.insert(out.end(), nested->persons.begin(), nested->persons.end());
        }
    }
    return out;
}

std::string MembersXml(const std::vector<ListMember>& members) {
    std::string xml = "<t:Members>\n";
    for (const ListMember& m : members) {
        xml += "<t:Member>\n<t:Mailbox>\n<t:Name>" + XmlEscaped(m.name) + "</t:Name>\n";
        if (!m.listId.empty()) {
            xml += "<t:MailboxType>PrivateDL</t:MailboxType>\n<t:ItemId Id=\"" + XmlEscaped(m.listId) + "\"/>\n";
        } else {
            if (!m.address.empty()) xml += "<t:EmailAddress>" + XmlEscaped(m.address) + "</t:EmailAddress>\n";
            xml += std::string("<t:RoutingType>") + (HasAt(m.address.c_str()) ? "SMTP" : "UNKNOWN") +
                   "</t:RoutingType>\n<t:MailboxType>OneOff</t:MailboxType>\n";
        }
        xml += "</t:Mailbox>\n</t:Member>\n";
    }
    return xml + "</t:Members>\n";
}

std::string OneOffValues(const std::vector<ListMember>& members) {
    std::string values = "<t:Values>\n";
    for (const ListMember& m : members) values += "<t:Value>" + OneOffEntryId(m.name, m.address) + "</t:Value>\n";
    return values + "</t:Values>\n";
}

// Our own property naming a list this module created: a list an earlier
// run created, which velcore does not hand on again, is found by it when a
// list of this run names it among its members.
constexpr char kListNameUri[] =
    "<t:ExtendedFieldURI PropertySetId=\"58c61244-de2c-4b64-8e4b-287ee836fb02\" "
    "PropertyName=\"VelmoraListName\" PropertyType=\"String\"/>\n";

bool WriteListNameProperty(FILE* out, const std::string& name) {
    return std::fprintf(out, "<t:ExtendedProperty>\n%s<t:Value>%s</t:Value>\n</t:ExtendedProperty>\n", kListNameUri,
                        XmlEscaped(name).c_str()) > 0;
}

bool WriteListItem(const mdat* r, FILE* out, const std::string& key) {
    const char* element = gEws.serverMajorVersion > 13 ? "DistributionList" : "Item";
    const std::string name = r->ApptTitle;
    bool ok = std::fprintf(out, "<t:%s>\n", element) > 0 && WriteNotesBody(r, out) &&
              WriteCategories(out, r->Categories) && WriteTaggedProperty(out, "0x001A", "String", "IPM.DistList") &&
              WriteTaggedProperty(out, "0x3001", "String", name) &&
              WriteTaggedProperty(out, "0x3016", "Boolean", "true") && WriteItemKeyProperty(out, key) &&
              WriteListNameProperty(out, name) &&
              AddressedProperty(out, 32773, "String", "<t:Value>" + XmlEscaped(name) + "</t:Value>\n") &&
              AddressedProperty(out, 32851, "String", "<t:Value>" + XmlEscaped(name) + "</t:Value>\n");
    const auto members = Members(SourceMembers(r), name, false);
    if (ok && !members.empty()) {
        const std::string values = OneOffValues(members);
        ok = AddressedProperty(out, 32852, "BinaryArray", values) && AddressedProperty(out, 32853, "BinaryArray", values);
    }
    return ok && std::fprintf(out, "</t:%s>\n", element) > 0;
}

bool WriteList(const mdat* r, FILE* out, const std::string& key) {
    const std::string name = XmlEscaped(r->ApptTitle);
    return std::fprintf(out, "<t:DistributionList>\n<t:ItemClass>IPM.DistList</t:ItemClass>\n<t:Subject>%s"
                             "</t:Subject>\n", name.c_str()) > 0 &&
           WriteNotesBody(r, out) && WriteCategories(out, r->Categories) && WriteItemKeyProperty(out, key) &&
           WriteListNameProperty(out, r->ApptTitle) &&
           std::fprintf(out, "<t:DisplayName>%s</t:DisplayName>\n", name.c_str()) > 0 &&
           std::fputs(MembersXml(Members(SourceMembers(r), r->ApptTitle, true)).c_str(), out) >= 0 &&
           std::fputs("</t:DistributionList>\n", out) >= 0;
}

// Notes a list the folder holds: for the lists after it, and for its
// members to be set again at the folder's end when one named no list yet
// (Held: an earlier run created it, and none of its lists is linked yet).
// The answer for the list's item: taken when it waits for that.
int NoteCreatedList(const mdat* r, const std::string& id, const std::string& changeKey, bool newerForm, bool held) {
    const std::vector<SourceMember> members = SourceMembers(r);
    int unresolved = 0;
    CreatedList& list = CreatedLists()[r->ApptTitle];
    list.id = id;
    list.persons = Members(members, r->ApptTitle, false, &unresolved);
    if (held) {
        unresolved = 0;
        for (const SourceMember& m : members) unresolved += m.second.empty();
    }
    if (unresolved == 0) return WRITE_OK;
    const int taken = static_cast<int>(PendingLists().size());
    PendingLists().push_back({id, changeKey, r->ApptTitle, members, newerForm, unresolved, taken});
    return WRITE_TAKEN;
}

// The update that sets the members of a list again, now that the lists of
// the folder are all there.
std::string MembersUpdate(const PendingList& list) {
    std::string changes;
    const auto members = Members(list.members, list.title, list.newerForm);
    if (list.newerForm) {
        changes = "<t:SetItemField>\n<t:FieldURI FieldURI=\"distributionlist:Members\"/>\n<t:DistributionList>\n" +
                  MembersXml(members) + "</t:DistributionList>\n</t:SetItemField>\n";
    } else {
        const char* element = gEws.serverMajorVersion > 13 ? "DistributionList" : "Item";
        for (const int id : {32852, 32853}) {
            const std::string uri = "<t:ExtendedFieldURI PropertySetId=\"" + std::string(kAddressSet) +
                                    "\" PropertyId=\"" + std::to_string(id) + "\" PropertyType=\"BinaryArray\"/>\n";
            changes += "<t:SetItemField>\n" + uri + "<t:" + element + ">\n<t:ExtendedProperty>\n" + uri +
                       OneOffValues(members) + "</t:ExtendedProperty>\n</t:" + element + ">\n</t:SetItemField>\n";
        }
    }
    // A list an earlier run made is known by its id alone; the update
    // overwrites whatever its version.
    const std::string changeKey =
        list.changeKey.empty() ? "" : "\" ChangeKey=\"" + XmlEscaped(list.changeKey);
    return "<ItemChanges>\n<t:ItemChange>\n<t:ItemId Id=\"" + XmlEscaped(list.id) + changeKey +
           "\"/>\n<t:Updates>\n" + changes + "</t:Updates>\n</t:ItemChange>\n</ItemChanges>\n";
}

bool WriteRequest(const std::string& Path, const std::function<bool(FILE*)>& Item) {
    FILE* out = std::fopen(Path.c_str(), "wb");
    if (!out) return false;
    const bool ok = WriteSavedItemFolder(out) && Item(out) && std::fputs("</Items>\n", out) >= 0;
    return CloseRequest(out) && ok;
}

// The text in UTF-16 (little-endian) with its terminating zero.
void AppendUtf16(std::string& out, const std::string& utf8) {
    std::vector<char> buffer(2 * (utf8.size() + 1), '\0');
    std::copy(utf8.begin(), utf8.end(), buffer.begin());
    const size_t bytes = Utf8ToWideInPlace(buffer.data(), utf8.size() + 1);
    out.append(buffer.data(), bytes);
    out.append(2, '\0');
}

// The names of one laid-out FindItem page of lists into Lists (name -> item
// id); the number of items on it not seen before.
size_t ReadListNamePage(FILE* Page, std::map<std::string, std::string>& Lists, std::set<std::string>& Ids) {
    size_t added = 0;
    bool inValue = false;
    std::string itemId;
    char line[kAnswerLineMax + 1];
    while (std::fgets(line, sizeof line, Page)) {
        std::string text(line, std::strcspn(line, "\r\n"));
        if (inValue && !itemId.empty()) {
            std::vector<char> name(text.begin(), text.end());
            name.push_back('\0');
            com_Unescape(name.data());
            Lists.emplace(name.data(), itemId);
        }
        inValue = text == "<t:Value>";
        if (text.rfind("<t:ItemId ", 0) == 0) {
            itemId = LineAttribute(text, "Id");
            if (Ids.insert(itemId).second) ++added;
        }
    }
    return added;
}

// Enters the lists an earlier run created in the target folder among the
// lists of this run (those this run created win). Only the newer forms link
// a list by its id; the older form takes a list's members, which are not
// known here. False (logged) when the folder could not be searched.
bool LearnEarlierLists(const std::string& WorkDir) {
    if (!gWm.newerForms) return true;
    const std::string shape = std::string("<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n") +
                              "<t:AdditionalProperties>\n" + kListNameUri + "</t:AdditionalProperties>\n</ItemShape>\n";
    const std::string restriction =
        std::string("<Restriction>\n<t:Exists>\n") + kListNameUri + "</t:Exists>\n</Restriction>\n";
    std::map<std::string, std::string> lists;
    std::set<std::string> ids;
    if (FindItemPages(gTargetFolderId, gTargetFolderPath, WorkDir, "listnames.xml", shape, restriction,
                      [&](FILE* page) { return ReadListNamePage(page, lists, ids); }) != FindItemOutcome::Listed) {
        com_Log("VL Warning: cannot learn which lists folder %s holds from earlier runs", gTargetFolderPath.c_str());
        return false;
    }
    for (const auto& [name, id] : lists) CreatedLists().emplace(name, CreatedList{id, {}});
    return true;
}

// Whether a pending list names a list among its members that this run
// neither created nor failed to create: one an earlier run may have made.
bool NamesAnEarlierList(const PendingList& list) {
    return std::any_of(list.members.begin(), list.members.end(), [&](const SourceMember& m) {
        return m.second.empty() && m.first != list.title && !NamedList(m, list.title) && !FailedLists().count(m.first);
    });
}

}  // namespace

void ForgetCreatedLists() {
    CreatedLists().clear();
    PendingLists().clear();
    FailedLists().clear();
}

void LinkListsAmongMembers(const std::string& WorkDir) {
    const bool searched = std::none_of(PendingLists().begin(), PendingLists().end(), NamesAnEarlierList) ||
                          LearnEarlierLists(WorkDir);
    for (const PendingList& list : PendingLists()) {
        int unresolved = 0;
        bool linked = searched || !NamesAnEarlierList(list);
        for (const SourceMember& m : list.members) {
            if (!m.second.empty() || NamedList(m, list.title)) continue;
            ++unresolved;
            if (m.first == list.title) continue;  // the list itself: nothing to link
            if (FailedLists().count(m.first)) {
                linked = false;
                com_Log("VL Warning: the list %s among the members of %s was not created and cannot be linked; "
                        "a re-run links it",
                        m.first.c_str(), list.title.c_str());
            } else {
                com_Log("VL Warning: the member %s of the list %s has no address and is no list of the folder",
                        m.first.c_str(), list.title.c_str());
            }
        }
        // Set again only when a list it names is there now.
        if (unresolved < list.unresolved &&
            !RequestSucceeds("UpdateItem", "ConflictResolution=\"AlwaysOverwrite\"", MembersUpdate(list), WorkDir)) {
            com_Log("VL Warning: unable to link the lists among the members of %s; a re-run links them",
                    list.title.c_str());
            linked = false;
        }
        if (!linked) com_TargetItemLost(list.taken);
    }
    if (!PendingLists().empty()) com_TargetFlushed(0);
    ForgetCreatedLists();
}

int NoteHeldList(const mdat* Record, const std::string& ItemId) {
    if (ItemId.empty()) return WRITE_OK;  // made in this session: noted then
    return NoteCreatedList(Record, ItemId, "", gWm.newerForms, true);
}

std::string FileAsName(const mdat* r) {
    if (*r->DisplayName) return r->DisplayName;
    if (*r->LastName && *r->FirstName)
        return std::string(r->LastName) + ", " + r->FirstName + (*r->MiddleName ? std::string(" ") + r->MiddleName : "");
    for (const char* text : {r->LastName, r->FirstName, r->Company, r->Email, r->MiddleName})
        if (*text) return text;
    return "No Name";
}

std::string NormalizeWebPage(const std::string& Page) {
    for (const char* scheme : {"http:", "https:", "ftp:"})
        if (strncasecmp(Page.c_str(), scheme, std::strlen(scheme)) == 0) return Page;
    return "https://" + Page;
}

std::string OneOffEntryId(const std::string& Name, const std::string& Address) {
    std::string bytes(4, '\0');
    bytes.append(reinterpret_cast<const char*>(kOneOffUid), sizeof kOneOffUid);
    bytes.append(reinterpret_cast<const char*>(kOneOffFlags), sizeof kOneOffFlags);
    AppendUtf16(bytes, Name.empty() ? Address : Name);
    AppendUtf16(bytes, Address.find('@') != std::string::npos ? "SMTP" : "UNKNOWN");
    AppendUtf16(bytes, Address);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

int WriteContact(mdat* Record, const std::string& WorkDir, const std::string& ItemKey) {
    WM_DEBUG("debug: at WriteContact, entry_type=%d, email=%s, category=%s, AbookName=%s", Record->entry_type,
             Record->Email, Record->Categories, Record->AbookName);
    const std::string request = WorkDir + "cont-in.xml", answer = WorkDir + "cont-out.xml";
    const bool list = Record->entry_type == ENTRY_DISTLIST;
    const char* kind = list ? (gWm.newerForms ? "dlist (2)" : "dlist") : "contact";
    bool withWebPage = true;
    const bool withFiles = !list && HasFileParts(Record);
    std::function<bool(FILE*)> item = [&](FILE* out) {
        return list ? (gWm.newerForms ? WriteList(Record, out, ItemKey) : WriteListItem(Record, out, ItemKey))
                    : WritePerson(Record, out, withWebPage, ItemKey, withFiles);
    };
    if (!WriteRequest(request, item)) {
        com_Log("VL Error: cannot write %s", request.c_str());
        std::remove(request.c_str());
        return WRITE_ITEM_FAILED;
    }
    // A person's request, and the answer when it failed, are kept under one number.
    const bool keepCopies = gWm.conDebug && !list;
    const int copyNumber = keepCopies ? NextDebugNumber("cont") : 0;
    const auto keepCopy = [&](const std::string& File, const char* Name) {
        return keepCopies ? KeepDebugCopy(File, Name + std::to_string(copyNumber) + ".xml") : std::string();
    };
    if (const std::string copy = keepCopy(request, "cont-in"); !copy.empty())
        com_Log("debug: copied contact xml to %s", copy.c_str());
    // A server failure is most often passing: the first resend goes whole.
    // One that fails again may come from the web page: the later resends go
    // without it, and the log names what the contact then lacks. A busy
    // server's answers, after the waits it asked for, say nothing of the
    // contact and count for no failure.
    int failures = 0;
    const auto resend = [&] {
        if (LastAnswerBusy() || ++failures < 2 || list || !*Record->WebPage || !withWebPage) return true;
        withWebPage = false;
        com_Log("VL Warning: contact %s is sent again without its web page %s", FileAsName(Record).c_str(),
                Record->WebPage);
        return WriteRequest(request, item);
    };
    const auto outcomes = SendCreateItem(list ? "MessageDisposition=\"SaveOnly\"" : "", request, answer, kind,
                                         list ? Record->ApptTitle : Record->LastName, ItemKey, resend);
    const bool created = !outcomes.empty() && outcomes[0].success && !outcomes[0].id.empty();
    if (const std::string copy = created ? "" : keepCopy(answer, "cont-out"); !copy.empty())
        com_Log("debug: copied output file to %s", copy.c_str());
    std::remove(request.c_str());
    std::remove(answer.c_str());
    if (!created) {
        com_Log("VL Warning: unable to create %s%s%s", list ? "dlist" : "contact", outcomes.empty() ? "" : ": ",
                outcomes.empty() ? "" : outcomes[0].code.c_str());
        if (list) FailedLists().insert(Record->ApptTitle);
        return WRITE_ITEM_FAILED;
    }
    if (!FinishCreatedItem(Record, WorkDir, outcomes[0], "Contact", withFiles, gTargetFolderId, ItemKey)) {
        if (list) FailedLists().insert(Record->ApptTitle);
        return WRITE_ITEM_FAILED;
    }
    return list ? NoteCreatedList(Record, outcomes[0].id, outcomes[0].changeKey, gWm.newerForms, false) : WRITE_OK;
}
