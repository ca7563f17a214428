/*
 * Picks the store and root folder that written items go below, and builds folder chains there.
 * CreateRootFolder must run first: it sets the session's targetSlot, trueRoot (the store's top
 * folder) and targetRoot. MakeNewFolder reads these to place each level, then records the last
 * level's entry id as madeFolder. FindFolder and StripStorePrefix work only on the session's
 * folder table and on path strings, whose levels are separated by '^'.
 */
#include "mapi_target_folders.h"

#include "mapi_handles.h"
#include "mapi/mapi_text.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

using namespace mapi;

namespace {

// Copies the object's entry id out of the property buffer, which MapiProps frees on return. The
// vector is empty when the property did not read, and callers treat that as failure.
std::vector<BYTE> ObjectEntryId(IMAPIProp* object) {
    SPropValue* raw = nullptr;
    if (HrGetOneProp(object, PR_ENTRYID, &raw) != S_OK) return {};
    MapiProps prop(raw);
    return {raw->Value.bin.lpb, raw->Value.bin.lpb + raw->Value.bin.cb};
}

// Opens an entry id of the store as a folder and hands ownership to the caller. An entry that
// opens but is not a folder is released and reported as MAPI_E_INVALID_ENTRYID, which
// MakeNewFolder takes as its cue to retry from the true root.
MapiRef<IMAPIFolder> OpenStoreFolder(IMsgStore* store, const std::vector<BYTE>& id, HRESULT* result) {
    ULONG type = 0;
    IUnknown* raw = nullptr;
    *result = store->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, MAPI_BEST_ACCESS,
                               &type, &raw);
    MapiRef<IUnknown> object(raw);
    if (*result != S_OK || type != MAPI_FOLDER) {
        if (*result == S_OK) *result = MAPI_E_INVALID_ENTRYID;
        return nullptr;
    }
    return MapiRef<IMAPIFolder>(static_cast<IMAPIFolder*>(object.release()));
}

// Sets the folder's container class as an 8-bit string; the value points into cls, so cls must
// outlive the call.
void SetClass(IMAPIFolder* folder, const std::string& cls, HRESULT* result) {
    SPropValue value{PR_CONTAINER_CLASS_A, 0, {}};
    value.Value.lpszA = const_cast<char*>(cls.c_str());
    *result = folder->SetProps(1, &value, nullptr);
}

// CreateFolder of one name, in UTF-16; a store that refuses Unicode names
// gets the 8-bit name and switches the module to 8-bit texts for good.
HRESULT CreateNamedFolder(IMAPIFolder* parent, const std::string& name, IMAPIFolder** created) {
    MapiSettings& s = Settings();
    if (!s.noUnicode) {
        const std::u16string wide = Utf8ToUtf16(name.substr(0, 2000 * 3));
        const HRESULT hr = parent->CreateFolder(FOLDER_GENERIC, wide.c_str(), nullptr, nullptr,
                                                MAPI_UNICODE | OPEN_IF_EXISTS, created);
        if (hr != MAPI_E_BAD_CHARWIDTH) return hr;
        s.noUnicode = true;
    }
    return parent->CreateFolder(FOLDER_GENERIC, Utf8ToAnsi(name).c_str(), nullptr, nullptr,
                                OPEN_IF_EXISTS, created);
}

// /D151: the record named as the public-folder root (/CAP) that follows the
// store record of the slot, in table order; null when none follows.
const FolderRecord* PublicRoot(const std::vector<FolderRecord>& records, int slot, const std::string& name) {
    // Example: with slot 1 and records [store A, X, store B, P], where P bears the name, the store
    // count reaches 1 at store B, past turns true and P is returned; X is never compared because
    // it comes before store B.
    int stores = 0;
    bool past = false;
    for (const FolderRecord& r : records) {
        if (r.IsStore() && stores++ == slot) past = true;
        else if (past && strcasecmp(r.name.c_str(), name.c_str()) == 0) return &r;
    }
    return nullptr;
}

std::string LastLevel(const std::string& path) {
    const size_t caret = path.rfind('^');
    return caret == std::string::npos ? path : path.substr(caret + 1);
}

}  // namespace

