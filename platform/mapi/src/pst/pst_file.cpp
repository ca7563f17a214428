/*
 * Opens a personal folders file through libpff and keeps what later reads need: the file handle,
 * the message store's record, a 16-byte uid for entry ids, the password checksum, the root and IPM
 * subtree node ids, and the blocks that fail their check. Record lists a record set's entries by
 * file id and type, and fetches bytes only when asked. The file's name map is copied into an
 * in-memory StoreDb, and toStore_ and toFile_ translate named ids between the file and that map.
 * Open must succeed before any other member is used, since each of them reads what it fills in.
 */
#include "pst_file.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "../services.h"
#include "../le_bytes.h"
#include "pst_block_check.h"
#include "mapi/mapi_text.h"
#include "pst_values.h"

namespace mapi::pst {
namespace {

constexpr std::uint32_t kNameMapNode = 0x61;
constexpr ULONG kNameGuids = 0x0002;
constexpr ULONG kNameEntries = 0x0003;
constexpr ULONG kNameStrings = 0x0004;
constexpr ULONG kRecordKey = 0x0FF9;
constexpr ULONG kPstPassword = 0x67FF;
constexpr ULONG kIpmSubtree = 0x35E0;
constexpr size_t kEntryIdNodeOffset = 20;  // flags (4) and provider uid (16) come first

// Guid indexes 1 and 2 of the name map stand for these two sets; higher indexes point into the
// stored GUID stream.
constexpr GUID kPsMapi = {0x00020328, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kPsPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The caller must check that 16 bytes exist at `at`; nothing is checked here.
GUID GuidAt(const std::string& b, size_t at) {
    GUID g{};
    std::memcpy(&g, b.data() + at, sizeof g);
    return g;
}

}  // namespace

// A linear scan: if a record set holds an id twice, the first entry wins, and an absent id gives
// nullptr.
const Record::Entry* Record::Find(ULONG fileId) const {
    for (const Entry& e : entries_)
        if (e.fileId == fileId) return &e;
    return nullptr;
}

EntryPtr Record::Open(const Entry& e) const {
    libpff_error_t* error = nullptr;
    libpff_record_entry_t* entry = nullptr;
    if (libpff_record_set_get_entry_by_index(set_.get(), e.index, &entry, &error) != 1) ThrowCorrupt(error);
    return OwnEntry(set_, entry);
}

// A zero-size entry returns an empty string without calling get_data; any libpff failure throws
// through ThrowCorrupt.
std::string Record::Bytes(const Entry& e) const {
    EntryPtr entry = Open(e);
    libpff_error_t* error = nullptr;
    size_t size = 0;
    if (libpff_record_entry_get_data_size(entry.get(), &size, &error) != 1) ThrowCorrupt(error);
    std::string bytes(size, '\0');
    if (size && libpff_record_entry_get_data(entry.get(), reinterpret_cast<uint8_t*>(bytes.data()), size, &error) != 1)
        ThrowCorrupt(error);
    return bytes;
}

// A missing file, or one shorter than four bytes, is not taken as a personal folders file.
bool IsPstFile(const std::string& path) {
    char head[4] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    bool pst = f && std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "!BDN", 4) == 0;
    if (f) std::fclose(f);
    return pst;
}

HRESULT PstFile::Open(const std::string& path, std::shared_ptr<PstFile>* out, std::string* errorText) {
    std::shared_ptr<PstFile> pst(new PstFile());
    pst->path_ = path;
    libpff_error_t* error = nullptr;
    libpff_file_t* raw = nullptr;
    // Builds errorText from the reason, adding libpff's own text when there is any, and returns
    // MAPI_E_EXTENDED_ERROR so the caller can show that text.
    auto refuse = [&](const std::string& why) {
        std::string reason = TakeErrorText(error);
        *errorText = "The personal folders file " + Printable(path) + " cannot be read: " + why +
                     (reason.empty() ? "" : " (" + Printable(reason) + ")") + ".";
        return MAPI_E_EXTENDED_ERROR;
    };
    if (libpff_file_initialize(&raw, &error) != 1) return refuse("libpff could not start");
    if (libpff_file_open(raw, path.c_str(), LIBPFF_OPEN_READ, &error) != 1) {
        libpff_file_free(&raw, nullptr);  // an unopened file must not be closed
        return refuse("its header is damaged or it is not a personal folders file");
    }
    // Adopt passes file_ to every item it wraps, so file_ must own the handle before the store and
    // root items are adopted.
    pst->file_ = FilePtr(raw, [](libpff_file_t* f) {
        libpff_file_close(f, nullptr);
        libpff_file_free(&f, nullptr);
    });
    libpff_item_t* item = nullptr;
    if (libpff_file_get_message_store(raw, &item, &error) != 1 || !item) return refuse("it has no message store");
    pst->store_ = pst->Adopt(item);
    item = nullptr;
    if (libpff_file_get_root_folder(raw, &item, &error) != 1 || !item) return refuse("it has no root folder");
    ItemPtr root = pst->Adopt(item);
    HRESULT hr = Guarded([&] {
        std::uint32_t id = 0;
        if (libpff_item_get_identifier(root.get(), &id, &error) != 1) ThrowCorrupt(error);
        pst->rootFolder_ = id;
        // Record set 0 of the store item holds the store's own values; DisplayName and the store
        // object read them later.
        pst->storeRecord_ = pst->ReadRecord(pst->store_, 0);
        const Record& rec = pst->storeRecord_;
        if (const Record::Entry* e = rec.Find(kRecordKey); e && e->type == PT_BINARY) pst->uid_ = rec.Bytes(*e);
        // A key of any length other than 16 counts as absent, because EntryId and ParseEntryId
        // assume a 16-byte uid.
        if (pst->uid_.size() != 16) {
            // No usable record key: a uid from the path keeps ids stable still.
            std::size_t h = std::hash<std::string>{}(path);
            pst->uid_.assign("pst:", 4);
            // "pst:" plus 12 hash bytes makes 16. Because of k%8 the bytes repeat: k=8 to 11 give
            // bytes 0 to 3 of a 64-bit hash again.
            for (int k = 0; k < 12; ++k) pst->uid_ += static_cast<char>((h >> (8 * (k % 8))) & 0xFF);
        }
        if (const Record::Entry* e = rec.Find(kPstPassword); e && e->type == PT_LONG) {
            Value v = DecodeValue(PT_LONG, rec.Bytes(*e));
            if (v.present()) pst->passwordChecksum_ = static_cast<std::uint32_t>(v.i);
        }
        if (const Record::Entry* e = rec.Find(kIpmSubtree); e && e->type == PT_BINARY) {
            std::string eid = rec.Bytes(*e);
            // The node id follows the entry id's 4-byte flags and 16-byte provider uid. A shorter
            // value leaves ipmSubtree_ at 0, which the next line rejects.
            if (eid.size() >= kEntryIdNodeOffset + 4) pst->ipmSubtree_ = Le32(eid, kEntryIdNodeOffset);
        }
        if (!pst->ipmSubtree_) throw DbError{MAPI_E_CORRUPT_DATA};
        // The in-memory map must exist before LoadNameMap, which creates a name there for each
        // entry it keeps.
        HRESULT made = StoreDb::OpenInMemory(&pst->names_);
        if (Failed(made)) return made;
        pst->LoadNameMap();
        return S_OK;
    });
    // MAPI_E_CORRUPT_DATA from the block gets the readable refusal text; any other failure is
    // returned as it is, with errorText left unset.
    if (hr == MAPI_E_CORRUPT_DATA) return refuse("its message store is damaged");
    if (Failed(hr)) return hr;
    // The block check reads the file again by path; what it finds is recorded and never stops the
    // open.
    pst->damagedBlocks_ = CheckBlocks(path);
    *out = std::move(pst);
    return S_OK;
}

std::string PstFile::DisplayName() const {
    const Record::Entry* e = storeRecord_.Find(PROP_ID(PR_DISPLAY_NAME_W));
    if (!e) return {};
    // Any stored string type comes back as Unicode text; a value that cannot be coerced gives an
    // empty name.
    Value v = Coerce(DecodeValue(e->type, storeRecord_.Bytes(*e)), PT_UNICODE);
    return v.present() ? v.s : std::string();
}

ItemPtr PstFile::Item(std::uint32_t id) const {
    libpff_error_t* error = nullptr;
    libpff_item_t* item = nullptr;
    // libpff returns -1 on error and 0 when no node has the id. The two become different DbErrors,
    // so callers can tell damage from absence.
    int found = libpff_file_get_item_by_identifier(file_.get(), id, &item, &error);
    if (found == -1) ThrowCorrupt(error);
    if (found == 0 || !item) throw DbError{MAPI_E_NOT_FOUND};
    return Adopt(item);
}

Record PstFile::ReadRecord(const ItemPtr& item, int index) const {
    libpff_error_t* error = nullptr;
    libpff_record_set_t* raw = nullptr;
    if (libpff_item_get_record_set_by_index(item.get(), index, &raw, &error) != 1) ThrowCorrupt(error);
    RecordSetPtr set = OwnRecordSet(item, raw);
    int count = 0;
    if (libpff_record_set_get_number_of_entries(set.get(), &count, &error) != 1) ThrowCorrupt(error);
    std::vector<Record::Entry> entries;
    // Only each entry's entry type and value type are read here. Bytes wait for Bytes or Open, so
    // listing a large item stays cheap.
    for (int k = 0; k < count; ++k) {
        libpff_record_entry_t* entry = nullptr;
        if (libpff_record_set_get_entry_by_index(set.get(), k, &entry, &error) != 1) ThrowCorrupt(error);
        EntryPtr owned = OwnEntry(set, entry);
        std::uint32_t entryType = 0, valueType = 0;
        if (libpff_record_entry_get_entry_type(owned.get(), &entryType, &error) != 1 ||
            libpff_record_entry_get_value_type(owned.get(), &valueType, &error) != 1)
            ThrowCorrupt(error);
        // Index k is kept so that Open can fetch the same entry again from set_.
        entries.push_back({entryType, valueType, k});
    }
    return Record(std::move(set), std::move(entries));
}

// The map's entries are 8 bytes each: the number (or the name's offset in
// the string stream), the GUID index with the kind in its low bit, and the
// property index from 0x8000.
void PstFile::LoadNameMap() {
    ItemPtr map;
    try {
        // A map node that is missing or unreadable here means the file has no named properties;
        // ReadRecord failures after this point still throw.
        map = Item(kNameMapNode);
    } catch (const DbError&) {
        return;  // a file without named properties
    }
    Record rec = ReadRecord(map, 0);
    auto bytes = [&](ULONG id) {
        const Record::Entry* e = rec.Find(id);
        return e ? rec.Bytes(*e) : std::string();
    };
    std::string guids = bytes(kNameGuids), entries = bytes(kNameEntries), strings = bytes(kNameStrings);
    // Example: second = 0x00250007 gives isString 1, guidIndex 3 (the first stored GUID, bytes 0
    // to 15) and fileId 0x8025. Trailing bytes short of a full 8 are ignored.
    for (size_t at = 0; at + 8 <= entries.size(); at += 8) {
        std::uint32_t number = Le32(entries, at);
        std::uint32_t second = Le32(entries, at + 4);
        bool isString = second & 1;
        std::uint32_t guidIndex = (second & 0xFFFF) >> 1;
        ULONG fileId = 0x8000 + (second >> 16);
        PropName name;
        if (guidIndex == 1) name.guid = kPsMapi;
        else if (guidIndex == 2) name.guid = kPsPublicStrings;
        else if (guidIndex >= 3 && (guidIndex - 3) * 16ULL + 16 <= guids.size()) name.guid = GuidAt(guids, (guidIndex - 3) * 16);
        else continue;  // damaged: the name stays unknown
        if (isString) {
            // For a string name, number is an offset into the string stream, where a 4-byte length
            // is followed by that many UTF-16 bytes. An odd length, or one running past the
            // stream, skips the entry.
            if (number + 4ULL > strings.size()) continue;
            std::uint32_t size = Le32(strings, number);
            if (size % 2 || number + 4ULL + size > strings.size()) continue;
            Value text = DecodeValue(PT_UNICODE, strings.substr(number + 4, size));
            if (!text.present()) continue;
            name.kind = MNID_STRING;
            name.name = text.s;
        } else {
            name.kind = MNID_ID;
            name.id = static_cast<LONG>(number);
        }
        // Entries skipped above get no store id, so StoreId gives 0 for their file ids and Tags
        // leaves them out.
        ULONG storeId = names_->CreateName(name);
        // A later entry with the same file id or the same store id overwrites the earlier mapping.
        toStore_[fileId] = storeId;
        toFile_[storeId] = fileId;
    }
}

std::string PstFile::EntryId(std::uint32_t node) const {
    // Four zero flag bytes, the 16-byte uid, then the node id little-endian: 24 bytes in all, the
    // length ParseEntryId requires.
    std::string id(4, '\0');
    id += uid_;
    for (int k = 0; k < 4; ++k) id += static_cast<char>((node >> (8 * k)) & 0xFF);
    return id;
}

bool PstFile::ParseEntryId(const BYTE* bytes, ULONG cb, std::uint32_t* node) const {
    // Only a 24-byte id carrying this file's uid is accepted, and node 0 is rejected as well, so
    // an id from another store fails instead of opening the wrong node.
    if (!bytes || cb != kEntryIdNodeOffset + 4 || std::memcmp(bytes + 4, uid_.data(), uid_.size()) != 0) return false;
    *node = Le32(std::string(reinterpret_cast<const char*>(bytes), cb), kEntryIdNodeOffset);
    return *node != 0;
}

ULONG PstFile::StoreId(ULONG fileId) const {
    // Ids below the named range are the same in the file and in the map. A named id with no
    // mapping gives 0, which callers treat as absent.
    if (fileId < FIRST_NAMED_PROP_ID) return fileId;
    auto it = toStore_.find(fileId);
    return it == toStore_.end() ? 0 : it->second;
}

ULONG PstFile::FileId(ULONG storeId) const {
    if (storeId < FIRST_NAMED_PROP_ID) return storeId;
    auto it = toFile_.find(storeId);
    return it == toFile_.end() ? 0 : it->second;
}

}  // namespace mapi::pst
