/*
 * Writes contacts and distribution lists into one contacts folder kept in a process-wide
 * ContactTarget, and links lists that name other lists as members. OpenContactFolder finds or
 * creates the folder and may open a members file. WriteAddr passes each record to WriteAddrRecord,
 * which can switch folders per address book or split a long list into several writes. A list's
 * members are stored as one-off entry ids in a named multi-valued binary property, or as a member
 * stream. Lists appended to the members file are read back by CloseContacts in a second pass that
 * sets their members again, with nested lists referenced by entry id.
 */
#include "mapi_addr_target.h"

#include "entry_guard.h"
#include "mapi_contact_writer.h"
#include "mapi_handles.h"
#include "mapi_list_members.h"
#include "mapi_named_fields.h"
#include "mapi_named_props.h"
#include "mapi_prop_values.h"
#include "mapi_recipient_writer.h"
#include "mapi_recipients.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>

using namespace mapi;

namespace {

constexpr int kMemberStreamId = 0x8064;
constexpr int kLastMemberPosition = 4999;  // members from here on are never written
constexpr size_t kNameUnits = 1999;        // with its terminator 2000
constexpr size_t kTypeAndAddressUnits = 256;
constexpr size_t kMembersLine = 500;
constexpr char kEntryPrefix[] = "<entry>";

IMsgStore* SlotStore(int slot) {
    // Slots outside 0..kMaxStores-1 give null instead of indexing out of range, so OpenInSlot
    // reports MAPI_E_NOT_FOUND for them.
    return slot >= 0 && slot < kMaxStores ? Session().folders.slots[slot] : nullptr;
}

// The tag of a PSETID_Address property, created in the store when new;
// 0 when it does not resolve.
ULONG AddressTag(IMAPIProp* item, int id, ULONG type) {
    MAPINAMEID name{const_cast<GUID*>(&PsetidAddress), MNID_ID, {}};
    name.Kind.lID = id;
    MAPINAMEID* names[] = {&name};
    SPropTagArray* tags = nullptr;
    const HRESULT hr = item->GetIDsFromNames(1, names, MAPI_CREATE, &tags);
    MapiProps held(reinterpret_cast<SPropValue*>(tags));
    if (hr != S_OK || !tags || tags->cValues != 1 || PROP_TYPE(tags->aulPropTag[0]) == PT_ERROR) return 0;
    // The store returns the id with a type of its own; the caller's type, such as PT_MV_BINARY, is
    // put in its place.
    return CHANGE_PROP_TYPE(tags->aulPropTag[0], type);
}

std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (BYTE b : bytes) {
        // Upper nibble first, with upper-case digits: the bytes 0x0A 0xFF give "0AFF", the form
        // the second pass decodes after "<entry>".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// The entry id of one member of the member properties.
std::vector<BYTE> MemberEntryId(const mdat_recip& member, int id, bool secondPass) {
    const std::string address = member.RecipEmail;
    // An "<entry>" address marks a list only in the second pass, because ReadMemberLines strips
    // that prefix from source addresses and adds it only for lists it looked up itself.
    if (secondPass && address.compare(0, std::strlen(kEntryPrefix), kEntryPrefix) == 0) {
        // For the one-off member property, a nested list becomes a one-off id with address type
        // "MAPIPDL". For the other property, the hex id is decoded and wrapped as a list entry id.
        if (id == kOneOffMembersId)
            return OneOffEntryIdWithFlags(CapUtf16(member.RecipName, kNameUnits), "MAPIPDL", "Unknown", 0x80);
        const std::string bytes = HexTextToBytes(address.substr(std::strlen(kEntryPrefix)));
        return WrappedListEntryId(std::vector<BYTE>(bytes.begin(), bytes.end()));
    }
    ListMember m = TypedAddress(member.RecipName, address);
    // In the first pass, a member without a display name shows its address instead.
    if (m.name.empty() && !secondPass) m.name = address;
    const size_t typeUnits = m.addressType.size() + 1;
    // Type and address share 256 UTF-16 units, each with a terminator. For "SMTP", typeUnits is 5
    // and the min is 6, so the address is capped at 250 units. A type of 255 units or more leaves
    // the address no room.
    m.address = CapUtf16(m.address, kTypeAndAddressUnits - std::min(typeUnits + 1, kTypeAndAddressUnits));
    return OneOffEntryIdWithFlags(CapUtf16(m.name, kNameUnits), m.addressType, m.address, 0x80);
}

// The members file in the job's work directory when the caller gave none.
std::string MembersPath(const char* workDir) {
    std::string dir = workDir ? workDir : "";
    if (dir.empty()) {
        char global[1024] = "";
        com_GetGlobal(GLOBAL_WORKDIR, global, sizeof global);
        dir = global;
    }
    // No separator is added, so the directory, whether given or global, must end with one.
    return dir + "members.tmp";
}

// A text as one line of the members file: a line end inside a name would
// split it into two entries.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool ReadLine(std::FILE* in, std::string& line) {
    // The buffer holds 500 characters, a line end and the terminator. Trailing CR and LF are
    // stripped, so "\r\n" lines compare the same as "\n" lines.
    char buffer[kMembersLine + 2];
    if (!std::fgets(buffer, sizeof buffer, in)) return false;
    line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return true;
}

const WrittenList* WrittenNamed(const std::string& name) {
    for (const WrittenList& w : Contacts().written)
        if (OneLine(w.name) == name) return &w;
    return nullptr;
}

// The entry id of a list of the folder: written by this run, or there
// before it (an earlier run's, which velcore passes over now).
const std::vector<BYTE>* FolderListNamed(const std::string& name) {
    if (const WrittenList* written = WrittenNamed(name)) return &written->entryId;
    ContactTarget& t = Contacts();
    // Lists written earlier in this run are found first; otherwise listNames is searched after
    // EnumDlists. The pointer returned refers into the target's containers and holds only until
    // they change.
    EnumDlists(t, name, nullptr);
    const auto found = t.listNames.find(name);
    return found == t.listNames.end() ? nullptr : &found->second;
}

// Reads the member lines of one list up to its "<end>" line into Scratch
// (null: only passes them over).
void ReadMemberLines(std::FILE* in, mdat* scratch) {
    std::string line;
    // Each line is "name;address", up to a line starting "<end>" or the end of the file. With a
    // null scratch the lines are still consumed, so the next read starts at the following list's
    // name.
    while (ReadLine(in, line) && line.compare(0, 5, "<end>") != 0) {
        if (!scratch) continue;
        const size_t semi = line.find(';');
        const std::string name = line.substr(0, semi);
        std::string address = semi == std::string::npos ? "" : line.substr(semi + 1);
        // Only this pass links lists: an address of the source never does.
        if (address.compare(0, std::strlen(kEntryPrefix), kEntryPrefix) == 0) address.erase(0, std::strlen(kEntryPrefix));
        // A member without an address is looked up by name as a list of the folder. A hit becomes
        // "<entry>" plus its hex id; for example, id bytes 01 AB give "<entry>01AB".
        if (address.empty()) {
            if (const std::vector<BYTE>* nested = FolderListNamed(name)) address = kEntryPrefix + Hex(*nested);
            else com_Log("VL Warning: the list member %s has no address and is no list of the folder", name.c_str());
        }
        AddRecipient(scratch, RECIP_TO, name, address);
    }
}

// The second pass: each list of the members file gets its members, lists
// written earlier among them by their entry ids.
void SecondPass() {
    ContactTarget& t = Contacts();
    // The write handle is closed before the same path is reopened for reading.
    if (std::fclose(t.members) != 0) com_Log("VL Warning: unable to close the members file %s", t.membersPath.c_str());
    t.members = nullptr;
    std::FILE* in = std::fopen(t.membersPath.c_str(), "r");
    if (!in) {
        com_Log("VL Warning: unable to read the members file %s", t.membersPath.c_str());
        return;
    }
    std::string name;
    // The file holds blocks made of a list name line, that list's member lines, and "<end>". This
    // loop reads the name line of each block.
    while (ReadLine(in, name)) {
        const WrittenList* list = WrittenNamed(name);
        if (!list) {
            com_Log("VL Warning: unable to find list %s in table", name.c_str());
            continue;
        }
        HRESULT hr = S_OK;
        MapiRef<IUnknown> object = OpenInSlot(t.slot, list->entryId, MAPI_MESSAGE, &hr);
        if (!object) {
            com_Log("VL Warning: unable to open list %s, error=%lu", name.c_str(), HresultCode(hr));
            // The member lines of a list that did not open are passed over, so the next name is
            // read from the right line.
            ReadMemberLines(in, nullptr);
            continue;
        }
        auto* item = static_cast<IMessage*>(object.get());
        mdat scratch{};
        ReadMemberLines(in, &scratch);
        // Both member properties, kOneOffMembersId and the id after it, are rewritten from
        // position 0 under second-pass rules. The list is then saved once.
        SetListMembers(&scratch, item, kOneOffMembersId, 1, 0);
        SetListMembers(&scratch, item, kOneOffMembersId + 1, 1, 0);
        if (const HRESULT saved = item->SaveChanges(FORCE_SAVE); saved != S_OK)
            com_Log("VL Warning: unable to save the members of list %s, error=%lu", name.c_str(), HresultCode(saved));
        com_Deallocate(&scratch, "");
    }
    std::fclose(in);
    // The members file is deleted once read, so the next folder starts a fresh one.
    std::remove(t.membersPath.c_str());
}

}  // namespace

