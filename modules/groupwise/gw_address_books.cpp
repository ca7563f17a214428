/*
 * Reads the GroupWise address books through the object API into contact records, and writes the
 * user list. FindAddressBooks opens the session's book collection and picks one book; the helpers
 * below read from that collection, so it must run first. GetAddressBookItems reuses one record for
 * each entry, filling it from the FieldRow table for a single entry or from the members for a
 * group. It then skips resources, entries kept by a group, empty contacts and duplicates, and
 * hands the rest to OutputMsg and StatusMsg. GetUserListItems writes one line per user entry to a
 * file.
 */
#include "gw_address_books.h"

#include "gw_field_names.h"
#include "gw_item_keys.h"
#include "gw_recipients.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "reader_text.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

// Byte limits applied to values read from the books; kRecordNameMax + 1 leaves room for the
// terminator.
constexpr size_t kFieldMax = 507;
constexpr size_t kEntryNameMax = 128;
constexpr size_t kDisplayNameMax = 250;
constexpr size_t kBookNameMax = 507;
constexpr size_t kRecordNameMax = 128;  // Categories, AbookName
constexpr int kGermanLocale = 1031;
constexpr char kFrequentContacts[] = "Frequent Contacts";
constexpr char kGermanFrequentContacts[] = "ufig benutzte Kontakte";
constexpr char kSystemBookName[] = "Novell GroupWise Address Book";

// The text up to its first blank, or all of it when there is none.
std::string CutAtBlank(const std::string& text) { return text.substr(0, text.find(' ')); }

// One field of a single entry: the slot it is read under, the most bytes
// kept, and where it goes.
struct FieldRow {
    // A row names the field slot read, the most bytes kept, a lambda returning the record's char
    // array, and that array's size.
    GwField slot;
    size_t maxBytes;
    char* (*dest)(mdat&);
    size_t cap;
};

#define ROW(SLOT, FIELD, MAX) \
    {SLOT, MAX, [](mdat& r) { return r.FIELD; }, sizeof(mdat::FIELD)}

// Each row copies one field into the record; a field the entry lacks copies an empty string.
const FieldRow kSingleEntryFields[] = {
    ROW(FIELD_FIRST_NAME, FirstName, kFieldMax),
    ROW(FIELD_LAST_NAME, LastName, kFieldMax),
    ROW(FIELD_OFFICE_PHONE, BusinessPhone, kFieldMax),
    ROW(FIELD_HOME_PHONE, HomePhone, kFieldMax),
    ROW(FIELD_ORGANIZATION, Company, kFieldMax),
    ROW(FIELD_TITLE, ApptTitle, kFieldMax),
    ROW(FIELD_DEPARTMENT, Department, kFieldMax),
    ROW(FIELD_CELLULAR_PHONE, MobilePhone, kFieldMax),
    ROW(FIELD_FAX, BusinessFax, kFieldMax),
    ROW(FIELD_COUNTRY, BusinessCountry, kFieldMax),
    ROW(FIELD_CITY, BusinessCity, kFieldMax),
    ROW(FIELD_STATE, BusinessState, kFieldMax),
    ROW(FIELD_ADDRESS, BusinessStreet, kFieldMax),
    ROW(FIELD_ZIP, BusinessPostalCode, kFieldMax),
    ROW(FIELD_MAILSTOP, BusinessStreet2, kFieldMax),
    ROW(FIELD_GREETING, NamePrefix, 123),
    ROW(FIELD_HOME_CITY, HomeCity, kFieldMax),
    ROW(FIELD_HOME_COUNTRY, HomeCountry, kFieldMax),
    ROW(FIELD_HOME_ZIP, HomePostalCode, kFieldMax),
    ROW(FIELD_HOME_STATE, HomeState, kFieldMax),
    ROW(FIELD_HOME_ADDRESS, HomeStreet, kFieldMax),
    ROW(FIELD_WEB_SITE, WebPage, 255),
};
#undef ROW

// Fields that stand in for an empty slot, by the client's fixed names.
struct FallbackRow {
    GwField slot;
    const char* name;  // empty: the slot's own name
    GwField emptySlot; // read only when this slot gave nothing
};

std::string Field(gw::IGWFields* fields, const std::string& name, size_t maxBytes) {
    // A field that is missing or unreadable gives an empty string.
    return GetFieldValue(name, fields, maxBytes).value_or("");
}

