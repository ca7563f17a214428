/*
 * Turns one record into a note of the open database. WriteNotesContact rejects anything but a
 * person or a distribution list, gives a record without categories the write folder's name,
 * converts the record's text and reads its notes. It then fills a "Person" note (WritePersonItems)
 * or a "Group" note (WriteGroupItems) and attaches the record's file parts. The note is stamped
 * with the key the latest LookUpEntryKey took, saved, and its id is remembered under that key.
 * ContactNote owns the handle for the whole call, so each early return closes the note without
 * saving it.
 */
#include "notes_contact_writer.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "month_day_year.h"
#include "notes/notes_api.h"
#include "notes_entry_items.h"
#include "notes_entry_keys.h"
#include "notes_item_writes.h"
#include "notes_log.h"
#include "notes_save.h"
#include "notes_names_time.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_write_folders.h"
#include "velcore.h"

namespace {

// Room for a built "Last, First" or "First Last" name; snprintf cuts a longer name to 1099 bytes.
constexpr size_t kContactNameCap = 1100;

// The note of one contact; closed unsaved unless it was saved.
struct ContactNote {
    notes::NOTEHANDLE note = nullptr;
    ~ContactNote() {
        if (note) notes::NSFNoteClose(note);
    }
};

// Unlike SetTextItem, this writes nothing for an empty text, so the item is absent rather than
// empty.
void SetIfGiven(notes::NOTEHANDLE note, const char* item, const char* text) {
    if (*text) SetTextItem(note, item, text);
}

// A date text "month/day/year" at 12:30; any other text leaves the item out.
void SetDate(notes::NOTEHANDLE note, const char* item, const char* text) {
    if (!*text) return;
    int month = 0, day = 0, year = 0;
    if (!ReadMonthDayYear(text, month, day, year)) {
        com_Log("VL Warning: %s '%s' is not a month/day/year date and is left out", item, text);
        return;
    }
    const notes::TIMEDATE t = NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, month, year, day, 12, 30);
    SetTimeItem(note, item, t);
}

// The person's name as views show it: the source's display name where it
// has one (a family name first, a middle name, stay as they are), unless
// /LASTFIRST asks for every name as "Last, First"; else built from the
// names, or the address without them.
std::string FullNameOf(const mdat* r) {
    char name[kContactNameCap];
    // With neither a first nor a last name, the display name is used, else the email address,
    // which may itself be empty.
    if (!*r->FirstName && !*r->LastName) return *r->DisplayName ? r->DisplayName : r->Email;
    // Example: with FirstName "Ann" and LastName "Lee", /LASTFIRST gives "Lee, Ann" even when
    // there is a display name; otherwise the display name is used if set, else "Ann Lee".
    if (gNotes.lastFirst) std::snprintf(name, sizeof name, "%s, %s", r->LastName, r->FirstName);
    else if (*r->DisplayName) return r->DisplayName;
    else std::snprintf(name, sizeof name, "%s %s", r->FirstName, r->LastName);
    return name;
}

// A street and its second line as one text of two lines (a zero byte is
// the line break of a Notes text).
std::string StreetLines(const char* Street, const char* Street2) {
    std::string street = Street;
    // std::string keeps the embedded zero, so the text must be passed with its size, as
    // SetLinesItem does, and not through c_str(). With Street2 "Apt 2" the text is the street, a
    // zero byte, then "Apt 2".
    if (*Street2) street += std::string(1, '\0') + Street2;
    return street;
}

// The office street's vertical bars are line breaks too.
std::string OfficeStreetOf(const mdat* r) {
    std::string street = StreetLines(r->BusinessStreet, r->BusinessStreet2);
    // This runs after the second line is joined, so bars in either line become breaks: "Suite
    // 4|Floor 2" gives two lines.
    std::replace(street.begin(), street.end(), '|', '\0');
    return street;
}