MapiRef<IUnknown> OpenInSlot(int Slot, const std::vector<BYTE>& EntryId, ULONG Type, HRESULT* Result) {
    IMsgStore* store = SlotStore(Slot);
    ULONG type = 0;
    IUnknown* raw = nullptr;
    *Result = store ? store->OpenEntry(static_cast<ULONG>(EntryId.size()), EntryId.data(), nullptr, MAPI_BEST_ACCESS,
                                       &type, &raw)
                    : MAPI_E_NOT_FOUND;
    MapiRef<IUnknown> object(raw);
    // An entry that opens as another type, for example a message where MAPI_FOLDER was asked for,
    // also gives null.
    if (*Result != S_OK || type != Type) return nullptr;
    return object;
}

ContactTarget& Contacts() {
    // One target exists for the whole process and is created on first use; every function here
    // shares it.
    static ContactTarget target;
    return target;
}

void ResetContactTarget() {
    ContactTarget& t = Contacts();
    // An open members file is closed and deleted without a second pass, so the lists remembered in
    // it keep their first-pass members.
    if (t.members) {
        std::fclose(t.members);
        std::remove(t.membersPath.c_str());
    }
    t = ContactTarget{};
}

int OpenContactFolder(const char* WorkDir) {
    ContactTarget& t = Contacts();
    MapiSession& m = Session();
    // Per-folder state is cleared before the lookup, so a failed open leaves no folder and no
    // stale list names. The written lists are left for CloseContacts.
    t.folder.reset();
    t.listNames.clear();
    t.listNamesRead = false;
    t.keys = WrittenItems{};
    const int index = FindFolder(t.folderName, 0);
    if (index < 0) {
        std::string cls = "IPF.Contact";
        // A missing folder is created with class IPF.Contact under the root of store 1. Its entry
        // id and store slot are then taken from the session's madeFolder and targetSlot.
        const int root = CreateRootFolder(1, "root", "");
        if (root != 0 || MakeNewFolder(t.folderName, cls) != 0 || m.madeFolder.empty()) {
            com_Log("VL Warning: Unable to create contacts folder: %s", t.folderName.c_str());
            return -1;
        }
        t.slot = m.targetSlot;
        HRESULT hr = S_OK;
        MapiRef<IUnknown> object = OpenInSlot(t.slot, m.madeFolder, MAPI_FOLDER, &hr);
        if (!object) {
            com_Log("VL Warning: Unable to create contacts folder: %s", t.folderName.c_str());
            return -1;
        }
        t.folder.reset(static_cast<IMAPIFolder*>(object.release()));
    } else {
        const FolderRecord& record = m.folders.records[static_cast<size_t>(index)];
        HRESULT hr = S_OK;
        MapiRef<IUnknown> object = OpenInSlot(record.store, record.entryId, MAPI_FOLDER, &hr);
        if (!object) {
            com_Log("VL Warning: Unable to open contacts folder");
            return -1;
        }
        t.folder.reset(static_cast<IMAPIFolder*>(object.release()));
        t.slot = record.store;
        // targetSlot follows the found folder, so later writes and the store lookup in SetRtfBody
        // use the same store.
        m.targetSlot = record.store;
    }
    t.secondPass = false;
    t.membersPath = MembersPath(WorkDir);
    // Under /D190 the members file opens at once. If it cannot be opened, /D190 is switched off
    // for the rest of the run, and lists get their members in a single pass.
    if (Settings().d190 && !t.members) {
        t.members = std::fopen(t.membersPath.c_str(), "w");
        if (!t.members) {
            com_Log("VL Warning: unable to create the members file %s, lists are written with their members at once",
                    t.membersPath.c_str());
            Settings().d190 = false;
        }
    }
    // This is also true when the file was left open by RememberNestedMembers.
    t.secondPass = t.members != nullptr;
    return 0;
}

