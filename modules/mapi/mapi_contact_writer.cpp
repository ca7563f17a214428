#include "mapi_contact_writer.h"

#include "mapi_attach_writer.h"
#include "mapi_gal.h"
#include "mapi_handles.h"
#include "mapi_list_members.h"
#include "mapi_named_props.h"
#include "mapi_prop_values.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_write_tags.h"
#include "mapi_write_text.h"
#include "mapi_written_items.h"
#include "mapi/mapi_codepage.h"
#include "module.h"
#include "month_day_year.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

using namespace mapi;

namespace {

constexpr size_t kFieldChars = 255;
constexpr size_t kMaxWrittenLists = 500;
constexpr int kMemberPropsLimit = 100;
constexpr int kMembersId = 0x8055;
constexpr int kFileAsKind = 0x8005;
using write_tags::PR_BIRTHDAY;
using write_tags::PR_WEDDING_ANNIVERSARY;
constexpr ULONG PR_CHILDRENS_NAMES_A = 0x3A58101E;
using write_tags::PR_CHILDRENS_NAMES_W;

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Joined(const std::string& first, const std::string& second) {
    return second.empty() ? first : first + "\r\n" + second;
}

std::string PostalAddress(const std::string& street, const char* city, const char* state, const char* postal,
                          const char* country) {
    if (street.empty()) return "";
    return street + "\r\n" + city + " " + state + " " + postal + "\r\n" + country;
}

// The address as written: trailing blanks gone, and an Internet address
// without blanks (from its '<' on when it has one).
std::string CleanAddress(std::string address) {
    address = TrimRight(address);
    if (address.find('@') == std::string::npos || address.find("NOTES:") != std::string::npos) return address;
    const size_t from = std::min(address.find('<'), address.size());
    std::string cleaned = address.substr(0, from);
    for (size_t i = from; i < address.size(); ++i)
        if (address[i] != ' ') cleaned += address[i];
    return cleaned;
}

// The property values of one item, each text in a buffer of its own.
class ItemValues {
public:
    explicit ItemValues(bool narrow) : narrow_(narrow) {}
    // A text under its Unicode tag, or the 8-bit tag under /NOUNICODE; whole
    // (a text never has more UTF-16 units than UTF-8 bytes) unless maxChars
    // says otherwise.
    void Text(ULONG wideTag, const std::string& text, size_t maxChars = std::string::npos) {
        maxChars = std::min(maxChars, text.size() + 1);
        if (narrow_) {
            narrowTexts_.push_back(text);
            values_.push_back(PropText(CHANGE_PROP_TYPE(wideTag, PT_STRING8), narrowTexts_.back()));
        } else {
            wideTexts_.push_back(WideText(text, maxChars));
            values_.push_back(PropWide(wideTag, wideTexts_.back()));
        }
    }
    void Narrow(ULONG tag, const std::string& text) {
        narrowTexts_.push_back(text);
        values_.push_back(PropText(tag, narrowTexts_.back()));
    }
    void Add(const SPropValue& value) { values_.push_back(value); }
    HRESULT SetOn(IMessage* item) {
        return item->SetProps(static_cast<ULONG>(values_.size()), values_.data(), nullptr);
    }

private:
    bool narrow_;
    std::deque<std::u16string> wideTexts_;
    std::deque<std::string> narrowTexts_;
    std::vector<SPropValue> values_;
};

// The whole notes text of the record (no cap: velcore's copy is sized to it).
std::string NotesText(mdat* record, const char* workDir) {
    size_t longest = 0;
    for (int i = 0; i < record->nparts; ++i)
        if (record->PartList[i]) longest = std::max(longest, static_cast<size_t>(std::max(record->PartList[i]->Len, 0)));
    std::vector<char> buffer(longest + 1, '\0');
    const int got = com_ReadNotes(record, buffer.data(), buffer.size(), workDir);
    return std::string(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

void AddDate(ItemValues& values, ULONG tag, const char* text, const char* what) {
    if (!text[0]) return;
    FILETIME date{};
    if (!ContactDate(text, &date)) {
        com_Log("VL Warning: the %s \"%s\" is no month/day/year date and is left out", what, text);
        return;
    }
    values.Add(PropTime(tag, date));
}

// The name a person is shown by (display name, subject, the name of its
// e-mail address): the source's display name where the record has one, so
// that a family name first ("山田 太郎") or a middle name stays as it was;
// else the file-as text, built from the record's names.
std::string ShownName(const mdat* r, const std::string& fileAs) {
    const std::string display = TrimRight(r->DisplayName);
    return display.empty() ? fileAs : display;
}

// The base properties of every contact and list: Shown is the name the
// item is shown by (its display name and subject).
void BaseValues(ItemValues& v, mdat* r, const std::string& shown, bool list, const char* workDir) {
    const std::string business = list ? "" : Joined(r->BusinessStreet, r->BusinessStreet2);
    const std::string home = list ? "" : Joined(r->HomeStreet, r->HomeStreet2);
    const std::string businessPostal =
        list ? "" : PostalAddress(business, r->BusinessCity, r->BusinessState, r->BusinessPostalCode, r->BusinessCountry);
    const std::string homePostal =
        list ? "" : PostalAddress(home, r->HomeCity, r->HomeState, r->HomePostalCode, r->HomeCountry);
    // The mailing address is the business one when it has any line, else
    // the home one, street and lines alike: the reader takes its lines for a
    // business address that lacks its named ones.
    const bool businessMail = !list && (!business.empty() || r->BusinessCity[0] || r->BusinessState[0] ||
                                        r->BusinessPostalCode[0] || r->BusinessCountry[0]);
    v.Text(0x0037001F, shown);
    v.Text(0x3A06001F, r->FirstName);
    v.Text(0x3A11001F, r->LastName);
    v.Text(0x3001001F, shown);
    v.Text(0x0070001F, shown);
    v.Text(0x0E1D001F, shown);
    v.Narrow(PR_MESSAGE_CLASS_A, list ? "IPM.DistList" : "IPM.Contact");
    v.Text(0x3A08001F, r->BusinessPhone);
    v.Text(0x3A24001F, r->BusinessFax);
    v.Text(0x3A17001F, list ? r->LastName : r->ApptTitle);
    v.Text(0x3A29001F, businessMail ? business : home);
    v.Text(0x3A16001F, r->Company);
    v.Text(0x3A27001F, businessMail ? r->BusinessCity : r->HomeCity);
    v.Text(0x3A28001F, businessMail ? r->BusinessState : r->HomeState);
    v.Text(0x3A2A001F, businessMail ? r->BusinessPostalCode : r->HomePostalCode);
    v.Text(0x3A26001F, businessMail ? r->BusinessCountry : r->HomeCountry);
    v.Text(0x3A18001F, r->Department);
    v.Text(0x3A19001F, r->Location);
    v.Text(0x3A1C001F, r->MobilePhone);
    v.Text(0x3A48001F, r->Spouse);
    v.Text(0x3A4E001F, r->Manager);
    const std::string notes = NotesText(r, workDir);
    v.Text(PR_BODY_W, notes);
    v.Text(0x3A30001F, r->Assistant);
    v.Text(0x3A09001F, r->HomePhone);
    v.Narrow(0x3A51001E, r->WebPage);
    v.Text(0x3A25001F, r->HomeFax);
    v.Text(0x3A21001F, r->Pager);
    v.Text(0x3A5D001F, home);
    v.Text(0x3A45001F, r->NamePrefix);
    v.Text(0x3A05001F, r->Suffix);
    v.Text(0x3A44001F, r->MiddleName);
    v.Text(0x3A59001F, r->HomeCity);
    v.Text(0x3A5C001F, r->HomeState);
    v.Text(0x3A5B001F, r->HomePostalCode);
    v.Text(0x3A5A001F, r->HomeCountry);
    v.Text(0x3A15001F, businessPostal.empty() ? homePostal : businessPostal);
    v.Text(0x3A1F001F, r->OtherPhone);
    v.Text(0x3A4F001F, r->NickName);
    v.Text(0x3A2E001F, r->AssistantPhone);
    v.Text(0x3A1B001F, r->BusinessPhone2);
    v.Text(0x3A2F001F, r->HomePhone2);
    v.Text(0x3A23001F, r->DirectFax);
    // The other address, the third a contact has beside business and home.
    v.Text(0x3A63001F, list ? "" : Joined(r->OtherStreet, r->OtherStreet2));
    v.Text(0x3A5F001F, r->OtherCity);
    v.Text(0x3A62001F, r->OtherState);
    v.Text(0x3A61001F, r->OtherPostalCode);
    v.Text(0x3A60001F, r->OtherCountry);
    AddDate(v, PR_BIRTHDAY, r->Birthday, "birthday");
    AddDate(v, PR_WEDDING_ANNIVERSARY, r->Anniversary, "anniversary");
    v.Narrow(PR_COMMENT_A, "via VL");
    if (!list) {
        // The code page the contact's 8-bit texts were read in stays with it.
        if (CodePageConverterName(r->CodePage)) v.Add(PropLong(0x3FDE0003, r->CodePage));
        return;
    }
    for (ULONG tag : {0x3A00001EU, 0x3A0B001EU, 0x3A0C001EU, 0x3A0D001EU, 0x0C1E001EU, 0x0C1F001EU, 0x0C1A001EU,
                      0x0064001EU, 0x0065001EU, 0x0042001EU})
        v.Narrow(tag, "");
    v.Add(PropBool(0x0002000B, true));
    v.Add(PropBool(0x0E01000B, false));
    v.Add(PropBool(0x0029000B, false));
    v.Add(PropLong(0x10800003, 0));
    v.Add(PropLong(0x00170003, 1));
    v.Add(PropLong(0x3FDE0003, 1250));
    v.Add(PropLong(0x00260003, 0));
    v.Add(PropLong(0x00360003, 0));
}

void ListNamedProps(IMessage* item, const std::string& name, const mdat* r) {
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8053, name, 0, NPK_DOUBLE);
    for (int id : {0x850E, 0x8506, 0x8503}) SetNamedPropAddr(NPA_COMMON, item, id, "", 0, NPK_BOOLEAN);
    SetNamedPropAddr(NPA_COMMON, item, 0x8501, "", 0, NPK_LONG);
    for (int id : {0x8062, 0x800E, 0x8010, 0x80DD}) SetNamedPropAddr(NPA_ADDRESS, item, id, "", 0, NPK_STRING8);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8025, "", 0, NPK_BOOLEAN);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x804C, "", 0, NPK_LONG);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8029, "", 0, NPK_LONG);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8006, "", -1, NPK_LONG);
    SetNamedPropAddr(NPA_COMMON, item, 0x8510, "", 16, NPK_LONG);
    SetNamedPropAddr(NPA_COMMON, item, 0x8518, "", 0, NPK_LONG);
    SetCategories(item, r->Categories);
}

