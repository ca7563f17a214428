/*
 * Converts each contact or distribution list of a folder into the shared address-book record and
 * hands it on. ReadContactFolder lists the item ids. ReadContact then fetches each item's GetItem
 * answer and ParseContactItem fills the record from it. A person is filled field by field. A
 * list's members come from its t:Mailbox elements, or failing those from the base64 TNEF stream
 * inside its MIME content. The record is reset before every item, and the folder stops at the
 * first item whose hand-on fails.
 */
#include "contact_reader.h"

#include "answer_readers.h"
#include "contact_writer.h"
#include "ews_base64.h"
#include "ews_dates.h"
#include "impersonation_token.h"
#include "item_attachments.h"
#include "item_routines.h"
#include "mail_reader.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "workmail_settings.h"

#include "codec_options.h"
#include "module_text.h"
#include "reader_text.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A member's texts (TNEF) keep at most this many bytes.
constexpr size_t kMemberTextMax = 250;
// ParseTnefMembers rejects a stream shorter than this and starts reading at this offset.
constexpr size_t kTnefHeader = 119;

// A value as the answer holds it, up to an answer line's length: the record's
// widest field (512 bytes) is what decides what a value keeps.
std::string ContactText(const char* Answer, const char* Element, const char* Key = nullptr) {
    // One byte past kAnswerLineMax leaves room for the terminating NUL of a value that fills a
    // whole line.
    char out[kAnswerLineMax + 1];
    GetElementText(Answer, Element, out, sizeof out, Key);
    return out;
}

// A value into its field, whole when it fits; a cut one is named with the
// contact's name (Whose).
void Field(char* Out, size_t Cap, const std::string& Value, const std::string& Whose) {
    // Cap is the destination's full size, as callers pass it with sizeof; the label and Whose only
    // go into the notice for a cut value.
    CopyFieldNamingCut(Out, Cap, Value.c_str(), "A value", Whose.c_str());
}

// A street of two lines goes to the street and its second line.
void ReadStreet(const char* Answer, const char* Key, char* Street, char* Street2, size_t Cap, const std::string& Whose) {
    std::string text = ContactText(Answer, "Street", Key);
    // Carriage returns go first so that "\r\n" and "\n" split alike: "1 Main St\r\nSuite 4" gives
    // "1 Main St" and "Suite 4". Only the first line break splits, so any third line stays in
    // Street2; with no break, Street2 is empty.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const size_t cut = text.find('\n');
    Field(Street, Cap, text.substr(0, cut), Whose);
    Field(Street2, Cap, cut == std::string::npos ? "" : text.substr(cut + 1), Whose);
}

// Little-endian 32-bit value at Data[*Pos]; false past the end.
bool ReadUint32(const unsigned char* Data, size_t Size, size_t* Pos, uint32_t* Out) {
    // Testing Size - *Pos rather than *Pos + 4 cannot wrap, given that *Pos never passes Size; the
    // position only advances after a passed check. For example, Size 10 and Pos 7 leave 3 bytes
    // and fail.
    if (Size - *Pos < 4) return false;
    *Out = Data[*Pos] | Data[*Pos + 1] << 8 | Data[*Pos + 2] << 16 | static_cast<uint32_t>(Data[*Pos + 3]) << 24;
    *Pos += 4;
    return true;
}

// Count may be a length read from the stream itself, so a huge value fails here instead of moving
// the position past the data.
bool Skip(size_t Size, size_t* Pos, size_t Count) {
    if (Size - *Pos < Count) return false;
    *Pos += Count;
    return true;
}

