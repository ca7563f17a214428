#include "contact_writer.h"

#include "create_request.h"
#include "debug_copies.h"
#include "ews_dates.h"
#include "ews_session.h"
#include "item_attachments.h"
#include "item_keys.h"
#include "item_routines.h"
#include "soap_envelope.h"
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
    const bool anyAddress = business.street[0] || business.street2[0] || business.city[0] || business.state[0] ||
                            business.country[0] || business.postalCode[0] || home.street[0] || home.street2[0] ||
                            home.city[0] || home.state[0] || home.country[0] || home.postalCode[0];
    if (ok && anyAddress)
        ok = std::fputs("<t:PhysicalAddresses>\n", out) >= 0 && WriteAddress(out, business) &&
             WriteAddress(out, home) && std::fputs("</t:PhysicalAddresses>\n", out) >= 0;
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
    ok = ok && WriteElement(out, "Department", r->Department) && WriteElement(out, "Generation", r->Suffix);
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

// The lists created in each target folder this session, by name: a later
// list whose member without an address names one links it, or (where the
// item cannot link a list) takes its members.
struct CreatedList {
    std::string id;
    std::vector<ListMember> persons;  // its members, lists among them taken apart
};
std::map<std::string, CreatedList>& CreatedLists() {
    static std::map<std::string, CreatedList> lists;
    return lists;
}
std::string CreatedListKey(const std::string& name) { return gTargetFolderId + '\n' + name; }

// The members of a list: its recipients with a name or an address; one
// without an address that names a list created before in the folder is
// that list (linkLists), or its members.
std::vector<ListMember> Members(const mdat* r, bool linkLists, bool warn = false) {
    std::vector<ListMember> out;
    for (int i = 0; i < r->nrecip; ++i) {
        const mdat_recip* m = r->RecipList[i];
        if (!m || (!*m->RecipName && !*m->RecipEmail)) continue;
        const auto nested = *m->RecipEmail ? CreatedLists().end() : CreatedLists().find(CreatedListKey(m->RecipName));
        if (nested == CreatedLists().end()) {
            if (!*m->RecipEmail && warn)
                com_Log("VL Warning: the member %s of the list %s has no address and is no list written before it",
                        m->RecipName, r->ApptTitle);
            out.push_back({m->RecipName, m->RecipEmail, ""});
        } else if (linkLists && !nested->second.id.empty()) {
            out.push_back({m->RecipName, "", nested->second.id});
        } else {
            out.insert(out.end(), nested->second.persons.begin(), nested->second.persons.end());
        }
    }
    return out;
}

void NoteCreatedList(const mdat* r, const std::string& id) {
    CreatedList& list = CreatedLists()[CreatedListKey(r->ApptTitle)];
    list.id = id;
    list.persons = Members(r, false, true);
}

bool WriteListItem(const mdat* r, FILE* out, const std::string& key) {
    const char* element = gEws.serverMajorVersion > 13 ? "DistributionList" : "Item";
    const std::string name = r->ApptTitle;
    bool ok = std::fprintf(out, "<t:%s>\n", element) > 0 && WriteNotesBody(r, out) &&
              WriteTaggedProperty(out, "0x001A", "String", "IPM.DistList") &&
              WriteTaggedProperty(out, "0x3001", "String", name) &&
              WriteTaggedProperty(out, "0x3016", "Boolean", "true") && WriteItemKeyProperty(out, key) &&
              AddressedProperty(out, 32773, "String", "<t:Value>" + XmlEscaped(name) + "</t:Value>\n") &&
              AddressedProperty(out, 32851, "String", "<t:Value>" + XmlEscaped(name) + "</t:Value>\n");
    const auto members = Members(r, false);
    if (ok && !members.empty()) {
        std::string values = "<t:Values>\n";
        for (const ListMember& m : members) values += "<t:Value>" + OneOffEntryId(m.name, m.address) + "</t:Value>\n";
        values += "</t:Values>\n";
        ok = AddressedProperty(out, 32852, "BinaryArray", values) && AddressedProperty(out, 32853, "BinaryArray", values);
    }
    return ok && std::fprintf(out, "</t:%s>\n", element) > 0;
}

bool WriteList(const mdat* r, FILE* out, const std::string& key) {
    const std::string name = XmlEscaped(r->ApptTitle);
    bool ok = std::fprintf(out, "<t:DistributionList>\n<t:ItemClass>IPM.DistList</t:ItemClass>\n<t:Subject>%s"
                                "</t:Subject>\n", name.c_str()) > 0 &&
              WriteNotesBody(r, out) && WriteItemKeyProperty(out, key) &&
              std::fprintf(out, "<t:DisplayName>%s</t:DisplayName>\n<t:Members>\n", name.c_str()) > 0;
    for (const ListMember& m : Members(r, true)) {
        ok = ok && std::fprintf(out, "<t:Member>\n<t:Mailbox>\n<t:Name>%s</t:Name>\n", XmlEscaped(m.name).c_str()) > 0;
        if (!m.listId.empty()) {
            ok = ok && std::fprintf(out, "<t:MailboxType>PrivateDL</t:MailboxType>\n<t:ItemId Id=\"%s\"/>\n"
                                         "</t:Mailbox>\n</t:Member>\n",
                                    XmlEscaped(m.listId).c_str()) > 0;
            continue;
        }
        ok = ok && WriteElement(out, "EmailAddress", m.address.c_str()) &&
             std::fprintf(out, "<t:RoutingType>%s</t:RoutingType>\n<t:MailboxType>OneOff</t:MailboxType>\n"
                               "</t:Mailbox>\n</t:Member>\n",
                          HasAt(m.address.c_str()) ? "SMTP" : "UNKNOWN") > 0;
    }
    return ok && std::fputs("</t:Members>\n</t:DistributionList>\n", out) >= 0;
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

}  // namespace

void ForgetCreatedLists() { CreatedLists().clear(); }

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
    // A server failure may come from the web page: the resend goes without it.
    const auto resend = [&] {
        if (list || !*Record->WebPage) return true;
        withWebPage = false;
        return WriteRequest(request, item);
    };
    const auto outcomes = SendCreateItem(list ? "MessageDisposition=\"SaveOnly\"" : "", request, answer, kind,
                                         list ? Record->ApptTitle : Record->LastName, resend);
    const bool created = !outcomes.empty() && outcomes[0].success && !outcomes[0].id.empty();
    if (const std::string copy = created ? "" : keepCopy(answer, "cont-out"); !copy.empty())
        com_Log("debug: copied output file to %s", copy.c_str());
    std::remove(request.c_str());
    std::remove(answer.c_str());
    if (!created) {
        com_Log("VL Warning: unable to create %s%s%s", list ? "dlist" : "contact", outcomes.empty() ? "" : ": ",
                outcomes.empty() ? "" : outcomes[0].code.c_str());
        return WRITE_ITEM_FAILED;
    }
    if (list) NoteCreatedList(Record, outcomes[0].id);
    FinishCreatedItem(Record, WorkDir, outcomes[0], "Contact", withFiles, gTargetFolderId, ItemKey);
    return WRITE_OK;
}