void PersonNamedProps(IMessage* item, const mdat* r, const std::string& shown, const std::string& address,
                      int textKind) {
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8080, shown, 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8029, "", 1, NPK_LONG);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8028, "", 0, NPK_MV_LONG);
    const ListMember typed = TypedAddress("", address);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8085, BuildOneOffHex(typed.address, typed.addressType), 0, NPK_BINARY);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8082, typed.addressType, 0, NPK_STRING8);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8083, typed.address, 0, NPK_STRING8);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8084, typed.address, 0, NPK_STRING8);
    if (std::strchr(r->Email2, '@')) {
        SetNamedPropAddr(NPA_ADDRESS, item, 0x8093, r->Email2, 0, NPK_STRING8);
        SetNamedPropAddr(NPA_ADDRESS, item, 0x8094, r->Email2, 0, NPK_STRING8);
        SetNamedPropAddr(NPA_ADDRESS, item, 0x8092, "SMTP", 0, NPK_STRING8);
    }
    if (std::strchr(r->Email3, '@')) {
        SetNamedPropAddr(NPA_ADDRESS, item, 0x80A3, r->Email3, 0, NPK_STRING8);
        SetNamedPropAddr(NPA_ADDRESS, item, 0x80A4, r->Email3, 0, NPK_STRING8);
        SetNamedPropAddr(NPA_ADDRESS, item, 0x80A2, "SMTP", 0, NPK_STRING8);
    }
    // The reader takes the IM address from here.
    if (r->IMAddress[0]) SetNamedPropAddr(NPA_ADDRESS, item, 0x8062, r->IMAddress, 0, textKind);
    const std::string business = Joined(r->BusinessStreet, r->BusinessStreet2);
    const std::string home = Joined(r->HomeStreet, r->HomeStreet2);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x801A,
                     PostalAddress(home, r->HomeCity, r->HomeState, r->HomePostalCode, r->HomeCountry), 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x801B,
                     PostalAddress(business, r->BusinessCity, r->BusinessState, r->BusinessPostalCode,
                                   r->BusinessCountry),
                     0, textKind);
    const std::string other = Joined(r->OtherStreet, r->OtherStreet2);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x801C,
                     PostalAddress(other, r->OtherCity, r->OtherState, r->OtherPostalCode, r->OtherCountry), 0,
                     textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8045, business, 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8046, r->BusinessCity, 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8047, r->BusinessState, 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8048, r->BusinessPostalCode, 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item, 0x8049, r->BusinessCountry, 0, textKind);
    SetCategories(item, r->Categories);
    if (r->Children[0])
        SetMultiValue(item, textKind == NPK_STRING8 ? PR_CHILDRENS_NAMES_A : PR_CHILDRENS_NAMES_W, r->Children);
}