int CreateRootFolder(int StoreNumber, const std::string& Name, const std::string& Class) {
    MapiSession& m = Session();
    const MapiSettings& s = Settings();
    if (s.debug)
        com_Log("debug: CreateRootFolder, StoreName=%d, FolderName=%s, class=%s", StoreNumber,
                Name.c_str(), Class.c_str());
    m.targetSlot = StoreNumber - 1;
    int result = 0;
    IMsgStore* store = m.targetSlot >= 0 && m.targetSlot < kMaxStores
                           ? m.folders.slots[m.targetSlot] : nullptr;
    SPropValue* rawProps = nullptr;
    if (!store || HrGetOneProp(store, PR_IPM_SUBTREE_ENTRYID, &rawProps) != S_OK) {
        result = 4;
    } else {
        MapiProps subtree(rawProps);
        const std::vector<BYTE> top(rawProps->Value.bin.lpb,
                                    rawProps->Value.bin.lpb + rawProps->Value.bin.cb);
        HRESULT hr = S_OK;
        MapiRef<IMAPIFolder> root = OpenStoreFolder(store, top, &hr);
        if (!root) {
            result = 5;
        } else {
            // trueRoot is the id read back from the opened top folder. It stays the fallback
            // parent and the base for "root\" paths in MakeNewFolder, while targetRoot may be
            // replaced below.
            m.trueRoot = ObjectEntryId(root.get());
            m.targetRoot = m.trueRoot;
            if (s.debug) com_Log("debug: gAllowPublicFolders: %d", s.publicFolders ? 1 : 0);
            const FolderRecord* publicRoot =
                s.publicFolders ? PublicRoot(m.folders.records, m.targetSlot, s.publicRoot) : nullptr;
            if (publicRoot) {
                m.targetRoot = publicRoot->entryId;
            } else if (strcasecmp(Name.c_str(), "root") != 0) {
                IMAPIFolder* rawFolder = nullptr;
                hr = CreateNamedFolder(root.get(), Name, &rawFolder);
                MapiRef<IMAPIFolder> folder(rawFolder);
                if (hr != S_OK) {
                    com_Log("VL Warning: Error %lu on CreateFolder (%s)",
                            static_cast<unsigned long>(static_cast<ULONG>(hr)), Name.c_str());
                    result = 6;
                } else {
                    if (s.debug) com_Log("debug: CrClass=%s", Class.c_str());
                    if (!Class.empty()) SetClass(folder.get(), Class, &hr);
                    folder->SaveChanges(KEEP_OPEN_READWRITE);
                    m.targetRoot = ObjectEntryId(folder.get());
                    if (m.targetRoot.empty()) result = 7;
                }
            }
        }
    }
    if (result) com_Log("VL Warning: error %d in CreateRootFolder", result);
    return result;
}