int CloseContacts() {
    ContactTarget& t = Contacts();
    // The second pass reads written and listNames, so it runs before they are cleared.
    if (t.members) SecondPass();
    t.secondPass = false;
    t.written.clear();
    t.listNames.clear();
    t.listNamesRead = false;
    t.keys = WrittenItems{};
    t.folder.reset();
    return 0;
}

void RememberNestedMembers(const mdat* Record) {
    ContactTarget& t = Contacts();
    bool nested = false;
    // A member with an empty email may be another list; the scan stops at the first such member.
    for (int i = 0; i < Record->nrecip && !nested; ++i) nested = !Record->RecipList[i]->RecipEmail[0];
    if (!nested) return;
    // The file is opened lazily on the first such list, and only when OpenContactFolder has set
    // its path.
    if (!t.members && !t.membersPath.empty()) t.members = std::fopen(t.membersPath.c_str(), "w");
    if (!t.members) {
        com_Log("VL Warning: unable to create the members file %s; the lists among the members of %s are not linked",
                t.membersPath.c_str(), Record->ApptTitle);
        return;
    }
    RememberListMembers(Record);
}

void RememberListMembers(const mdat* Record) {
    ContactTarget& t = Contacts();
    // This writes the block SecondPass reads: the title line, one "name;email" line per member,
    // then "<end>". The first failed write stops the rest.
    bool ok = std::fprintf(t.members, "%s\n", OneLine(Record->ApptTitle).c_str()) >= 0;
    for (int i = 0; i < Record->nrecip && ok; ++i)
        ok = std::fprintf(t.members, "%s;%s\n", OneLine(Record->RecipList[i]->RecipName).c_str(),
                          OneLine(Record->RecipList[i]->RecipEmail).c_str()) >= 0;
    // Flushing after each list puts the whole block on disk before the next record.
    ok = ok && std::fprintf(t.members, "<end>\n") >= 0 && std::fflush(t.members) == 0;
    if (!ok) com_Log("VL Warning: unable to write the members of list %s to the members file", Record->ApptTitle);
}