// The list name this version is written under: the record's name, or the
// first of "name (2)", "name (3)" ... that the folder does not hold yet
// (the folder's lists are known once EnumDlists read them).
std::string FreeListName(const mdat* r) {
    const std::string base = CapUtf16(r->ApptTitle, kFieldChars);
    if (base.size() < std::strlen(r->ApptTitle))
        com_Log("VL Warning: the name of list \"%s\" is cut to %zu characters: \"%s\"", r->ApptTitle, kFieldChars,
                base.c_str());
    std::string name = base;
    for (int n = 2;; ++n) {
        MapiRef<IMessage> found;
        EnumDlists(Contacts(), name, &found);
        if (!found) break;
        name = base + " (" + std::to_string(n) + ")";
    }
    if (name != base) com_Log("VL Warning: Duplicate Dlist found, changing to \"%s\"", name.c_str());
    return name;
}

// Whether a list's members are set at once as member values, all in one
// item: the second pass can set them again (not a member stream, nor the
// versions of a split list).
bool MembersSetAtOnceWhole(const mdat* r) { return r->nrecip <= kMemberPropsLimit && Settings().splitLists <= 0; }

void WriteListMembers(const mdat* r, IMessage* item, int start) {
    const MapiSettings& s = Settings();
    if (Contacts().secondPass) {
        RememberListMembers(r);
    } else if (r->nrecip <= kMemberPropsLimit || s.splitLists > 0) {
        SetListMembers(r, item, kOneOffMembersId, 0, start);
        SetListMembers(r, item, kMembersId, 0, start);
        if (MembersSetAtOnceWhole(r)) RememberNestedMembers(r);
    } else {
        WriteLargeListStream(r, item);
    }
}

