/*
 * Turns a MAPI message into an Outlook .msg compound file and back. SaveMsgFile creates the
 * storage, opens an IMessage on it through an IMsg session, stamps the mail-message class id, and
 * copies the source message into it with CopyTo, optionally leaving out named properties whose
 * names do not resolve; it then saves the message and commits the storage. AddMsgCopyPart stores
 * such a file as the record's next part file, SaveMsgCopy stores one under a unique name in
 * msgDir, and CopyMsgFileInto copies a .msg file's content into an existing message. Storage and
 * MsgSession release their handles on every return; being declared earlier, they outlive the
 * message opened on them.
 */
#include "mapi_msg_copy.h"

#include "mapi/mapi_imsg.h"
#include "mapi_handles.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <cstdio>
#include <vector>

using namespace mapi;

namespace {

// The class id WriteClassStg stamps on the root storage, marking the file as a mail message.
constexpr ole::CLSID kMailMessage{0x00020D0B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr ULONG kKeepOpenReadWrite = 2;

struct Storage {
    ole::IStorage* stg = nullptr;
    ~Storage() {
        if (stg) stg->Release();
    }
};

struct MsgSession {
    MSGSESS* session = nullptr;
    ~MsgSession() { CloseIMsgSession(session); }
};

constexpr size_t kMaxExcluded = 120;
// Property ids from 0x8000 upwards are the named-property range; lower ids are never looked up by
// name.
constexpr ULONG kFirstNamedId = 0x8000;

// /D174: the named properties of the message whose names do not resolve
// (at most 120), which a .msg file cannot carry. Ordinary properties have no
// name and are always copied.
std::vector<ULONG> UnnamedProperties(IMessage* message) {
    std::vector<ULONG> excluded;
    SPropTagArray* rawList = nullptr;
    if (message->GetPropList(0, &rawList) != S_OK || !rawList) return excluded;
    MapiProps list(reinterpret_cast<SPropValue*>(rawList));
    std::vector<ULONG> named;
    for (ULONG i = 0; i < rawList->cValues; ++i)
        if (PROP_ID(rawList->aulPropTag[i]) >= kFirstNamedId) named.push_back(rawList->aulPropTag[i]);
    if (named.empty()) return excluded;
    SPropTagArray asked{static_cast<ULONG>(named.size()), named.data()};
    SPropTagArray* askedPtr = &asked;
    ULONG count = 0;
    MAPINAMEID** rawNames = nullptr;
    const HRESULT hr = message->GetNamesFromIDs(&askedPtr, nullptr, 0, &count, &rawNames);
    MapiProps names(reinterpret_cast<SPropValue*>(rawNames));
    // MAPI_W_ERRORS_RETURNED is accepted because it still answers names for the ids that resolve,
    // with null entries for the others.
    if ((hr != S_OK && hr != MAPI_W_ERRORS_RETURNED) || !rawNames) return excluded;
    // rawNames[i] belongs to named[i]. A null entry, or a string name that is null or empty, is
    // excluded; numeric names and non-empty string names are copied.
    for (ULONG i = 0; i < count && i < named.size() && excluded.size() < kMaxExcluded; ++i) {
        const MAPINAMEID* name = rawNames[i];
        const bool noText = name && name->ulKind == MNID_STRING && (!name->Kind.lpwstrName || !*name->Kind.lpwstrName);
        if (!name || noText) excluded.push_back(named[i]);
    }
    if (!excluded.empty())
        com_Log("VL Warning: %d unsupported properties excluded from .msg file", static_cast<int>(excluded.size()));
    return excluded;
}

bool WarnCopy(const char* what, HRESULT hr) {
    com_Log("VL Warning: %s: %lu", what, static_cast<unsigned long>(hr));
    return false;
}

}  // namespace

bool SaveMsgFile(IMessage* Message, const char* Path, const mdat* Record) {
    const MapiSettings& s = Settings();
    Storage storage;
    HRESULT hr;
    // Classic files are transacted docfiles made by StgCreateDocfile, used only when the recipient
    // count is below msgRecipLimit. Every other case makes a version-4 docfile with 4096-byte
    // sectors.
    if (s.classicMsgFiles && Record->nrecip < s.msgRecipLimit) {
        hr = ole::StgCreateDocfile(Path, ole::STGM_TRANSACTED | ole::STGM_CREATE | ole::STGM_READWRITE,
                                   &storage.stg);
    } else {
        ole::STGOPTIONS options;
        options.usVersion = 4;
        options.ulSectorSize = 4096;
        hr = ole::StgCreateStorageEx(Path, ole::STGM_CREATE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE,
                                     ole::STGFMT_DOCFILE, &options, &storage.stg);
    }
    if (hr != S_OK) return WarnCopy("StgCreateStorageEx", hr);
    MsgSession session;
    if ((hr = OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session.session)) != S_OK)
        return WarnCopy("OpenIMsgSession", hr);
    IMessage* raw = nullptr;
    hr = OpenIMsgOnIStg(session.session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(),
                        nullptr, storage.stg, nullptr, 0, s.d90 ? MAPI_UNICODE : 0, &raw);
    if (hr != S_OK || !raw) return WarnCopy("OpenIMsgOnIStg", hr);
    MapiRef<IMessage> copy(raw);
    if ((hr = ole::WriteClassStg(storage.stg, kMailMessage)) != S_OK) return WarnCopy("WriteClassStg", hr);
    std::vector<ULONG> excluded;
    if (s.d174) excluded = UnnamedProperties(Message);
    // The exclusion list is passed only when non-empty; nullptr makes CopyTo copy every property.
    SPropTagArray exclusions{static_cast<ULONG>(excluded.size()), excluded.data()};
    if ((hr = Message->CopyTo(0, nullptr, excluded.empty() ? nullptr : &exclusions, 0, nullptr, &IID_IMessage,
                              copy.get(), 0, nullptr)) != S_OK)
        return WarnCopy("CopyTo", hr);
    if ((hr = copy->SaveChanges(kKeepOpenReadWrite)) != S_OK) return WarnCopy("SaveChanges", hr);
    // Commit writes the storage's changes to the file; without it a transacted docfile would not
    // hold the copy.
    if ((hr = storage.stg->Commit(ole::STGC_DEFAULT)) != S_OK) return WarnCopy("Commit", hr);
    return true;
}

