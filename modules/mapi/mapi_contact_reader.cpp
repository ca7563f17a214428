#include "mapi_contact_reader.h"

#include "mapi/mapi_codepage.h"
#include "mapi/mapi_text.h"
#include "mapi_attachments.h"
#include "mapi_class_folder.h"
#include "mapi_folder_table.h"
#include "mapi_handles.h"
#include "mapi_list_members.h"
#include "mapi_named_fields.h"
#include "mapi_recipients.h"
#include "mapi_settings.h"
#include "mapi_write_tags.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

using namespace mapi;

namespace {

constexpr size_t kContactTextCap = 511;
constexpr int kDefaultMemberCodePage = 28591;
constexpr int kUsAscii = 20127;
constexpr ULONG kNotesChunk = 16384;
using write_tags::PR_BIRTHDAY;
constexpr ULONG PR_HASATTACH = 0x0E1B000B;
using write_tags::PR_INTERNET_CPID;
constexpr ULONG PR_HAS_BEEN_EDITED = 0x3016000B;
using write_tags::PR_WEDDING_ANNIVERSARY;
using write_tags::PR_CHILDRENS_NAMES_W;

// A column of the contents table and the record field it fills (none for
// the columns read for their own purpose).
struct ContactColumn {
    ULONG tag;
    size_t field;  // offset of the record's text field, or kNone
    size_t cap;    // bytes kept, at most the field's size less its end
};
constexpr size_t kNone = static_cast<size_t>(-1);
#define FIELD(name) offsetof(mdat, name)

// The columns in the order the reader asks for them.
const ContactColumn kContactColumns[] = {
    {PR_ENTRYID, kNone, 0},
    {0x0037001F, kNone, 0},  // list name
    {0x3A06001F, FIELD(FirstName), kContactTextCap},
    {0x3A11001F, FIELD(LastName), kContactTextCap},
    {0x3A08001F, FIELD(BusinessPhone), kContactTextCap},
    {0x3A24001F, FIELD(BusinessFax), kContactTextCap},
    {0x3A17001F, FIELD(ApptTitle), kContactTextCap},
    {0x3A29001F, kNone, 0},
    {0x3A16001F, FIELD(Company), kContactTextCap},
    {0x3A27001F, kNone, 0},
    {0x3A26001F, kNone, 0},
    {0x3A28001F, kNone, 0},
    {0x3A2A001F, kNone, 0},
    {PR_MESSAGE_CLASS_A, kNone, 0},
    {0x3A09001F, FIELD(HomePhone), kContactTextCap},
    {0x3A1C001F, FIELD(MobilePhone), kContactTextCap},
    {0x3A59001F, FIELD(HomeCity), kContactTextCap},
    {0x3A5C001F, FIELD(HomeState), kContactTextCap},
    {0x3A5B001F, FIELD(HomePostalCode), kContactTextCap},
    {0x3A5A001F, FIELD(HomeCountry), kContactTextCap},
    {0x3A5D001F, FIELD(HomeStreet), kContactTextCap},
    {0x1000001E, kNone, 0},
    {0x3A44001F, FIELD(MiddleName), kContactTextCap},
    {0x3A45001F, FIELD(NamePrefix), kContactTextCap},
    {0x3A05001F, FIELD(Suffix), kContactTextCap},
    {0x3A21001F, FIELD(Pager), kContactTextCap},
    {0x3A51001E, FIELD(WebPage), sizeof(mdat::WebPage) - 1},
    {0x3A25001F, FIELD(HomeFax), kContactTextCap},
    {0x3A18001F, FIELD(Department), kContactTextCap},
    {0x3A48001F, FIELD(Spouse), kContactTextCap},
    {0x3A4E001F, FIELD(Manager), kContactTextCap},
    {0x3A30001F, FIELD(Assistant), 126},
    {PR_BIRTHDAY, kNone, 0},
    {PR_HASATTACH, kNone, 0},
    {PR_INTERNET_CPID, kNone, 0},
    {0x3A1B001F, FIELD(BusinessPhone2), kContactTextCap},
    {0x3A2E001F, FIELD(AssistantPhone), kContactTextCap},
    {PR_BODY_W, kNone, 0},
    {0x3A4F001F, FIELD(NickName), kContactTextCap},
    {0x3001001F, FIELD(DisplayName), kContactTextCap},
    {0x3A29001F, kNone, 0},
    {0x3A1F001F, FIELD(OtherPhone), kContactTextCap},
    {PR_COMMENT_A, kNone, 0},
    {0x3A19001F, FIELD(Location), kContactTextCap},
    {0x3A2F001F, FIELD(HomePhone2), kContactTextCap},
    {0x3A23001F, FIELD(DirectFax), kContactTextCap},
    {PR_WEDDING_ANNIVERSARY, kNone, 0},
    {0x3A63001F, FIELD(OtherStreet), kContactTextCap},
    {0x3A5F001F, FIELD(OtherCity), kContactTextCap},
    {0x3A62001F, FIELD(OtherState), kContactTextCap},
    {0x3A61001F, FIELD(OtherPostalCode), kContactTextCap},
    {0x3A60001F, FIELD(OtherCountry), kContactTextCap},
};
#undef FIELD
constexpr ULONG kContactColumnCount = sizeof kContactColumns / sizeof kContactColumns[0];
enum : ULONG { kColEntryId = 0, kColSubject = 1, kColStreet = 7, kColCity = 9, kColCountry = 10, kColState = 11,
               kColPostalCode = 12, kColClass = 13, kColBirthday = 32, kColHasAttach = 33, kColCodePage = 34,
               kColComment = 42, kColAnniversary = 46 };

const SPropTagArray& ContactColumns() {
    static ULONG tags[kContactColumnCount];
    static const SPropTagArray columns = [] {
        for (ULONG i = 0; i < kContactColumnCount; ++i) tags[i] = kContactColumns[i].tag;
        return SPropTagArray{kContactColumnCount, tags};
    }();
    return columns;
}

const SPropValue* Cell(const SRow& row, ULONG i) {
    if (i >= row.cValues || PROP_TYPE(row.lpProps[i].ulPropTag) == PT_ERROR) return nullptr;
    return &row.lpProps[i];
}

std::string CellText(const SRow& row, ULONG i) {
    const SPropValue* v = Cell(row, i);
    return v ? PropText(*v) : std::string();
}

void PutField(char* field, const std::string& text, size_t cap) { com_strncpy(field, text.c_str(), cap); }

struct ContactLoop {
    FolderRun& run;
    IMsgStore* store;
    int slot;
    int memberCodePage = kDefaultMemberCodePage;
    int handled = 0;
};

const SPropValue* ContactValue(const MapiProps& values, ULONG count, ULONG i) {
    if (!values || i >= count || PROP_TYPE(values.get()[i].ulPropTag) == PT_ERROR) return nullptr;
    return &values.get()[i];
}

std::string ValueText(const MapiProps& values, ULONG count, ULONG i) {
    const SPropValue* v = ContactValue(values, count, i);
    return v ? PropText(*v) : std::string();
}

// The first text, or the second when the first holds no '@'.
std::string AddressOf(const std::string& first, const std::string& second) {
    return first.find('@') == std::string::npos && !second.empty() ? second : first;
}

// An address goes whole into its field (a 254-character one as well); one
// longer than the field is cut between characters and named.
void PutAddress(mdat* r, char* field, size_t cap, const std::string& text, const char* what) {
    CopyFieldNamingCut(field, cap, text.c_str(), what, r->DisplayName);
}

void ReadAddresses(IMessage* item, mdat* r) {
    ULONG count = 0;
    HRESULT hr = S_OK;
    MapiProps primary = ReadById(item, {{&PsetidAddress, 0x8083, PT_UNSPECIFIED}, {&PsetidAddress, 0x8084, PT_UNSPECIFIED}},
                                      &count, &hr);
    if (!primary) com_Log("VL Info: Primary email address failure");
    else PutAddress(r, r->Email, sizeof r->Email, AddressOf(ValueText(primary, count, 0), ValueText(primary, count, 1)), "E-mail address");
    MapiProps more = ReadById(item,
                                   {{&PsetidAddress, 0x8094, PT_UNSPECIFIED}, {&PsetidAddress, 0x8093, PT_UNSPECIFIED},
                                    {&PsetidAddress, 0x80A3, PT_UNSPECIFIED}, {&PsetidAddress, 0x8062, PT_UNSPECIFIED}},
                                   &count, &hr);
    if (!more) {
        com_Log("VL Info: Secondary email address failure");
    } else {
        PutAddress(r, r->Email2, sizeof r->Email2, AddressOf(ValueText(more, count, 0), ValueText(more, count, 1)), "E-mail address 2");
        PutAddress(r, r->Email3, sizeof r->Email3, ValueText(more, count, 2), "E-mail address 3");
        PutAddress(r, r->IMAddress, sizeof r->IMAddress, ValueText(more, count, 3), "IM address");
    }
    if (!r->Email[0]) PutAddress(r, r->Email, sizeof r->Email, r->Email2, "E-mail address");
}

// The business address from the address set's values; a line the item has
// no value for comes from the row's address properties, where items made
// without the named ones keep their business address.
void ReadBusinessAddress(IMessage* item, const SRow& row, mdat* r) {
    ULONG count = 0;
    HRESULT hr = S_OK;
    MapiProps v = ReadById(item,
                                {{&PsetidAddress, 0x8045, PT_UNICODE}, {&PsetidAddress, 0x8046, PT_UNICODE},
                                 {&PsetidAddress, 0x8047, PT_UNICODE}, {&PsetidAddress, 0x8049, PT_UNICODE},
                                 {&PsetidAddress, 0x8048, PT_UNICODE}},
                                &count, &hr);
    if (!v) com_Log("VL Info: Cannot obtain business adr named properties: %lu", HresultCode(hr));
    const struct {
        char* field;
        ULONG column;
    } lines[] = {{r->BusinessStreet, kColStreet}, {r->BusinessCity, kColCity}, {r->BusinessState, kColState},
                 {r->BusinessCountry, kColCountry}, {r->BusinessPostalCode, kColPostalCode}};
    for (ULONG i = 0; i < std::size(lines); ++i) {
        if (i == 0 && r->BusinessStreet[0]) continue;
        PutField(lines[i].field, ContactValue(v, count, i) ? ValueText(v, count, i) : CellText(row, lines[i].column), kContactTextCap);
    }
}

// A street of two lines: the first stays, the second goes to Second.
void SplitStreet(char* street, char* second) {
    char* cr = std::strchr(street, '\r');
    if (!cr) return;
    *cr = '\0';
    const char* rest = cr[1] ? cr + 2 : cr + 1;
    com_strncpy(second, rest, kContactTextCap);
}

// The notes of a contact or list: the whole Unicode body, read to its end.
// false when the body could not be opened for a reason other than its
// absence.
bool ReadNotes(IMessage* item, mdat* r, const char* workDir) {
    IUnknown* raw = nullptr;
    const HRESULT hr = item->OpenProperty(PR_BODY_W, &IID_IStream, 0, 0, &raw);
    if (hr == MAPI_E_NOT_FOUND) return true;
    if (hr != S_OK) {
        com_Log("VL Info: Error %lu on OpenProperty (F)", HresultCode(hr));
        return false;
    }
    MapiRef<IStream> stream(static_cast<IStream*>(raw));
    std::string bytes;
    std::string chunk(kNotesChunk, '\0');
    for (;;) {
        ULONG got = 0;
        if (stream->Read(chunk.data(), kNotesChunk, &got) != S_OK || got == 0) break;
        bytes.append(chunk.data(), got);
    }
    const std::string text = Utf16ToUtf8(BytesToUtf16(bytes));
    if (text.empty() || (text.size() == 2 && text[0] == '\r')) return true;
    if (!com_WriteNotes(r, text.c_str(), workDir)) {
        com_Log("VL Warning: unable to keep the notes of a contact");
        return true;
    }
    // The notes are the record's last part, in UTF-8 whatever the item's code page.
    mdat_part* notes = r->PartList[r->nparts - 1];
    com_strncpy(notes->Charset, "utf-8", sizeof notes->Charset - 1);
    return true;
}

// The members of a list without member stream: the one-off entry ids of
// its 0x8054 values. false when the list has no such values: it is then
// passed over.
bool ReadListValues(IMessage* item, mdat* r, int codePage) {
    ULONG count = 0;
    HRESULT hr = S_OK;
    MapiProps v = ReadById(item, {{&PsetidAddress, 0x8054, PT_MV_BINARY}, {&PsetidAddress, 0x8055, PT_MV_BINARY}},
                                &count, &hr);
    if (!v) {
        com_Log("VL Info: Cannot obtain members named properties: %lu", HresultCode(hr));
        return false;
    }
    const SPropValue* members = ContactValue(v, count, 0);
    if (!members) {
        com_Log("VL Info: cannot obtain list 1 for %s", r->ApptTitle);
        return false;
    }
    for (ULONG i = 0; i < members->Value.MVbin.cValues; ++i) {
        const SBinary& id = members->Value.MVbin.lpbin[i];
        ListMember m;
        if (!ParseOneOffMember(id.lpb, id.cb, &m, codePage)) continue;
        // A member of type MAPIPDL is a list of the book, known by its name;
        // its address text is a placeholder ("Unknown"), no address to mail.
        if (m.addressType == "MAPIPDL") m.address.clear();
        if (!AddRecipient(r, RECIP_TO, NameBeforeEmailTag(m.name), m.address)) break;
    }
    return true;
}

MapiRef<IMessage> OpenItem(ContactLoop& s, const SRow& row) {
    const SPropValue* id = Cell(row, kColEntryId);
    HRESULT hr = S_OK;
    MapiRef<IMessage> item = OpenMessageEntry(s.store, id ? &id->Value.bin : nullptr, &hr);
    if (!item) com_Log("VL Info: error %lu on OpenEntry, snum=%d", HresultCode(hr), s.slot);
    return item;
}

void FillColumns(const SRow& row, mdat* r) {
    for (ULONG i = 0; i < kContactColumnCount; ++i) {
        if (kContactColumns[i].field == kNone) continue;
        char* field = reinterpret_cast<char*>(r) + kContactColumns[i].field;
        PutField(field, CellText(row, i), kContactColumns[i].cap);
    }
    if (const SPropValue* id = Cell(row, kColEntryId)) {
        std::string hex;
        char two[3];
        for (ULONG i = 0; i < id->Value.bin.cb && hex.size() + 2 < sizeof r->UNID; ++i) {
            std::snprintf(two, sizeof two, "%02X", id->Value.bin.lpb[i]);
            hex += two;
        }
        PutField(r->UNID, hex, sizeof r->UNID - 1);
    }
}

// The birthday and the anniversary as the dates the item means. The local
// properties hold the date at midnight UTC; the classic ones hold the local
// midnight of the zone the item was made in, in UTC, which may fall on the
// day before.
void ReadContactDates(IMessage* item, const SRow& row, mdat* r) {
    constexpr LONG kBirthdayLocal = 0x80DE, kAnniversaryLocal = 0x80DF;
    ULONG count = 0;
    HRESULT hr = S_OK;
    MapiProps local = ReadById(item, {{&PsetidAddress, kBirthdayLocal, PT_SYSTIME},
                                      {&PsetidAddress, kAnniversaryLocal, PT_SYSTIME}}, &count, &hr);
    const struct {
        char* field;
        size_t cap;
        ULONG column;
    } dates[] = {{r->Birthday, sizeof r->Birthday, kColBirthday}, {r->Anniversary, sizeof r->Anniversary, kColAnniversary}};
    for (ULONG i = 0; i < std::size(dates); ++i) {
        const SPropValue* own = local && count == std::size(dates) ? &local.get()[i] : nullptr;
        if (own && PROP_TYPE(own->ulPropTag) != PT_SYSTIME) own = nullptr;
        const SPropValue* value = own ? own : Cell(row, dates[i].column);
        if (value) PutField(dates[i].field, BirthdayText(value->Value.ft), dates[i].cap - 1);
    }
}

// The children's names, as the record keeps them: one text, ';' between.
void ReadChildren(IMessage* item, mdat* r) {
    ULONG tags[] = {PR_CHILDRENS_NAMES_W};
    SPropTagArray columns{1, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    const HRESULT hr = item->GetProps(&columns, 0, &count, &raw);
    MapiProps held(raw);  // an answer with errors is allocated too
    if (hr != S_OK || !raw || count != 1 || raw->ulPropTag != PR_CHILDRENS_NAMES_W) return;
    std::string names;
    for (ULONG i = 0; i < raw->Value.MVszW.cValues; ++i) {
        if (!raw->Value.MVszW.lppszW[i]) continue;
        const std::string name = Utf16ToUtf8(raw->Value.MVszW.lppszW[i]);
        if (name.empty()) continue;
        if (!names.empty()) names += ';';
        names += name;
    }
    PutField(r->Children, names, sizeof r->Children - 1);
}

// The status of a contact or list whose record is complete, handed on
// unless velcore knows it as migrated before (its item key under
// "AddressBook") or the /VIAVL filter leaves it out; an item OutputMsg took
// is recorded as migrated, one it refused is ITEM_SKIPPED and stays
// unrecorded. *output receives OutputMsg's answer (0 when not asked).
int HandOnEntry(FolderRun& run, const SRow& row, int* output) {
    mdat* r = run.Record;
    r->ObjectType = OBJ_CONTACT;
    int status = com_MsgIsDuplicate(r, run.WorkDir, DUP_ASK, "AddressBook") ? ITEM_DUPLICATE : ITEM_CONVERTED;
    if (const int marker = MarkerStatus(strcasecmp(CellText(row, kColComment).c_str(), "via VL") == 0);
        marker != ITEM_CONVERTED)
        status = marker;
    *output = 0;
    if (status != ITEM_CONVERTED) return status;
    com_AttachSize(r, run.WorkDir, 0, Settings().maxAttachSize);
    com_AddressTranslate(r);
    *output = run.OutputMsg(r, "", run.WorkDir, 0);
    if (*output == OUTPUT_NOT_WRITTEN || *output == OUTPUT_STOP_JOB) return ITEM_SKIPPED;
    com_MsgIsDuplicate(r, run.WorkDir, DUP_RECORD, "AddressBook");
    return ITEM_CONVERTED;
}

// A list: its name and members. false when the job asks the folder to end.
bool ReadList(ContactLoop& s, const SRow& row, IMessage* item) {
    FolderRun& run = s.run;
    mdat* r = run.Record;
    PutField(r->ApptTitle, CellText(row, kColSubject), kContactTextCap);
    if (!ReadNotes(item, r, run.WorkDir) ||
        (!ReadListStream(item, r, s.memberCodePage) && !ReadListValues(item, r, s.memberCodePage))) {
        ReleaseItem(run);
        return true;
    }
    ++s.handled;
    int output = 0;
    const int status = HandOnEntry(run, row, &output);
    // Only a list the target took is marked: a refused one is read as new again.
    if (Settings().d221 && status == ITEM_CONVERTED) MarkListEdited(item, r->DisplayName);
    return ReportItem(run, status) && output != OUTPUT_STOP_JOB;
}

// A person. false when the job asks the folder to end.
bool ReadPerson(ContactLoop& s, const SRow& row, IMessage* item) {
    FolderRun& run = s.run;
    mdat* r = run.Record;
    if (!ReadNotes(item, r, run.WorkDir)) {
        ReleaseItem(run);
        return true;
    }
    ReadAddresses(item, r);
    ReadBusinessAddress(item, row, r);
    ReadChildren(item, r);
    r->entry_type = ENTRY_PERSON;
    SplitStreet(r->BusinessStreet, r->BusinessStreet2);
    SplitStreet(r->HomeStreet, r->HomeStreet2);
    SplitStreet(r->OtherStreet, r->OtherStreet2);
    if (Settings().d182) {
        char first[sizeof r->FirstName];
        std::memcpy(first, r->FirstName, sizeof first);
        std::memcpy(r->FirstName, r->LastName, sizeof first);
        std::memcpy(r->LastName, first, sizeof first);
    }
    ++s.handled;
    int output = 0;
    const int status = HandOnEntry(run, row, &output);
    return ReportItem(run, status) && output != OUTPUT_STOP_JOB;
}

// One row; false when the folder ends.
bool ReadRow(ContactLoop& s, const SRow& row) {
    FolderRun& run = s.run;
    mdat* r = run.Record;
    com_ResetObject(r);
    r->AbookName[0] = '\0';
    if (const SPropValue* cp = Cell(row, kColCodePage)) {
        r->CodePage = cp->Value.l;
        // 8-bit one-off members are in the Windows code page of the
        // Internet one's family (932 for ISO-2022-JP).
        const int family = FamilyCodePage(cp->Value.l);
        s.memberCodePage = family && cp->Value.l != kUsAscii ? family : kDefaultMemberCodePage;
    }
    const SPropValue* cls = Cell(row, kColClass);
    const std::string kind = cls ? PropText(*cls) : std::string();
    const bool list = kind == "IPM.DistList";
    if (cls && !list && kind.compare(0, 11, "IPM.Contact") != 0) {
        ReleaseItem(run);
        return true;
    }
    r->entry_type = list ? ENTRY_DISTLIST : ENTRY_PERSON;
    FillColumns(row, r);
    if (Settings().logSubjects) com_Log("Exchange contact display name: %s", r->DisplayName);
    MapiRef<IMessage> item = OpenItem(s, row);
    if (!item) {
        ReleaseItem(run);
        return true;
    }
    ReadCategories(item.get(), r);
    ReadContactDates(item.get(), row, r);
    if (MayHaveAttachments(Cell(row, kColHasAttach))) ReadAttachments(r, item.get(), run.WorkDir, false, false);
    return list ? ReadList(s, row, item.get()) : ReadPerson(s, row, item.get());
}

}  // namespace

std::string BirthdayText(const FILETIME& Midnight) {
    using namespace std::chrono;
    constexpr uint64_t kTicksPerDay = 86400ULL * 10000000ULL;
    const uint64_t ticks = static_cast<uint64_t>(Midnight.dwHighDateTime) << 32 | Midnight.dwLowDateTime;
    // The nearest midnight: zones east of UTC put it on the evening before,
    // zones west on the morning of the day; noon stays on its day.
    const sys_days epoch = year{1601} / January / 1;
    const year_month_day date{epoch + days{static_cast<int64_t>((ticks + kTicksPerDay / 2 - 1) / kTicksPerDay)}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
    return text;
}

int ReadListStream(IMessage* Item, mdat* Record, int CodePage) {
    ULONG count = 0;
    HRESULT hr = S_OK;
    MapiProps tag = ReadById(Item, {{&PsetidAddress, 0x8064, PT_BINARY}}, &count, &hr);
    const SPropValue* v = tag && count == 1 ? tag.get() : nullptr;
    if (!v || PROP_TYPE(v->ulPropTag) == PT_ERROR) return 0;
    IUnknown* raw = nullptr;
    if (Item->OpenProperty(CHANGE_PROP_TYPE(v->ulPropTag, PT_BINARY), &IID_IStream, 0, 0, &raw) != S_OK) return 0;
    MapiRef<IStream> stream(static_cast<IStream*>(raw));
    STATSTG stat{};
    if (stream->Stat(&stat, 0) != S_OK) return 0;
    auto read = [&](void* bytes, size_t n) {
        size_t done = 0;
        while (done < n) {
            ULONG got = 0;
            if (stream->Read(static_cast<char*>(bytes) + done, static_cast<ULONG>(n - done), &got) != S_OK ||
                got == 0)
                return false;
            done += got;
        }
        return true;
    };
    std::string warning;
    bool full = false;
    ReadMemberStream(read, stat.cbSize, CodePage,
                     [&](const ListMember& m) {
                         if (!full && !AddRecipient(Record, RECIP_TO, m.name, m.address)) full = true;
                     },
                     &warning);
    if (!warning.empty()) com_Log("VL Warning: list %s: %s", Record->ApptTitle, warning.c_str());
    return 1;
}

void MarkListEdited(IMessage* Item, const char* ListName) {
    com_Log("Updating edit flag for list: %s", ListName);
    SPropValue edited{PR_HAS_BEEN_EDITED, 0, {}};
    edited.Value.b = 1;
    const HRESULT hr = Item->SetProps(1, &edited, nullptr);
    if (hr != S_OK) {
        com_Log("VL Warning: cannot update edit flag, error=%lu", HresultCode(hr));
        return;
    }
    if (const HRESULT saved = Item->SaveChanges(FORCE_SAVE); saved != S_OK)
        com_Log("VL Warning: cannot save the edit flag, error=%lu", HresultCode(saved));
}

int ReadContactFolder(FolderRun& run, const FolderRecord& Folder, IMsgStore* Store) {
    run.ItemCount = 0;
    run.AttachCount = 0;
    HRESULT hr = S_OK;
    const MapiRef<IMAPIFolder> folder = OpenFolderEntry(Store, Folder.entryId, &hr);
    if (!folder) {
        com_Log("VL Warning: OpenEntry failure: %lu, snum=%d", HresultCode(hr), Folder.store);
        return CONTACTS_FOLDER_NOT_OPENED;
    }
    IMAPITable* rawTable = nullptr;
    if (folder->GetContentsTable(0, &rawTable) != S_OK) return CONTACTS_NO_TABLE;
    MapiRef<IMAPITable> contents(rawTable);
    ULONG total = 0;
    contents->GetRowCount(0, &total);
    com_Log("Contacts count: %ld", static_cast<long>(total));
    if (contents->SetColumns(&ContactColumns(), 0) != S_OK) return CONTACTS_COLUMNS_NOT_SET;
    ContactLoop s{run, Store, Folder.store};
    int end = CONTACTS_DONE;
    for (bool goOn = true; goOn;) {
        SRowSet* rawRows = nullptr;
        hr = contents->QueryRows(kBatchRows, 0, &rawRows);
        MapiRows rows(rawRows);
        if (hr != S_OK || !rows) {
            end = CONTACTS_ROWS_NOT_READ;
            break;
        }
        if (rows->cRows == 0) break;
        for (ULONG i = 0; i < rows->cRows && goOn; ++i) goOn = ReadRow(s, rows->aRow[i]);
    }
    run.ItemCount = s.handled;
    return end;
}