// The key this item (this version of a split list) is stamped with: the
// item's own key for its first version, the key and the version's number
// for each later one, so that a re-run writes exactly the versions missing.
std::string VersionKey(const mdat* r, int start) {
    std::string key = CurrentItemKey();
    const int limit = Settings().splitLists;
    if (key.empty() || r->entry_type <= 0 || start <= 0 || limit <= 0) return key;
    return key + "#" + std::to_string(start / limit + 1);
}

// A list the folder holds (written now or by an earlier run) joins the
// second pass: it is linked into the lists that name it, and under /D190
// gets its members.
void QueueForSecondPass(ContactTarget& target, const mdat* r, std::vector<BYTE> entryId) {
    if (target.written.size() < kMaxWrittenLists)
        target.written.push_back({CapUtf16(r->ApptTitle, kFieldChars), std::move(entryId)});
}

// The new item's entry id; empty when it did not read.
std::vector<BYTE> MessageEntryId(IMessage* item) {
    SPropValue* raw = nullptr;
    if (HrGetOneProp(item, PR_ENTRYID, &raw) != S_OK) return {};
    MapiProps held(raw);
    return std::vector<BYTE>(raw->Value.bin.lpb, raw->Value.bin.lpb + raw->Value.bin.cb);
}

}  // namespace