void FillSingleEntry(mdat& r, gw::IGWFields* fields, std::string* notes) {
    const FieldNames& names = CurrentFieldNames();
    const std::string entryName = [&] {
        std::string name = Unquoted(Field(fields, names[FIELD_NAME], kFieldMax));
        // A name over 128 bytes is cut by CutUtf8 to 128 bytes, then at its first blank: a
        // 130-byte name that begins "Smith Family ..." becomes "Smith".
        if (name.size() > kEntryNameMax) name = CutAtBlank(std::string(CutUtf8(name, kEntryNameMax)));
        return name;
    }();
    // The comments whole, as the entry holds them.
    *notes = Field(fields, names[FIELD_COMMENTS], std::string::npos);
    for (const FieldRow& row : kSingleEntryFields)
        PutUtf8(row.dest(r), row.cap, Field(fields, names[row.slot], row.maxBytes));
    // When the table's field is empty, these fallbacks fill the phones and the fax. The mobile
    // phone and fax use fixed field names rather than the names table.
    if (!*r.BusinessPhone) PutUtf8(r.BusinessPhone, sizeof r.BusinessPhone, Field(fields, names[FIELD_PHONE], kFieldMax));
    if (!*r.MobilePhone) PutUtf8(r.MobilePhone, sizeof r.MobilePhone, Field(fields, "Mobile Phone", kFieldMax));
    if (!*r.BusinessFax) PutUtf8(r.BusinessFax, sizeof r.BusinessFax, Field(fields, "Office Fax Number", kFieldMax));
    PutUtf8(r.Birthday, sizeof r.Birthday,
        BirthdayText(Field(fields, names[FIELD_BIRTHDAY], kFieldMax), Settings().localeId));
    // At most two further addresses are kept, in Email2 then Email3. Any address equal to the
    // primary Email set by GetAddressBookItems is skipped and does not use a slot.
    const std::vector<std::string> more = SplitEntryAddresses(Field(fields, names[FIELD_EMAIL_ADDRESSES], kFieldMax));
    char* const further[] = {r.Email2, r.Email3};
    size_t next = 0;
    for (const std::string& address : more) {
        if (next == std::size(further)) break;
        if (address != r.Email) PutUtf8(further[next++], sizeof r.Email2, address);
    }
    // The entry's own categories; the book's name stands in for none.
    const std::string categories = Field(fields, names[FIELD_CATEGORIES], kFieldMax);
    if (!categories.empty()) PutUtf8(r.Categories, sizeof r.Categories, categories);
    // An entry with neither a first nor a last name keeps its entry name as the last name.
    if (!*r.FirstName && !*r.LastName) PutUtf8(r.LastName, sizeof r.LastName, entryName);
}