int SetListMembers(const mdat* Record, IMessage* List, int Id, int SecondPass, int Start) {
    // A list without members leaves the property untouched and counts as success.
    if (Record->nrecip <= 0) return 0;
    const ULONG tag = AddressTag(List, Id, PT_MV_BINARY);
    if (!tag) {
        com_Log("VL Warning: Cannot resolve GetIDsFromNames for list members");
        return -1;
    }
    int end = Record->nrecip;
    // With /D210 n, at most n members are taken from Start: with Start 100, n 100 and 250 members,
    // end is 200.
    if (Settings().splitLists > 0) end = std::min(end, Start + Settings().splitLists);
    // Positions from 4999 on are dropped. For example, 6000 members without a split give end 6000,
    // so 1001 members are logged and end becomes 4999.
    if (end > kLastMemberPosition) {
        com_Log("VL Warning: list %s: %d members from position %d on are not written", Record->ApptTitle,
                end - kLastMemberPosition, kLastMemberPosition);
        end = kLastMemberPosition;
    }
    std::vector<std::vector<BYTE>> ids;
    for (int i = std::max(Start, 0); i < end; ++i) ids.push_back(MemberEntryId(*Record->RecipList[i], Id, SecondPass != 0));
    // A Start at or past end leaves nothing to set, and that is not an error.
    if (ids.empty()) return 0;
    std::vector<SBinary> values;
    // ids is complete before its buffers are pointed at, and it outlives SetProps, so every
    // SBinary stays valid.
    for (std::vector<BYTE>& id : ids) values.push_back({static_cast<ULONG>(id.size()), id.data()});
    SPropValue v{tag, 0, {}};
    v.Value.MVbin = {static_cast<ULONG>(values.size()), values.data()};
    // Only SetProps is called here; saving the list is left to the caller.
    if (const HRESULT hr = List->SetProps(1, &v, nullptr); hr != S_OK) {
        com_Log("VL Warning: SetProps failed for list members: %lu", HresultCode(hr));
        return -1;
    }
    return 0;
}