std::string FileAsText(const mdat* r, bool FirstNameFirst) {
    const std::string first = r->FirstName, last = r->LastName, middle = r->MiddleName;
    if (!first.empty() && !last.empty()) {
        if (!FirstNameFirst) return TrimRight(last + ", " + first + " " + middle);
        return middle.empty() ? first + " " + last : first + " " + middle + " " + last;
    }
    if (!last.empty()) return TrimRight(last);
    if (!first.empty()) return TrimRight(first);
    return TrimRight(r->Company[0] ? r->Company : r->Email);
}

bool ContactDate(const char* Text, FILETIME* Out) {
    int month = 0, day = 0, year = 0;
    return ReadMonthDayYear(Text, month, day, year) && com_Create_FileTime(month, day, year, 12, 0, 0, Out) == 1;
}

int EnumDlists(ContactTarget& Target, const std::string& Name, MapiRef<IMessage>* Found) {
    if (!Target.listNamesRead) {
        if (!Target.folder) return 1;
        IMAPITable* raw = nullptr;
        if (Target.folder->GetContentsTable(0, &raw) != S_OK) return 1;
        MapiRef<IMAPITable> contents(raw);
        ULONG tags[] = {PR_ENTRYID, 0x0037001F, PR_MESSAGE_CLASS_A};
        const SPropTagArray columns{3, tags};
        if (contents->SetColumns(&columns, 0) != S_OK) return 2;
        for (;;) {
            SRowSet* rawRows = nullptr;
            if (contents->QueryRows(50, 0, &rawRows) != S_OK) break;
            MapiRows rows(rawRows);
            if (!rows || rows->cRows == 0) break;
            for (ULONG i = 0; i < rows->cRows; ++i) {
                const SRow& row = rows->aRow[i];
                if (row.cValues < 3 || PROP_TYPE(row.lpProps[0].ulPropTag) != PT_BINARY ||
                    PropText(row.lpProps[2]) != "IPM.DistList")
                    continue;
                const SBinary& id = row.lpProps[0].Value.bin;
                Target.listNames.emplace(PropText(row.lpProps[1]), std::vector<BYTE>(id.lpb, id.lpb + id.cb));
            }
        }
        Target.listNamesRead = true;
    }
    const auto at = Target.listNames.find(Name);
    if (at == Target.listNames.end() || !Found) return 0;
    HRESULT hr = S_OK;
    MapiRef<IUnknown> object = OpenInSlot(Target.slot, at->second, MAPI_MESSAGE, &hr);
    if (!object) {
        com_Log("VL Warning: EnumDlists, error %lu on OpenEntry, snum=%d", HresultCode(hr), Target.slot);
        return 0;
    }
    Found->reset(static_cast<IMessage*>(object.release()));
    return 0;
}