// Fills a "Person" note. SetIfGiven items appear only when the record has a value, while
// SetTextItem calls and the table below write their items empty or not.
void WritePersonItems(mdat* r, notes::NOTEHANDLE note, const char* notesText) {
    // A failure on FORM or FullName is logged and writing goes on.
    if (notes::STATUS status = notes::NSFItemSetText(note, "FORM", "Person", 0xFFFF))
        LogNotesError("NSFItemSetText FORM", status);
    if (notes::STATUS status = notes::NSFItemSetText(note, "FullName", FullNameOf(r).c_str(), 0xFFFF))
        LogNotesError("NSFItemSetText FullName", status);
    // Set only under /LASTFIRST, the same switch FullNameOf uses for the name order.
    if (gNotes.lastFirst) SetTextItem(note, "NameDisplayPref", "2");
    SetIfGiven(note, "MailAddress", r->Email);
    SetIfGiven(note, "MiscPhone1", r->Email2);
    SetIfGiven(note, "MiscPhone2", r->Email3);
    SetTextItem(note, "FirstName", r->FirstName);
    SetTextItem(note, "LastName", r->LastName);
    SetTextItem(note, "Type", "Person");
    // Each extra phone fills a numbered slot three times: its label, PhoneNumber_N and phone_N.
    // The other phone is left out when gNotes.qor2 is set.
    if (*r->OtherPhone && !gNotes.qor2) {
        SetTextItem(note, "PhLabel_7", "Other Phone");
        SetTextItem(note, "PhoneNumber_7", r->OtherPhone);
        SetTextItem(note, "phone_7", r->OtherPhone);
    }
    if (*r->HomePhone2) {
        SetTextItem(note, "PhLabel_10", "Home 2");
        SetTextItem(note, "PhoneNumber_10", r->HomePhone2);
        SetTextItem(note, "phone_10", r->HomePhone2);
    }
    if (*r->BusinessPhone2) {
        SetTextItem(note, "PhLabel_9", "Business 2");
        SetTextItem(note, "PhoneNumber_9", r->BusinessPhone2);
        SetTextItem(note, "phone_9", r->BusinessPhone2);
    }
    if (*r->Children) notes::ItemListCreate(note, "Children", r->Children, static_cast<notes::WORD>(std::strlen(r->Children)));
    SetDate(note, "Anniversary", r->Anniversary);
    // These pairs are written whatever their value, including the constant "Other" label.
    // PhoneNumber_9 gets BusinessPhone2 here too, so it is written even when empty.
    const struct {
        const char* item;
        const char* value;
    } always[] = {
        {"PhoneNumber", r->HomePhone},         {"CompanyName", r->Company},
        {"JobTitle", r->ApptTitle},            {"OfficePhoneNumber", r->BusinessPhone},
        {"OfficeFaxPhoneNumber", r->BusinessFax}, {"CellPhoneNumber", r->MobilePhone},
        {"City", r->HomeCity},                 {"State", r->HomeState},
        {"Zip", r->HomePostalCode},            {"Country", r->HomeCountry},
        {"OtherCity", r->OtherCity},           {"OtherState", r->OtherState},
        {"OtherZip", r->OtherPostalCode},      {"OtherCountry", r->OtherCountry},
        {"OtherLabel", "Other"},               {"Suffix", r->Suffix},
        {"Title", r->NamePrefix},              {"Department", r->Department},
        {"MiddleInitial", r->MiddleName},      {"PhoneNumber_6", r->Pager},
        {"PhoneNumber_8", r->AssistantPhone},  {"PhoneNumber_9", r->BusinessPhone2},
        {"HomeFaxPhoneNumber", r->HomeFax},
    };
    for (const auto& item : always) SetTextItem(note, item.item, item.value);
    SetLinesItem(note, "StreetAddress", StreetLines(r->HomeStreet, r->HomeStreet2));
    SetLinesItem(note, "OtherStreetAddress", StreetLines(r->OtherStreet, r->OtherStreet2));
    // The items the contact reader takes these from.
    SetIfGiven(note, "Location", r->Location);
    SetIfGiven(note, "DirectPhoneNumber", r->DirectPhone);
    SetIfGiven(note, "DirectFAXPhoneNumber", r->DirectFax);
    SetIfGiven(note, "Website", r->WebPage);
    SetIfGiven(note, "Blogsite", r->BlogSite);
    SetIfGiven(note, "SametimeLogin", r->IMAddress);
    SetLinesItem(note, "OfficeStreetAddress", OfficeStreetOf(r));
    SetTextItem(note, "OfficeCity", r->BusinessCity);
    SetTextItem(note, "OfficeState", r->BusinessState);
    SetTextItem(note, "OfficeCountry", r->BusinessCountry);
    SetTextItem(note, "OfficeZip", r->BusinessPostalCode);
    SetTextItem(note, "Spouse", r->Spouse);
    SetTextItem(note, "Assistant", r->Assistant);
    SetTextItem(note, "Manager", r->Manager);
    // Categories may become a list with one entry per ';' piece. A given address-book name is set
    // as Categories after it.
    WriteCategoryItem(note, r->Categories);
    if (*r->AbookName) SetTextItem(note, "Categories", r->AbookName);
    SetDate(note, "Birthday", r->Birthday);
    // Notes text lines: each CR is dropped and each LF becomes a zero byte, up to 0xFFFE bytes, so
    // "a\r\nb" becomes a, zero, b.
    SetLinesItem(note, "Comment", NotesLines(notesText, '\r', '\n', 0xFFFE));
}

