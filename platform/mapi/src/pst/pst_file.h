// One personal folders file opened read-only through libpff: its items by
// node identifier, the message store's values, and the file's named-property
// map carried into an in-memory store map (so GetIDsFromNames answers the
// file's names) with the ids translated both ways.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../store_db.h"
#include "pff_handles.h"

namespace mapi::pst {

// The values of one record set (an item's own values, one recipient row).
// Listing reads only entry and value types; values are read when asked.
class Record {
public:
    struct Entry {
        ULONG fileId;  // the id as the file has it (named ids before translation)
        ULONG type;
        int index;
    };

    Record() = default;
    Record(RecordSetPtr set, std::vector<Entry> entries) : set_(std::move(set)), entries_(std::move(entries)) {}

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* Find(ULONG fileId) const;
    // The entry's bytes whole; throws MAPI_E_CORRUPT_DATA when libpff fails.
    std::string Bytes(const Entry& e) const;
    // The entry for reading in pieces.
    EntryPtr Open(const Entry& e) const;

private:
    RecordSetPtr set_;
    std::vector<Entry> entries_;
};

class PstFile {
public:
    // MAPI_E_EXTENDED_ERROR with errorText naming the file and libpff's
    // reason when the file cannot be read as a personal folders file.
    static HRESULT Open(const std::string& path, std::shared_ptr<PstFile>* out, std::string* errorText);

    const std::string& path() const { return path_; }
    // 16 bytes: the message store's record key, so entry ids stay the same
    // from run to run.
    const std::string& uid() const { return uid_; }
    const std::shared_ptr<StoreDb>& names() const { return names_; }
    std::string DisplayName() const;
    // The CRC-32 of the file's password, 0 when it has none.
    std::uint32_t PasswordChecksum() const { return passwordChecksum_; }
    std::uint32_t RootFolder() const { return rootFolder_; }
    std::uint32_t IpmSubtree() const { return ipmSubtree_; }
    const Record& StoreRecord() const { return storeRecord_; }
    // The blocks and pages whose trailers do not match, one line each.
    const std::vector<std::string>& DamagedBlocks() const { return damagedBlocks_; }

    // An item by node identifier; a missing one throws MAPI_E_NOT_FOUND, a
    // damaged one MAPI_E_CORRUPT_DATA.
    ItemPtr Item(std::uint32_t id) const;
    ItemPtr Adopt(libpff_item_t* item) const { return OwnItem(file_, item); }
    // Record set `index` of an item.
    Record ReadRecord(const ItemPtr& item, int index) const;

    // Entry ids in the file's own form (flags, the store's uid, the node
    // identifier), so the entry ids that values of the file hold (the
    // inbox's special folders, distribution list members) open too.
    std::string EntryId(std::uint32_t node) const;
    // False when the bytes are not an entry id of this file.
    bool ParseEntryId(const BYTE* bytes, ULONG cb, std::uint32_t* node) const;

    // Named ids: file id to the store map's id and back (0 when unknown).
    ULONG StoreId(ULONG fileId) const;
    ULONG FileId(ULONG storeId) const;

private:
    PstFile() = default;
    void LoadNameMap();

    FilePtr file_;
    std::string path_;
    std::string uid_;
    std::shared_ptr<StoreDb> names_;
    std::map<ULONG, ULONG> toStore_, toFile_;
    ItemPtr store_;
    Record storeRecord_;
    std::uint32_t passwordChecksum_ = 0;
    std::uint32_t rootFolder_ = 0;
    std::uint32_t ipmSubtree_ = 0;
    std::vector<std::string> damagedBlocks_;
};

// "!BDN": the first bytes of every personal folders file.
bool IsPstFile(const std::string& path);

}  // namespace mapi::pst