bool AddMsgCopyPart(IMessage* Message, mdat* Record, const char* WorkDir, bool* Added) {
    *Added = false;
    // Too many parts is logged and answered true with Added still false, so reading the record
    // goes on without the copy.
    if (Record->nparts > Settings().msgPartLimit) {
        com_Log("VL Warning: too many message parts (%d) for .msg file", Record->nparts);
        return true;
    }
    char path[1024];
    // The file name takes the part number the copy will have, the current nparts, since the count
    // grows only after the part is filled.
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, Record->Gen, Record->nparts);
    // A failed save removes any partial file and still answers true; false is kept for when no
    // part can be allocated.
    if (!SaveMsgFile(Message, path, Record)) {
        com_Log("VL Warning: no .msg copy of %s", Record->Subject);
        std::remove(path);
        return true;
    }
    mdat_part* part = com_AllocPart(Record);
    if (!part) {
        std::remove(path);
        return false;
    }
    part->PartType = PART_FILE;
    com_strncpy(part->PartName, "Outlook Message.msg", sizeof part->PartName - 1);
    com_GetFileSize(path, &part->Len);
    ++Record->nparts;
    *Added = true;
    return true;
}

bool CopyMsgFileInto(const std::string& Path, IMessage* Message) {
    Storage storage;
    // The file opens read-only. Every failure below answers false without logging.
    if (ole::Failed(ole::StgOpenStorage(Path.c_str(), ole::STGM_READ, &storage.stg))) return false;
    MsgSession session;
    if (OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session.session) != S_OK) return false;
    IMessage* raw = nullptr;
    if (OpenIMsgOnIStg(session.session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(),
                       nullptr, storage.stg, nullptr, 0, Settings().d90 ? MAPI_UNICODE : 0, &raw) != S_OK ||
        !raw)
        return false;
    MapiRef<IMessage> file(raw);
    return file->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, Message, 0, nullptr) == S_OK;
}

bool SaveMsgCopy(IMessage* Message, const std::string& Name, const mdat* Record) {
    const std::string& dir = Settings().msgDir;
    char path[1024];
    // With no msgDir set, or no unique name found, nothing is written. An empty Name becomes
    // "message".
    if (dir.empty() || !com_Make_Unique_Fname(dir.c_str(), Name.empty() ? "message" : Name.c_str(), ".msg",
                                              path, sizeof path)) {
        com_Log("VL Warning: no file for the .msg copy of %s", Name.c_str());
        return false;
    }
    if (!SaveMsgFile(Message, path, Record)) {
        com_Log("VL Warning: unable to save the .msg copy %s", path);
        std::remove(path);
        return false;
    }
    return true;
}