int WriteContact(mdat* Record, const char* WriteContext, const char* WorkDir, int Start) {
    (void)WriteContext;
    const MapiSettings& s = Settings();
    ContactTarget& target = Contacts();
    const bool list = Record->entry_type > 0;
    if (list && s.d17) return WRITE_OK;
    if (!target.folder) {
        com_Log("VL Warning: Unable to create AB entry, no contacts folder is open");
        return WRITE_ITEM_FAILED;
    }
    // An item that a run killed after saving it left in the folder, before
    // velcore recorded it, is not written twice; a list of the second pass
    // still gets its members there, and its lists among them linked.
    const std::string key = VersionKey(Record, Start);
    if (const std::vector<BYTE>* saved = target.keys.Find(target.folder.get(), key)) {
        if (list) {
            if (target.secondPass) RememberListMembers(Record);
            else if (MembersSetAtOnceWhole(Record)) RememberNestedMembers(Record);
            QueueForSecondPass(target, Record, *saved);
        }
        return WRITE_OK;
    }
    const int textKind = s.noUnicode ? NPK_STRING8 : NPK_DOUBLE;
    const std::string fileAs = list ? FreeListName(Record) : FileAsText(Record, s.fas);
    const std::string shown = list ? fileAs : ShownName(Record, fileAs);
    std::string address = CleanAddress(Record->Email);

    IMessage* raw = nullptr;
    HRESULT hr = target.folder->CreateMessage(nullptr, 0, &raw);
    MapiRef<IMessage> item(raw);
    if (hr != S_OK) {
        com_Log("VL Warning: Unable to create AB entry, error=%lu", HresultCode(hr));
        return WRITE_ITEM_FAILED;
    }
    std::string rtf;
    AddAttachments(Record, item.get(), rtf, WorkDir);
    com_DeleteAttachments(Record, WorkDir);
    if (!rtf.empty()) {
        if (SetRtfBody(item.get(), rtf)) std::remove(rtf.c_str());
        else com_Log("VL Warning: Set RTF failed");
    }
    ItemValues values(s.noUnicode);
    BaseValues(values, Record, shown, list, WorkDir);
    if (list) {
        WriteListMembers(Record, item.get(), Start);
        ListNamedProps(item.get(), fileAs, Record);
    }
    SetNamedPropAddr(NPA_ADDRESS, item.get(), kFileAsKind, fileAs, 0, textKind);
    SetNamedPropAddr(NPA_ADDRESS, item.get(), 0x8006, "", -1, NPK_LONG);
    SetNamedPropAddr(NPA_COMMON, item.get(), 0x8552, "", 115608, NPK_LONG);
    SetNamedPropAddr(NPA_COMMON, item.get(), 0x8554, "11.0", 0, NPK_STRING8);
    if (!list) {
        if (address.empty() && s.loadGal) GalLookup(fileAs, address);
        PersonNamedProps(item.get(), Record, shown, address, textKind);
    }
    StampItemKey(item.get(), key);
    int code = 0;
    if ((hr = values.SetOn(item.get())) != S_OK) code = 6;
    else if ((hr = item->SaveChanges(KEEP_OPEN_READONLY | FORCE_SAVE)) != S_OK) code = 7;
    if (code) {
        com_Log("VL Warning: fatal error in writeAddr: %d (error %lu)", code, HresultCode(hr));
        return WRITE_ITEM_FAILED;
    }
    if (!list) {
        target.keys.Add(key);
        return WRITE_OK;
    }
    std::vector<BYTE> id = MessageEntryId(item.get());
    QueueForSecondPass(target, Record, id);
    target.listNames[fileAs] = id;
    target.keys.Add(key, std::move(id));
    return WRITE_OK;
}