// A NUL-terminated UTF-16 string and the zero bytes after it, as UTF-8.
bool ReadWideString(const unsigned char* Data, size_t Size, size_t* Pos, std::string* Out) {
    std::u16string wide;
    for (;;) {
        // Running out of bytes before the zero unit fails the read, so an unterminated string adds
        // nothing.
        if (Size - *Pos < 2) return false;
        const char16_t unit = static_cast<char16_t>(Data[*Pos] | Data[*Pos + 1] << 8);
        *Pos += 2;
        if (!unit) break;
        wide += unit;
    }
    while (*Pos < Size && Data[*Pos] == 0) ++*Pos;
    std::vector<char> utf8(wide.size() * 3 + 4);
    wide += u'\0';
    Utf16ToUtf8(wide.data(), utf8.data(), utf8.size() / 2);
    *Out = utf8.data();
    // The cut falls on a UTF-8 character boundary at or below kMemberTextMax, so no multi-byte
    // character is split.
    if (Out->size() > kMemberTextMax) Out->resize(Utf8Boundary(Out->data(), kMemberTextMax));
    return true;
}

// The list's members from its MIME content: a message whose body is the
// base64 of the TNEF member stream.
void ReadListMembers(const char* Answer, mdat* Record, const char* ListName) {
    const char* at = com_FindNoCase(Answer, "<t:MimeContent", 0);
    // The base64 text starts on the line after the element's opening tag and runs up to the next
    // '<'.
    if (!at || !(at = std::strchr(at, '\n'))) return;
    ++at;
    std::string mime(at, std::strcspn(at, "<"));
    std::vector<char> buffer(mime.begin(), mime.end());
    buffer.push_back('\0');
    // Decoding happens in place; the returned length trims the buffer to the decoded bytes.
    buffer.resize(static_cast<size_t>(DecodeBase64Text(buffer.data())));
    const std::string message(buffer.begin(), buffer.end());
    // A CRLF blank line is preferred; lineEnd records which form was found so that body and end
    // use the same one. A blank line at 100 in CRLF form puts the body at 104; a "\n\n" at 50 puts
    // it at 52.
    size_t body = message.find("\r\n\r\n");
    const size_t lineEnd = body == std::string::npos ? 1 : 2;
    if (body == std::string::npos) body = message.find("\n\n");
    if (body == std::string::npos) return;
    body += 2 * lineEnd;
    size_t end = message.find(lineEnd == 2 ? "\r\n\r\n" : "\n\n", body);
    // The body runs to the next blank line of the same form, or to the end of the message.
    std::vector<char> stream(message.begin() + body, end == std::string::npos ? message.end() : message.begin() + end);
    stream.push_back('\0');
    const int size = DecodeBase64Text(stream.data());
    // On failure the list keeps no members from the stream, because ParseTnefMembers adds
    // recipients only after reading them all.
    if (!ParseTnefMembers(reinterpret_cast<const unsigned char*>(stream.data()), static_cast<size_t>(size), Record))
        com_Log("VL Warning: the members of list %s could not be read; it is converted without them", ListName);
}

// Members given as t:Member elements (lists of the newer forms).
bool ReadMemberElements(const char* Answer, mdat* Record) {
    bool found = false;
    for (const char* at = com_FindNoCase(Answer, "<t:Mailbox>", 0); at; at = com_FindNoCase(at + 1, "<t:Mailbox>", 0)) {
        // A mailbox without a closing tag takes the rest of the answer.
        const char* end = com_FindNoCase(at, "</t:Mailbox>", 0);
        const std::string element(at, end ? end - at : std::strlen(at));
        AddRecipient(Record, RECIP_TO, ContactText(element.c_str(), "Name").c_str(),
                     ContactText(element.c_str(), "EmailAddress").c_str(), 0);
        found = true;
    }
    // False when the answer holds no mailbox, which makes ParseContactItem fall back to the MIME
    // content.
    return found;
}