int MakeNewFolder(const std::string& Path, std::string& Class) {
    MapiSession& m = Session();
    const MapiSettings& s = Settings();
    if (s.debug)
        com_Log("debug: MakeNewFolder: %s (%s), gSnum=%d, gSuppressLevels=%d, gCreateSubfolders=%d",
                Path.c_str(), Class.c_str(), m.targetSlot, s.suppressLevels, s.createSubfolders);
    std::string rest = Path;
    // Drops up to suppressLevels leading levels: "Mailbox^Inbox^Work" with 2 becomes "Work", and a
    // path with fewer carets keeps its last level.
    for (int i = 0; i < s.suppressLevels; ++i) {
        const size_t caret = rest.find('^');
        if (caret == std::string::npos) break;
        rest.erase(0, caret + 1);
    }
    char mapped[1024];
    // The folder map is tried on the whole remaining path first; a mapped result replaces the path
    // and is still split into levels below.
    const bool mappedWhole = com_FMLookup(rest.c_str(), mapped, sizeof mapped) != 0;
    if (mappedWhole) rest = mapped;
    // /ZELT: what the folder map does not place goes below the inbox.
    std::vector<BYTE> parentId = s.zelt && !mappedWhole && !m.inboxEntryId.empty() ? m.inboxEntryId : m.targetRoot;
    // A "root\" prefix, in any case, is removed and puts the chain under the store's true top
    // folder, overriding both /ZELT and the target root.
    if (!strncasecmp(rest.c_str(), "root\\", 5)) {
        rest.erase(0, 5);
        parentId = m.trueRoot;
    }
    std::vector<std::string> levels;
    if (s.createSubfolders) {
        size_t from = 0, caret;
        while ((caret = rest.find('^', from)) != std::string::npos) {
            levels.push_back(rest.substr(from, caret - from));
            from = caret + 1;
        }
        levels.push_back(rest.substr(from));
    } else {
        levels.push_back(rest);
    }
    IMsgStore* store = m.targetSlot >= 0 && m.targetSlot < kMaxStores
                           ? m.folders.slots[m.targetSlot] : nullptr;
    if (!store) return -2;
    // Each level is opened afresh from parentId, which then moves to the folder just created, so
    // the levels nest in order. level is a copy because its class marker and mapped name are
    // edited.
    for (std::string level : levels) {
        // A marker such as "Mail (CLASS=IPF.Note)" sets Class to "IPF.Note" and leaves the name
        // "Mail". Class is a reference, so the class also applies to the later levels and reaches
        // the caller.
        if (const size_t marker = level.find(" (CLASS=IPF."); marker != std::string::npos) {
            const size_t close = level.find(')', marker);
            Class = level.substr(marker + 8, close == std::string::npos ? std::string::npos
                                                                         : close - marker - 8);
            level.resize(marker);
        }
        if (com_FMLookup(level.c_str(), mapped, sizeof mapped)) level = mapped;
        HRESULT hr = S_OK;
        MapiRef<IMAPIFolder> parent = OpenStoreFolder(store, parentId, &hr);
        // A parentId that the store rejects as an entry id is retried once from the true root; any
        // other error ends the chain.
        if (!parent && hr == MAPI_E_INVALID_ENTRYID) {
            com_Log("VL Warning: trying true RootID");
            parent = OpenStoreFolder(store, m.trueRoot, &hr);
        }
        if (!parent) {
            com_Log("VL Warning: OpenEntry (MakeNewFolder) return %lu",
                    static_cast<unsigned long>(static_cast<ULONG>(hr)));
            return -2;
        }
        IMAPIFolder* rawFolder = nullptr;
        hr = CreateNamedFolder(parent.get(), level, &rawFolder);
        MapiRef<IMAPIFolder> folder(rawFolder);
        if (hr != S_OK) {
            com_Log("VL Warning: CreateFolder (%s) return %lu", level.c_str(),
                    static_cast<unsigned long>(static_cast<ULONG>(hr)));
            return -3;
        }
        // No class is set on a level that equals rootName exactly, case included; a failed class
        // is only logged.
        if (!Class.empty() && level != s.rootName) {
            SetClass(folder.get(), Class, &hr);
            if (hr != S_OK)
                com_Log("VL Warning: error %lu on set class (%s)",
                        static_cast<unsigned long>(static_cast<ULONG>(hr)), level.c_str());
        }
        folder->SaveChanges(KEEP_OPEN_READWRITE);
        parentId = ObjectEntryId(folder.get());
        if (parentId.empty()) return -4;
    }
    m.madeFolder = parentId;
    return 0;
}

int FindFolder(const std::string& Name, int N) {
    const std::vector<FolderRecord>& records = Session().folders.records;
    std::string name = Name;
    // Both separators are accepted. "Inbox/Work" is compared as "Inbox^Work" against whole paths,
    // while a plain "Work" is compared with each record's last level.
    std::replace(name.begin(), name.end(), '/', '^');
    const bool wholePath = name.find('^') != std::string::npos;
    for (size_t i = 0; i < records.size(); ++i) {
        const FolderRecord& r = records[i];
        if (r.IsStore()) continue;
        if (Settings().debug) com_Log("debug: comparing %s with %s", name.c_str(), r.path.c_str());
        const std::string compared = wholePath ? r.path : LastLevel(r.path);
        if (strcasecmp(compared.c_str(), name.c_str()) != 0) continue;
        // Only the first matching record counts. With N > 0 it yields the record N places on when
        // that record is deeper, else -2 without searching further. Example: a match at 5 with
        // level 1 and record 6 at level 2 gives 6 for N = 1.
        if (N <= 0) return static_cast<int>(i);
        const size_t after = i + static_cast<size_t>(N);
        if (after < records.size() && records[after].level > r.level) {
            com_Log("debug: processing sub-folder %s", records[after].path.c_str());
            return static_cast<int>(after);
        }
        return -2;
    }
    return -1;
}

std::string StripStorePrefix(const std::string& Path) {
    const size_t caret = Path.find('^');
    if (caret == std::string::npos) return Path;
    // Example: "Personal Folders^Inbox" and "Mailbox - Sales^Inbox" both give "Inbox"; the
    // prefixes are matched without regard to case.
    if (!strncasecmp(Path.c_str(), "Personal Folders", 16) || !strncasecmp(Path.c_str(), "Mailbox -", 9))
        return Path.substr(caret + 1);
    return Path;
}