// A group's members become its To recipients. False when the members cannot
// be read at all.
bool FillGroup(mdat& r, gw::IGWAddressBookEntry* entry, const std::string& displayName,
               int maxRecipients) {
    Ref<gw::IGWGroupMembers> members;
    if (com::Failed(OpenAs(gw::IID_IGWGroupMembers, &members.p,
                           [&](com::IDispatch** o) { return entry->get_GroupMembers(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWGroupMembers Failed");
        return false;
    }
    com::LONG count = 0;
    members->get_Count(&count);
    GW_DEBUG("debug: Group count: %ld", static_cast<long>(count));
    PutUtf8(r.ApptTitle, sizeof r.ApptTitle, displayName);
    // Members are numbered from 1. A member that cannot be read or queried is skipped, and each
    // one read is added as a To recipient, up to maxRecipients.
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<com::IDispatch> raw;
        if (com::Failed(members->Item(I4Arg(i).v, &raw.p)) || !raw) {
            com_Log("VL Warning: No group address book entry");
            continue;
        }
        Ref<gw::IGWAddressBookEntry> member;
        if (com::Failed(com::Query(raw.p, gw::IID_IGWAddressBookEntry, &member.p))) continue;
        const std::string name = ReadText([&](com::BSTR* t) { return member->get_DisplayName(t); });
        const std::string email = ReadText([&](com::BSTR* t) { return member->get_EMailAddress(t); });
        GW_DEBUG("debug: Member name=%s, email=%s", name.c_str(), email.c_str());
        AddGWRecipient(&r, RECIP_TO, name, email, maxRecipients);
    }
    r.entry_type = ENTRY_DISTLIST;
    return true;
}

// A user-list value never carries the list's separators.
std::string ListValue(std::string text) {
    for (char& c : text)
        if (c == ';' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

std::string CleanEntryAddress(std::string Address) {
    // "Ann <a@b>" gives "a@b": text after '<' is taken only when it holds an '@', and is cut at
    // '>'.
    const size_t open = Address.find('<');
    if (open != std::string::npos) {
        const std::string inside = Address.substr(open + 1);
        if (inside.find('@') != std::string::npos) return inside.substr(0, inside.find('>'));
    }
    // A leading "\":" is dropped, then everything up to and including the first ':': "SMTP:a@b"
    // gives "a@b".
    if (Address.rfind("\":", 0) == 0) Address.erase(0, 2);
    const size_t colon = Address.find(':');
    if (colon != std::string::npos) Address.erase(0, colon + 1);
    // A quoted address keeps only what lies inside the quotes: "\"a@b\" x" gives "a@b"; without a
    // closing quote the rest is kept whole.
    if (Address.find('@') != std::string::npos && !Address.empty() && Address.front() == '"') {
        Address.erase(0, 1);
        Address.resize(std::min(Address.size(), Address.find('"')));
    }
    return Address;
}

std::vector<std::string> SplitEntryAddresses(const std::string& Text) {
    std::vector<std::string> out;
    std::string address;
    // A ',' is appended so the last address is flushed too. Leading blanks are skipped, trailing
    // ones trimmed, and empty pieces dropped: "a@b; <c@d>,," gives "a@b" and "c@d".
    for (const char c : Text + ",") {
        if (c != ',' && c != ';') {
            if (c != ' ' || !address.empty()) address += c;
            continue;
        }
        while (!address.empty() && address.back() == ' ') address.pop_back();
        if (!address.empty()) out.push_back(CleanEntryAddress(address));
        address.clear();
    }
    return out;
}

std::string BirthdayText(std::string Text, int LocaleId) {
    // Dots become slashes for every locale, so a non-German "1980.12.24" comes back as
    // "1980/12/24".
    std::replace(Text.begin(), Text.end(), '.', '/');
    int day = 0, month = 0, year = 0;
    // For the German locale id, day/month/year is reordered to month/day/year without leading
    // zeros: "05.03.1990" gives "3/5/1990". A text that does not scan as three numbers is returned
    // with its slashes.
    if (LocaleId == kGermanLocale && std::sscanf(Text.c_str(), "%d/%d/%d", &day, &month, &year) == 3)
        return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
    return Text;
}

int FindAddressBooks(int* WantBook, std::string* BookName) {
    GwSession& g = Session();
    const GwSettings& s = Settings();
    GW_DEBUG("debug: at FindAddressBooks, gBookName=%s, wantbook=%d", s.bookName.c_str(), *WantBook);
    // Any earlier collection is released first, so each call starts a fresh search.
    com::SafeRelease(g.books.p);
    if (!g.account) return 0;
    if (com::Failed(OpenAs(gw::IID_IGWAddressBooks, &g.books.p,
                           [&](com::IDispatch** o) { return g.account->get_AddressBooks(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWAddressBooks");
        return 0;
    }
    com::LONG count = 0;
    g.books->get_Count(&count);
    com_Log("address book count: %ld", static_cast<long>(count));
    int match = -1, standBy = -1;
    // Books are numbered from 1 in the API and from 0 here. The scan stops at the first match; a
    // book that cannot be opened ends the scan with what was found so far.
    for (int p = 0; p < count && match < 0; ++p) {
        GW_DEBUG("debug: at Item: %d", p + 1);
        Ref<gw::IGWCAddressBook> book;
        if (com::Failed(ItemAs(g.books.p, I2Arg(p + 1).v, gw::IID_IGWCAddressBook, &book.p))) {
            com_Log("VL Warning: QueryInterface on IID_IGWCAddressBook");
            break;
        }
        const std::string name(CutUtf8(ReadText([&](com::BSTR* t) { return book->get_Name(t); }), kBookNameMax));
        com::LONG type = 0, subtype = 0;
        book->get_AddressBookType(&type);
        book->get_AddressBookSubType(&subtype);
        com_Log("found address book: %s, type=%d, subtype=%d", name.c_str(), static_cast<int>(type),
                static_cast<int>(subtype));
        // A wanted index picks only by position, and stand-by books are not considered. Otherwise
        // a name equal to bookName, ignoring case, matches. Failing that, the stand-by is a
        // "Frequent Contacts" book (the last one seen) or, if none has been set yet, the first
        // book of type 1 and subtype 0.
        if (*WantBook >= 0) {
            if (p == *WantBook) match = p;
        } else if (!strcasecmp(name.c_str(), s.bookName.c_str())) {
            match = p;
        } else if (name == kFrequentContacts || name.find(kGermanFrequentContacts) != std::string::npos ||
                   (standBy < 0 && type == 1 && subtype == 0)) {
            standBy = p;
            *BookName = name;
        }
        if (match >= 0) *BookName = name;
    }
    // A match wins over a stand-by. With neither, 0 is returned and WantBook and BookName are
    // unchanged.
    const int found = match >= 0 ? match : standBy;
    GW_DEBUG("debug: end FindAddressBooks: %d", found >= 0 ? 1 : 0);
    if (found < 0) return 0;
    *WantBook = found;
    return 1;
}

std::optional<std::string> GetFieldValue(const std::string& FieldName, gw::IGWFields* Fields,
                                         size_t MaxBytes) {
    const bool debug = Settings().debug;
    const TextArg name(FieldName);
    const I4Arg textType(1);
    Ref<gw::IGWField> field;
    const com::HRESULT hr = OpenAs(gw::IID_IGWField, &field.p,
                                   [&](com::IDispatch** o) { return Fields->Item(name.v, textType.v, o); });
    if (com::Failed(hr)) {
        if (debug) com_Log("VL Warning: Field %s not found (%d)", FieldName.c_str(), static_cast<int>(hr));
        return std::nullopt;
    }
    com::Variant value;
    std::u16string text;
    // A value that cannot be read as text counts as missing, the same as a field that is not
    // found.
    if (com::Failed(field->get_Value(&value.v)) || com::Failed(com::TextOf(value.v, &text))) return std::nullopt;
    // The value is converted to UTF-8 and cut by CutUtf8 to MaxBytes; std::string::npos keeps all
    // of it.
    std::string out(CutUtf8(com::Utf16ToUtf8(text), MaxBytes));
    if (debug) com_Log("debug: Field %s: %s|", FieldName.c_str(), out.c_str());
    return out;
}

namespace {

// Opens book BookIndex's entries; logs and answers false when it cannot.
bool OpenBookEntries(int bookIndex, Ref<gw::IGWCAddressBook>* book, Ref<gw::IGWAddressBookEntries>* entries) {
    GwSession& g = Session();
    // bookIndex counts from 0 and is passed to the API as bookIndex + 1. g.books exists only after
    // FindAddressBooks succeeds.
    if (!g.books ||
        com::Failed(ItemAs(g.books.p, I2Arg(bookIndex + 1).v, gw::IID_IGWCAddressBook, &book->p))) {
        com_Log("VL Warning: QueryInterface on IID_IGWCAddressBook");
        return false;
    }
    if (com::Failed(OpenAs(gw::IID_IGWAddressBookEntries, &entries->p,
                           [&](com::IDispatch** o) { return (*book)->get_AddressBookEntries(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWAddressBookEntries");
        return false;
    }
    return true;
}

bool OpenEntry(gw::IGWAddressBookEntries* entries, com::LONG i, Ref<gw::IGWAddressBookEntry>* entry) {
    Ref<com::IDispatch> raw;
    if (com::Failed(entries->Item(I4Arg(i).v, &raw.p)) || !raw) {
        com_Log("VL Warning: No address book entry");
        return false;
    }
    const com::HRESULT hr = com::Query(raw.p, gw::IID_IGWAddressBookEntry, &entry->p);
    if (com::Failed(hr)) {
        com_Log("VL Warning: error %lu in QueryInterface", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
        return false;
    }
    return true;
}

// Logs every field definition name in debug mode; a definition that cannot be opened fails the
// whole read.
bool ListFieldDefinitions(gw::IGWCAddressBook* book) {
    Ref<gw::IGWFieldDefinitions> definitions;
    if (com::Failed(OpenAs(gw::IID_IGWFieldDefinitions, &definitions.p,
                           [&](com::IDispatch** o) { return book->get_FieldDefinitions(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWFieldDefinitions");
        return false;
    }
    com::LONG count = 0;
    definitions->get_Count(&count);
    GW_DEBUG("debug: field definitions: %ld", static_cast<long>(count));
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWFieldDefinition> definition;
        if (com::Failed(ItemAs(definitions.p, I4Arg(i).v, gw::IID_IGWFieldDefinition, &definition.p))) {
            com_Log("VL Warning: QueryInterface on IID_IGWFieldDefinition Failed");
            return false;
        }
        GW_DEBUG("debug: FieldName: %s", ReadText([&](com::BSTR* t) { return definition->get_Name(t); }).c_str());
    }
    return true;
}

}  // namespace

int GetAddressBookItems(int BookIndex, mdat* Record, StatusMsgProc StatusMsg, OutputMsgProc OutputMsg,
                        const std::string& BookName, int* ItemCount, const char* WorkDir,
                        int MaxRecipients) {
    const GwSettings& s = Settings();
    GW_DEBUG("debug: at GetAddressBookItems, book=%d (%s)", BookIndex, BookName.c_str());
    *ItemCount = 0;
    Ref<gw::IGWCAddressBook> book;
    Ref<gw::IGWAddressBookEntries> entries;
    if (!OpenBookEntries(BookIndex, &book, &entries)) return 0;
    if (s.debug && !ListFieldDefinitions(book.p)) return 0;
    com::LONG count = 0;
    entries->get_Count(&count);
    GW_DEBUG("debug: Entry count=%ld", static_cast<long>(count));

    int output = 0;
    int countA = 0, countB = 0, stop = 0;
    for (com::LONG i = 1; i <= count && !stop; ++i) {
        Ref<gw::IGWAddressBookEntry> entry;
        if (!OpenEntry(entries.p, i, &entry)) continue;
        mdat& r = *Record;
        // The one record is reset for each entry and freed after its status is reported, so
        // nothing carries over between entries.
        com_ResetObject(Record);
        // The book name is stored as both categories and book name, at most 128 bytes plus the
        // terminator.
        PutUtf8(r.Categories, std::min(sizeof r.Categories, kRecordNameMax + 1), BookName);
        PutUtf8(r.AbookName, std::min(sizeof r.AbookName, kRecordNameMax + 1), BookName);

        std::string displayName = ReadText([&](com::BSTR* t) { return entry->get_DisplayName(t); });
        // A display name over 250 bytes keeps only its first word, and is then unquoted.
        if (displayName.size() > kDisplayNameMax) displayName = CutAtBlank(displayName);
        GW_DEBUG("debug: Getting %s", displayName.c_str());
        displayName = Unquoted(displayName);

        // Cleaned before the cut at the first blank, so that the address of
        // "Name <address>" is not lost with the rest of the name.
        const std::string rawEmail = ReadText([&](com::BSTR* t) { return entry->get_EMailAddress(t); });
        GW_DEBUG("debug: raw email address: %s|", rawEmail.c_str());
        const std::string email = CutAtBlank(CleanEntryAddress(rawEmail));
        GW_DEBUG("debug: modified email address: %s|", email.c_str());
        // The address whole, as the book holds it (RFC 5321 allows 254
        // characters); only one longer than the record's field is cut, and named.
        CopyFieldNamingCut(r.Email, sizeof r.Email, email.c_str(), "E-mail address", displayName.c_str());

        com::LONG type = 0;
        entry->get_EntryType(&type);
        GW_DEBUG("debug: GWAdrType=%d", static_cast<int>(type));
        int status = ITEM_CONVERTED;
        bool group = false;
        std::string notes;
        // Resources are skipped. A group whose members cannot be read, or a single entry whose
        // fields cannot be opened, stops the whole book with 0.
        if (type == gw::egwEntryResource) {
            com_Log("VL Info: skipping resource");
            status = ITEM_SKIPPED;
        } else if (type == gw::egwEntryGroup) {
            if (!FillGroup(r, entry.p, displayName, MaxRecipients)) {
                com_Deallocate_All(Record, WorkDir);
                *ItemCount = output;
                return 0;
            }
            group = true;
        } else if (IsGroupMemberEntry(ReadText([&](com::BSTR* t) { return entry->get_SourceKey(t); }))) {
            GW_DEBUG("debug: %s is a member its group keeps", displayName.c_str());
            status = ITEM_SKIPPED;
        } else {
            Ref<gw::IGWFields> fields;
            if (com::Failed(OpenAs(gw::IID_IGWFields, &fields.p,
                                   [&](com::IDispatch** o) { return entry->get_Fields(o); }))) {
                com_Log("VL Warning: QueryInterface on IID_IGWFields Failed");
                com_Deallocate_All(Record, WorkDir);
                *ItemCount = output;
                return 0;
            }
            GW_DEBUG("debug: getting item data (1)");
            FillSingleEntry(r, fields.p, &notes);
            PutUtf8(r.DisplayName, sizeof r.DisplayName, displayName);
            r.entry_type = ENTRY_PERSON;
        }
        if (status == ITEM_CONVERTED) {
            r.ObjectType = OBJ_CONTACT;
            com_AttachSize(Record, WorkDir, 0, s.maxAttachSize);
            com_AddressTranslate(Record);
            GW_DEBUG("debug: after contact parse, fn=%s, ln=%s, company=%s, email=%s", r.FirstName,
                    r.LastName, r.Company, r.Email);
            // A single entry with no first name, last name, company or email is skipped; groups
            // are always kept.
            if (!group && !*r.FirstName && !*r.LastName && !*r.Company && !*r.Email) {
                com_Log("VL Info: skipping empty contact");
                status = ITEM_SKIPPED;
            } else {
                GW_DEBUG("debug: at MsgIsDuplicate");
                // Asked by the entry's own content: the count of entries
                // written so far names no entry once a re-run skips some.
                if (com_MsgIsDuplicate(Record, WorkDir, DUP_ASK, "AddressBook")) {
                    status = ITEM_DUPLICATE;
                } else {
                    // The comments are written as notes only for single entries, and only after
                    // the duplicate check has passed.
                    if (!group && !notes.empty()) {
                        GW_DEBUG("debug: at com_WriteNotes");
                        com_WriteNotes(Record, notes.c_str(), WorkDir);
                    }
                    GW_DEBUG("debug: at OutputAddr");
                    // output is passed as the index of this entry. OUTPUT_NOT_WRITTEN and
                    // OUTPUT_STOP_JOB both count as skipped, and the latter also ends the loop
                    // once this entry's status has been sent.
                    const int answer = OutputMsg(Record, "", WorkDir, output);
                    GW_DEBUG("debug: after OutputAddr");
                    if (answer == OUTPUT_NOT_WRITTEN || answer == OUTPUT_STOP_JOB) {
                        status = ITEM_SKIPPED;
                        if (answer == OUTPUT_STOP_JOB) stop = 1;
                    } else {
                        ++output;
                    }
                }
            }
        }
        // StatusMsg receives stop by pointer, so it can end the loop too.
        if (StatusMsg) StatusMsg(Record, "", status, &countA, &countB, &stop);
        com_Deallocate_All(Record, WorkDir);
        com_Deallocate(Record, WorkDir);
        com_Pause(5);
    }
    GW_DEBUG("debug: end get loop");
    GW_DEBUG("debug: end GetAddressBookItems");
    *ItemCount = output;
    return 1;
}

int GetUserListItems(int BookIndex, std::FILE* File) {
    GW_DEBUG("debug: in GetUserListItems");
    Ref<gw::IGWCAddressBook> book;
    Ref<gw::IGWAddressBookEntries> entries;
    if (!OpenBookEntries(BookIndex, &book, &entries)) return 0;
    com::LONG count = 0;
    entries->get_Count(&count);
    GW_DEBUG("debug: list count=%ld", static_cast<long>(count));
    // Entries that cannot be opened are skipped, as are entries other than users.
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWAddressBookEntry> entry;
        if (!OpenEntry(entries.p, i, &entry)) continue;
        const std::string name = ReadText([&](com::BSTR* t) { return entry->get_DisplayName(t); });
        GW_DEBUG("debug: found entry for %s", name.c_str());
        const std::string email = ReadText([&](com::BSTR* t) { return entry->get_EMailAddress(t); });
        GW_DEBUG("debug: original email: %s", email.c_str());
        com::LONG type = 0;
        entry->get_EntryType(&type);
        if (type != gw::egwEntryUser) continue;
        // The id is the email address up to its first '.': "alee.x" gives "alee". The same id
        // fills both of the last two columns.
        const std::string id = ListValue(email.substr(0, email.find('.')));
        if (std::fprintf(File, "%s@%s;%s;%s\n", ListValue(name).c_str(), kUserListDomain, id.c_str(),
                         id.c_str()) < 0) {
            // A failed write stops the list at once and answers 0.
            com_Log("VL Error: Cannot write the user list: %s", std::strerror(errno));
            return 0;
        }
    }
    GW_DEBUG("debug: at releases");
    GW_DEBUG("debug: finished GetUserListItems");
    return 1;
}