// Sets the list's edit flag (0x3016) in the source mailbox.
void MarkListEditable(const char* ListName, const ItemId& Item, const std::string& WorkDir) {
    com_Log("Updating edit flag for distribution list %s", ListName);
    // The same field URI is needed twice: once as the SetItemField's path and once inside the
    // extended property it sets.
    const std::string field = "<t:ExtendedFieldURI PropertyTag=\"0x3016\" PropertyType=\"Boolean\"/>\n";
    const std::string body = "<ItemChanges>\n<t:ItemChange>\n<t:ItemId Id=\"" + XmlEscaped(Item.id) +
                             "\" ChangeKey=\"" + XmlEscaped(Item.changeKey) + "\"/>\n<t:Updates>\n<t:SetItemField>\n" +
                             field + "<t:DistributionList>\n<t:ExtendedProperty>\n" + field +
                             "<t:Values>\n<t:Value>true</t:Value>\n</t:Values>\n</t:ExtendedProperty>\n"
                             "</t:DistributionList>\n</t:SetItemField>\n</t:Updates>\n</t:ItemChange>\n</ItemChanges>\n";
    const std::string answer = WorkDir + "update.xml";
    const bool sent = SoapRequest("UpdateItem", "MessageDisposition=\"SaveOnly\" ConflictResolution=\"AlwaysOverwrite\"",
                                  body.c_str(), answer, "", 0, "");
    // An unsent request counts as a failure, like a refused one; either way the list is still
    // converted.
    const auto outcomes = sent ? ResponseOutcomes(answer) : std::vector<ResponseOutcome>{};
    if (outcomes.empty() || !outcomes[0].success) com_Log("VL Warning: unable to update list");
    // The answer file is removed whatever the outcome.
    std::remove(answer.c_str());
}

// The result is that of ReportItem or HandOnItem; false ends ReadContactFolder's loop.
bool ReadContact(FolderRun& run, const ItemId& Item, int Number, const std::string& FolderPath) {
    CheckTokenExpiry();
    // The record is reused across items, so every field of the previous item must be cleared
    // before parsing.
    com_ResetObject(run.Record);
    std::string text;
    const int fetched = FetchItemText(Item, std::string(run.WorkDir) + "contact.xml", "contact", &text);
    // Any fetch result other than ITEM_CONVERTED is reported as it is, without parsing.
    if (fetched != ITEM_CONVERTED) return ReportItem(run, fetched);
    if (!ParseContactItem(text.c_str(), run.Record, run.WorkDir)) {
        com_Log("VL Error: the answer for a contact holds no item, contact not read");
        return ReportItem(run, ITEM_FAILED);
    }
    if (run.Record->entry_type == ENTRY_DISTLIST && gWm.listsEditable)
        MarkListEditable(run.Record->ApptTitle, Item, run.WorkDir);
    // Only persons get their file attachments.
    if (run.Record->entry_type == ENTRY_PERSON) GetItemAttachments(text.c_str(), run.Record, run.WorkDir);
    if (gLogSubject)
        com_Log("WorkMail contact name: %s", run.Record->entry_type == ENTRY_DISTLIST ? run.Record->ApptTitle
                                                                                      : run.Record->DisplayName);
    // The folder path overwrites whatever parsing put in AbookName.
    CopyField(run.Record->AbookName, sizeof run.Record->AbookName, FolderPath.c_str());
    return HandOnItem(run, OBJ_CONTACT, Number, "AddressBook");
}

}  // namespace

int ParseTnefMembers(const unsigned char* Data, size_t Size, mdat* Record) {
    // A stream that is too short, or lacks the two expected leading bytes, is refused before
    // anything is read.
    if (Size < kTnefHeader || Data[0] != 0x78 || Data[1] != 0x9F) return 0;
    size_t pos = kTnefHeader;
    uint32_t nameLength = 0, count = 0;
    // The name's length comes first and its bytes are skipped; zero padding after them is then
    // passed over before the fixed-size skips and the member count.
    if (!ReadUint32(Data, Size, &pos, &nameLength) || !Skip(Size, &pos, nameLength)) return 0;
    while (pos < Size && Data[pos] == 0) ++pos;
    if (!Skip(Size, &pos, 1) || !Skip(Size, &pos, 27) || !ReadUint32(Data, Size, &pos, &count) ||
        !Skip(Size, &pos, 28))
        return 0;
    // Every member takes at least 34 bytes: no count beyond what the stream holds.
    if (count > (Size - pos) / 34) return 0;
    // Members are collected before any is added, so a stream that breaks at any member adds
    // nobody.
    std::vector<std::pair<std::string, std::string>> members;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name, type, address;
        if (!ReadWideString(Data, Size, &pos, &name) || !ReadWideString(Data, Size, &pos, &type) ||
            !ReadWideString(Data, Size, &pos, &address) || !Skip(Size, &pos, 28))
            return 0;
        members.emplace_back(name, address);
    }
    for (const auto& [name, address] : members) AddRecipient(Record, RECIP_TO, name.c_str(), address.c_str(), 0);
    return 1;
}