int WriteLargeListStream(const mdat* Record, IMessage* List) {
    std::vector<ListMember> members;
    for (int i = 0; i < Record->nrecip; ++i)
        members.push_back({Record->RecipList[i]->RecipName, "SMTP", Record->RecipList[i]->RecipEmail});
    const std::vector<BYTE> stream = BuildMemberStream(members);
    const ULONG tag = AddressTag(List, kMemberStreamId, PT_BINARY);
    if (!tag) {
        com_Log("VL Warning: Cannot resolve GetIDsFromNames for large group members");
        return -1;
    }
    IUnknown* raw = nullptr;
    HRESULT hr = List->OpenProperty(tag, &IID_IStream, 1, MAPI_CREATE | MAPI_MODIFY, &raw);
    if (hr != S_OK) {
        com_Log("VL Warning: unable to open stream for large group members (%lu)", HresultCode(hr));
        return -1;
    }
    MapiRef<IStream> out(static_cast<IStream*>(raw));
    ULONG written = 0;
    hr = out->Write(stream.data(), static_cast<ULONG>(stream.size()), &written);
    // A short write counts as a failure even when Write returned S_OK.
    if (hr == S_OK && written != stream.size()) hr = MAPI_E_CALL_FAILED;
    if (hr == S_OK) hr = out->Commit(0);
    if (hr != S_OK) {
        com_Log("VL Warning: failure to write large dlist (%lu)", HresultCode(hr));
        return -1;
    }
    return 0;
}

int WriteAddrRecord(mdat* Record, const char* WriteContext, const char* WorkDir) {
    ContactTarget& t = Contacts();
    const MapiSettings& s = Settings();
    // With /D219, each new address-book name switches folders. The previous folder gets its second
    // pass through CloseContacts only if one was opened before, which books counts.
    if (s.groupFolders && t.lastBook != Record->AbookName) {
        t.folderName = Record->AbookName;
        if (t.books > 0) CloseContacts();
        if (OpenContactFolder(WorkDir) != 0) return WRITE_ITEM_FAILED;
        ++t.books;
        t.lastBook = Record->AbookName;
    }
    const int limit = s.splitLists;
    if (Record->entry_type != ENTRY_DISTLIST || limit <= 0 || Record->nrecip <= limit)
        return WriteContact(Record, WriteContext, WorkDir, 0);
    com_Log("VL Warning: creating multiple versions of list %s because of size limitation", Record->ApptTitle);
    int result = WRITE_OK;
    // Each slice is a separate write of the same record: 250 members with limit 100 give starts 0,
    // 100 and 200. One failure marks the result failed, but later slices are still written.
    for (int start = 0; start < Record->nrecip; start += limit)
        if (WriteContact(Record, WriteContext, WorkDir, start) != WRITE_OK) result = WRITE_ITEM_FAILED;
    return result;
}

int InitContactsWrite(const std::string& FolderName) {
    ContactTarget& t = Contacts();
    const std::string& named = Settings().contactsFolder;
    t.folderName = named.empty() ? StripStorePrefix(FolderName) : named;
    // The empty WorkDir makes MembersPath fall back to the global work directory.
    return OpenContactFolder("") == 0 ? INITWRITE_READY : INITWRITE_FAILED;
}

VEL_EXPORT int InitConvertAddr(const char* WorkDir) {
    return EntryGuarded("InitConvertAddr", -1, [&]() -> int {
        ContactTarget& t = Contacts();
        t.lastBook.clear();
        t.books = 0;
        // With /D219 no folder is opened here; WriteAddrRecord opens one per address book on that
        // book's first record.
        if (Settings().groupFolders) return 0;
        // The /CF folder, else the one the logon found or made.
        t.folderName = Settings().contactsFolder;
        if (t.folderName.empty()) t.folderName = Session().contactsFolder;
        if (t.folderName.empty()) t.folderName = "Contacts";
        return OpenContactFolder(WorkDir);
    });
}

VEL_EXPORT int WriteAddr(mdat* Record, const char* WriteContext, const char* WorkDir) {
    return EntryGuarded("WriteAddr", WRITE_ITEM_FAILED, [&]() -> int {
        // A null record, or one marked OBJ_SKIP, is passed over and reported as written.
        if (!Record || Record->ObjectType == OBJ_SKIP) return WRITE_OK;
        return WriteAddrRecord(Record, WriteContext, WorkDir);
    });
}

VEL_EXPORT int CloseConvertAddr() {
    return EntryGuarded("CloseConvertAddr", 0, [&]() -> int { return CloseContacts(); });
}

// Ignores its six arguments and always returns 0.
VEL_EXPORT int ConvertAddrs(int, int, int, int, int, int) { return 0; }