// "name <address>", the address alone without a name, the name alone
// without an address.
std::string MemberOf(const mdat_recip* recip) {
    // The trimmed local copy makes a name of only spaces count as no name, so the address alone is
    // used.
    char name[sizeof recip->RecipName];
    com_strncpy(name, recip->RecipName, sizeof name - 1);
    com_ltrim(name);
    com_rtrim(name);
    if (!*name) return recip->RecipEmail;
    if (!*recip->RecipEmail) return name;
    // Example: the name " Ann " with an address gives "Ann <", the address, then ">".
    return std::string(name) + " <" + recip->RecipEmail + ">";
}

// Fills a "Group" note: ApptTitle is the list name, the notes text its description, and each
// recipient one entry of the Members list.
void WriteGroupItems(mdat* r, notes::NOTEHANDLE note, const char* notesText) {
    SetTextItem(note, "FORM", "Group");
    SetTextItem(note, "ListName", r->ApptTitle);
    SetTextItem(note, "ListDescription", notesText);
    SetTextItem(note, "GroupType", "0");
    SetTextItem(note, "GroupTitle", "0");
    SetTextItem(note, "Type", "Group");
    if (*r->Categories) {
        SetTextItem(note, "ListCategory", r->Categories);
        SetTextItem(note, "Categories", r->Categories);
    }
    if (*r->AbookName) SetTextItem(note, "Categories", r->AbookName);
    // Stops at MAX_RECIPS even when nrecip is larger and skips empty slots; 7 is the length of
    // "Members".
    for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
        if (!r->RecipList[i]) continue;
        const std::string member = MemberOf(r->RecipList[i]);
        notes::ItemListAppend(note, true, "Members", 7, member.c_str(), static_cast<notes::WORD>(member.size()));
    }
}

void AttachContactParts(const mdat* r, notes::NOTEHANDLE note, const char* workDir) {
    for (int i = 0; i < r->nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = r->PartList[i];
        // Only file parts are attached. A part named ContactPicture.jpg, in any letter case, is
        // attached as ContactPhoto.jpg; every other part keeps its own name.
        if (!part || part->PartType != PART_FILE) continue;
        const bool photo = strcasecmp(part->PartName, "ContactPicture.jpg") == 0;
        AttachEntryPart(note, r, i, workDir, photo ? "ContactPhoto.jpg" : part->PartName);
    }
}

}  // namespace

// Returns 0 once the note is saved, else one of the CONTACT_ codes. The record's Categories and
// text may already be changed when a later step fails.
int WriteNotesContact(mdat* Record, const char* /*WriteContext*/, const char* WorkDir) {
    if (Record->entry_type != ENTRY_PERSON && Record->entry_type != ENTRY_DISTLIST) {
        com_Log("VL Error: contact entry type %d is neither a person nor a list; the item is not written",
                Record->entry_type);
        return CONTACT_UNKNOWN_KIND;
    }
    // A record without categories takes the write folder's name, cut to the field, with each '^'
    // turned into '\': "Contacts^Work" becomes "Contacts\Work".
    if (!*Record->Categories) {
        com_strncpy(Record->Categories, gWriteFolder.pimFolder.c_str(), sizeof Record->Categories - 1);
        std::replace(Record->Categories, Record->Categories + std::strlen(Record->Categories), '^', '\\');
    }
    // The notes text is read once the part files are in the Notes character set.
    ConvertRecordText(Record, WorkDir);
    const std::string notesText = ReadEntryNotes(Record, WorkDir);

    ContactNote contact;
    if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &contact.note)) {
        LogNotesError("NSFNoteCreate", status);
        return CONTACT_CREATE_FAILED;
    }
    if (Record->entry_type == ENTRY_DISTLIST) WriteGroupItems(Record, contact.note, notesText.c_str());
    else WritePersonItems(Record, contact.note, notesText.c_str());
    AttachContactParts(Record, contact.note, WorkDir);
    // The note is saved only when stamping succeeds; a failure of either step is logged as
    // "NSFNoteUpdate 1".
    notes::STATUS status = StampEntryKey(contact.note);
    if (!status) status = SaveNote(contact.note);
    if (status) {
        LogNotesError("NSFNoteUpdate 1", status);
        return CONTACT_UPDATE_FAILED;
    }
    notes::NOTEID id = 0;
    // The id is read once the note is saved and recorded under the key; without a key nothing is
    // recorded.
    notes::NoteInfoGet(contact.note, notes::NOTE_ID, &id);
    RememberEntryKey(id);
    return 0;
}