int ParseContactItem(const char* Answer, mdat* Record, const char* WorkDir) {
    if (!com_FindNoCase(Answer, "<t:ItemId ", 0)) return 0;
    // Either the item class or a DistributionList element is enough to treat the item as a list.
    const bool list = ContactText(Answer, "ItemClass") == "IPM.DistList" || com_FindNoCase(Answer, "<t:DistributionList>", 0);
    // The notes whole, as the item holds them.
    const std::string body = BodyTextOf(Answer);
    // The display name labels every cut value of this contact, including those of a list.
    const std::string shown = ContactText(Answer, "DisplayName");
    if (list) {
        Record->entry_type = ENTRY_DISTLIST;
        // A list's title lives in ApptTitle, the same field a person's job title fills further
        // down.
        Field(Record->ApptTitle, sizeof Record->ApptTitle, shown, shown);
        // A list is an item with categories of its own.
        ParseCategories(Answer, Record);
        // Members come from t:Mailbox elements, and only when there are none from the MIME
        // content's TNEF stream.
        if (!ReadMemberElements(Answer, Record)) ReadListMembers(Answer, Record, Record->ApptTitle);
        if (!body.empty()) com_WriteNotes(Record, body.c_str(), WorkDir);
        return 1;
    }
    Record->entry_type = ENTRY_PERSON;
    Field(Record->FirstName, sizeof Record->FirstName, ContactText(Answer, "GivenName"), shown);
    Field(Record->MiddleName, sizeof Record->MiddleName, ContactText(Answer, "MiddleName"), shown);
    Field(Record->NickName, sizeof Record->NickName, ContactText(Answer, "Nickname"), shown);
    std::string last = ContactText(Answer, "Surname");
    // Surname is tried first; LastName is read only when Surname is empty.
    if (last.empty()) last = ContactText(Answer, "LastName");
    Field(Record->LastName, sizeof Record->LastName, last, shown);
    Field(Record->Company, sizeof Record->Company, ContactText(Answer, "CompanyName"), shown);
    // With no element name, the lookup goes by the Key attribute alone, as EWS writes dictionary
    // entries.
    Field(Record->Email, sizeof Record->Email, ContactText(Answer, nullptr, "EmailAddress1"), shown);
    Field(Record->Email2, sizeof Record->Email2, ContactText(Answer, nullptr, "EmailAddress2"), shown);
    Field(Record->Email3, sizeof Record->Email3, ContactText(Answer, nullptr, "EmailAddress3"), shown);
    ReadStreet(Answer, "Business", Record->BusinessStreet, Record->BusinessStreet2, sizeof Record->BusinessStreet, shown);
    Field(Record->BusinessCity, sizeof Record->BusinessCity, ContactText(Answer, "City", "Business"), shown);
    Field(Record->BusinessState, sizeof Record->BusinessState, ContactText(Answer, "State", "Business"), shown);
    Field(Record->BusinessCountry, sizeof Record->BusinessCountry, ContactText(Answer, "CountryOrRegion", "Business"), shown);
    Field(Record->BusinessPostalCode, sizeof Record->BusinessPostalCode, ContactText(Answer, "PostalCode", "Business"), shown);
    ReadStreet(Answer, "Home", Record->HomeStreet, Record->HomeStreet2, sizeof Record->HomeStreet, shown);
    Field(Record->HomeCity, sizeof Record->HomeCity, ContactText(Answer, "City", "Home"), shown);
    Field(Record->HomeState, sizeof Record->HomeState, ContactText(Answer, "State", "Home"), shown);
    Field(Record->HomeCountry, sizeof Record->HomeCountry, ContactText(Answer, "CountryOrRegion", "Home"), shown);
    Field(Record->HomePostalCode, sizeof Record->HomePostalCode, ContactText(Answer, "PostalCode", "Home"), shown);
    ReadStreet(Answer, "Other", Record->OtherStreet, Record->OtherStreet2, sizeof Record->OtherStreet, shown);
    Field(Record->OtherCity, sizeof Record->OtherCity, ContactText(Answer, "City", "Other"), shown);
    Field(Record->OtherState, sizeof Record->OtherState, ContactText(Answer, "State", "Other"), shown);
    Field(Record->OtherCountry, sizeof Record->OtherCountry, ContactText(Answer, "CountryOrRegion", "Other"), shown);
    Field(Record->OtherPostalCode, sizeof Record->OtherPostalCode, ContactText(Answer, "PostalCode", "Other"), shown);
    const std::pair<const char*, char*> phones[] = {
        {"AssistantPhone", Record->AssistantPhone}, {"BusinessFax", Record->BusinessFax},
        {"BusinessPhone", Record->BusinessPhone},   {"BusinessPhone2", Record->BusinessPhone2},
        {"HomeFax", Record->HomeFax},               {"HomePhone", Record->HomePhone},
        {"HomePhone2", Record->HomePhone2},         {"MobilePhone", Record->MobilePhone},
        {"OtherTelephone", Record->OtherPhone},     {"Pager", Record->Pager}};
    // Each phone is looked up by its Key, and every phone field is given HomePhone's size as its
    // capacity.
    for (const auto& [key, field] : phones) Field(field, sizeof Record->HomePhone, ContactText(Answer, nullptr, key), shown);
    Field(Record->Assistant, sizeof Record->Assistant, ContactText(Answer, "AssistantName"), shown);
    // Dates are converted by BirthdayFromEws before the copy, so the field holds that result
    // rather than the EWS text.
    Field(Record->Birthday, sizeof Record->Birthday, BirthdayFromEws(ContactText(Answer, "Birthday")), shown);
    Field(Record->Anniversary, sizeof Record->Anniversary, BirthdayFromEws(ContactText(Answer, "WeddingAnniversary")), shown);
    Field(Record->WebPage, sizeof Record->WebPage, ContactText(Answer, "BusinessHomePage"), shown);
    Field(Record->Department, sizeof Record->Department, ContactText(Answer, "Department"), shown);
    Field(Record->Suffix, sizeof Record->Suffix, ContactText(Answer, "Generation"), shown);
    Field(Record->IMAddress, sizeof Record->IMAddress, ContactText(Answer, nullptr, "ImAddress1"), shown);
    Field(Record->ApptTitle, sizeof Record->ApptTitle, ContactText(Answer, "JobTitle"), shown);
    Field(Record->Manager, sizeof Record->Manager, ContactText(Answer, "Manager"), shown);
    Field(Record->Location, sizeof Record->Location, ContactText(Answer, "OfficeLocation"), shown);
    Field(Record->Spouse, sizeof Record->Spouse, ContactText(Answer, "SpouseName"), shown);
    // A person without a display name (as this module writes them) gets the
    // name the writer files it under.
    std::string display = shown;
    if (display.empty()) display = FileAsName(Record);
    // The final name labels its own cut, since the display name can be empty here.
    Field(Record->DisplayName, sizeof Record->DisplayName, display, display);
    ParseCategories(Answer, Record);
    Field(Record->Children, sizeof Record->Children, ParseStringList(Answer, "Children"), shown);
    if (!body.empty()) com_WriteNotes(Record, body.c_str(), WorkDir);
    return 1;
}

void ReadContactFolder(FolderRun& run, const EwsFolder& Folder) {
    std::vector<ItemId> items;
    // A listing that failed midway still gives the items of its pages.
    ListItemIds(Folder, run.WorkDir, "", &items);
    // Items are numbered from 1; the loop stops at the first item ReadContact returns false for.
    for (size_t i = 0; i < items.size(); ++i)
        if (!ReadContact(run, items[i], static_cast<int>(i) + 1, Folder.displayPath)) break;
}
