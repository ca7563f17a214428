/*
 * Presents a personal folders file as a read-only message store with its folders. OpenEntry parses
 * an entry id of this file into a node id and opens that node as a PstFolder or as a message,
 * depending on the item's type. Folder tables open their children row by row through ItemRows, and
 * keep rows for messages the folder counts but libpff cannot list. Most of the store's own values
 * come from PstFile, and its support mask always says read-only. PasswordMatches checks a password
 * against the file's stored checksum.
 */
#include "pst_store.h"

#include "../entry_id.h"
#include "../lzfu.h"
#include "../prop_object.h"
#include "../store.h"
#include "pst_message.h"
#include "pst_rows.h"

#include <sys/stat.h>

#include <algorithm>

namespace mapi::pst {
namespace {

constexpr ULONG kCalendarEntryId = 0x36D0;  // PR_IPM_APPOINTMENT_ENTRYID
// No message of a personal folders file takes fewer bytes than one block.
constexpr off_t kSmallestMessage = 512;
// The low bits of a node id say what the node is.
constexpr std::uint32_t kNodeTypeMask = 0x1F;
// Example: a node id of 0x8022 masked with kNodeTypeMask gives 0x02, so that node counts as a
// normal folder.
constexpr std::uint32_t kNormalFolderNode = 0x02;

// What a personal folders store answers when the file does not say, here
// read-only.
constexpr ULONG kPstSupportMask = STORE_ENTRYID_UNIQUE | STORE_READONLY | STORE_ATTACH_OK | STORE_RTF_OK | STORE_UNICODE_OK;

ItemPtr Child(const PstFile& file, const ItemPtr& parent, int k,
              int (*get)(libpff_item_t*, int, libpff_item_t**, libpff_error_t**)) {
    libpff_error_t* error = nullptr;
    libpff_item_t* raw = nullptr;
    // A null child is handled like a failed call, so callers never receive an empty ItemPtr.
    if (get(parent.get(), k, &raw, &error) != 1 || !raw) ThrowCorrupt(error);
    return file.Adopt(raw);
}

bool IsFolder(const ItemPtr& item) {
    libpff_error_t* error = nullptr;
    uint8_t type = 0;
    if (libpff_item_get_type(item.get(), &type, &error) != 1) ThrowCorrupt(error);
    return type == LIBPFF_ITEM_TYPE_FOLDER;
}

Value FolderRowValue(const PstFile& file, std::uint32_t id, const ItemValues& values, ULONG propId) {
    switch (propId) {
    case PROP_ID(PR_ENTRYID):
    // The record key is the entry id, so both stay the same for a node from run to run.
    case PROP_ID(PR_RECORD_KEY): return Value::Binary(file.EntryId(id));
    case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_FOLDER);
    case PROP_ID(PR_FOLDER_TYPE): return Value::Long(FOLDER_GENERIC);
    default: return values.Get(propId);
    }
}

class PstFolder final : public PropObject<IMAPIFolder> {
public:
    // A folder's values get no outer code page, so 8-bit texts that name no code page of their own
    // get 0.
    PstFolder(std::shared_ptr<PstFile> file, ItemPtr item, std::uint32_t id)
        : PropObject(file->names()), file_(file), item_(std::move(item)), id_(id),
          values_(file, file->ReadRecord(item_, 0)) {}

    HRESULT SaveChanges(ULONG) override { return MAPI_E_NO_ACCESS; }

    // A message that the folder's own count has and libpff cannot list (its
    // contents table or index is damaged) keeps a row, without an entry id:
    // the caller learns of each message lost instead of none.
    HRESULT GetContentsTable(ULONG, IMAPITable** table) override {
        // Messages pass the declared count so that a damaged listing still shows rows; subfolders
        // below pass 0 and get only what libpff lists.
        return MakeTable(libpff_folder_get_number_of_sub_messages, libpff_folder_get_sub_message, DeclaredMessages(),
                         [file = file_](size_t, std::uint32_t id, const ItemValues& v, ULONG propId) {
                             return MessageRowValue(*file, id, v, propId);
                         },
                         {PR_ENTRYID, PR_SUBJECT_W, PR_MESSAGE_CLASS_W, PR_MESSAGE_DELIVERY_TIME}, table);
    }

    HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override {
        return MakeTable(libpff_folder_get_number_of_sub_folders, libpff_folder_get_sub_folder, 0,
                         [file = file_](size_t, std::uint32_t id, const ItemValues& v, ULONG propId) {
                             return FolderRowValue(*file, id, v, propId);
                         },
                         {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_FOLDER_TYPE, PR_CONTAINER_CLASS_A}, table);
    }

    HRESULT CreateMessage(const IID*, ULONG, IMessage** out) override {
        if (out) *out = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    HRESULT DeleteMessages(const ENTRYLIST*, ULONG, void*, ULONG) override { return MAPI_E_NO_ACCESS; }
    HRESULT CreateFolder(ULONG, const char*, const char*, const IID*, ULONG, IMAPIFolder** out) override {
        if (out) *out = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    HRESULT CreateFolder(ULONG, const char16_t*, const char16_t*, const IID*, ULONG, IMAPIFolder** out) override {
        if (out) *out = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    HRESULT EmptyFolder(ULONG, void*, ULONG) override { return MAPI_E_NO_ACCESS; }

private:
    using Counter = int (*)(libpff_item_t*, int*, libpff_error_t**);
    using Getter = int (*)(libpff_item_t*, int, libpff_item_t**, libpff_error_t**);

    // The folder's own count of its messages, where the file could hold
    // that many (a damaged count is not believed). A search folder counts
    // the messages its search found, which are not its own.
    int DeclaredMessages() const {
        // Only normal folder nodes are believed; search folders and other node types declare 0.
        if ((id_ & kNodeTypeMask) != kNormalFolderNode) return 0;
        const Value v = values_.Get(PROP_ID(PR_CONTENT_COUNT));
        // A count that is missing, not a long, zero or negative means no declared rows.
        if (!v.present() || v.type != PT_LONG || v.i <= 0) return 0;
        struct stat st {};
        if (stat(file_->path().c_str(), &st) != 0) return 0;
        // Example: a 1,048,576-byte file holds at most 2048 messages of 512 bytes, so a count of
        // 2000 is kept and a count of 3000 gives 0. A failed stat also gives 0.
        return v.i <= st.st_size / kSmallestMessage ? static_cast<int>(v.i) : 0;
    }

    // Rows of the children libpff lists, and up to Declared rows in all;
    // where libpff cannot list them at all, the declared rows alone.
    HRESULT MakeTable(Counter count, Getter get, int declared, ItemRows::RowValue value,
                      std::vector<ULONG> columns, IMAPITable** table) {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            int listed = 0;
            try {
                listed = Count(item_, count);
            } catch (const DbError&) {
                // A listing failure is rethrown only when there are no declared rows to fall back
                // on; otherwise listed stays 0.
                if (declared == 0) throw;
            }
            auto rows = std::make_shared<ItemRows>(
                file_, std::max(listed, declared),
                [file = file_, item = item_, get, listed](int k) {
                    if (k >= listed) throw DbError{MAPI_E_CORRUPT_DATA};
                    return Child(*file, item, k, get);
                },
                std::move(value));
            *table = NewTable(std::move(rows), std::move(columns));
            return S_OK;
        });
    }

    Value GetValue(ULONG propId) override { return FolderRowValue(*file_, id_, values_, propId); }

    std::vector<ULONG> ListTags() override {
        std::vector<ULONG> tags = values_.Tags();
        for (ULONG t : {PR_ENTRYID, PR_OBJECT_TYPE, PR_FOLDER_TYPE}) tags.push_back(t);
        return tags;
    }

    std::shared_ptr<PstFile> file_;
    ItemPtr item_;
    std::uint32_t id_;
    ItemValues values_;
};

class PstStore final : public PropObject<IMsgStore> {
public:
    explicit PstStore(std::shared_ptr<PstFile> file)
        : PropObject(file->names()), file_(file), values_(file, file->StoreRecord()) {}

    HRESULT SaveChanges(ULONG) override { return MAPI_E_NO_ACCESS; }

    HRESULT OpenEntry(ULONG cb, const BYTE* eid, const IID*, ULONG flags, ULONG* type, IUnknown** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        // MAPI_MODIFY is refused, because nothing here can be written.
        if (flags & MAPI_MODIFY) return MAPI_E_NO_ACCESS;
        return Guarded([&] {
            std::uint32_t nid = file_->RootFolder();
            // An empty entry id opens the root folder; an id from another file gives
            // MAPI_E_INVALID_ENTRYID.
            if (cb && !file_->ParseEntryId(eid, cb, &nid)) return MAPI_E_INVALID_ENTRYID;
            ItemPtr item = file_->Item(nid);
            // Any item that is not a folder opens as a message, with its node id as the entry id.
            if (IsFolder(item)) {
                *out = new PstFolder(file_, std::move(item), nid);
                if (type) *type = MAPI_FOLDER;
            } else {
                *out = NewPstMessage(file_, std::move(item), nid);
                if (type) *type = MAPI_MESSAGE;
            }
            return S_OK;
        });
    }

    // The file keeps no receive folder where libpff shows it: the inbox is
    // the folder of the subtree that names the special folders (the
    // calendar's entry id among them).
    HRESULT GetReceiveFolder(const char*, ULONG, ULONG* cb, BYTE** eid, char** explicitClass) override {
        if (!cb || !eid) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            ItemPtr subtree = file_->Item(file_->IpmSubtree());
            // Only direct subfolders of the IPM subtree are scanned, in libpff's order. The first
            // one holding a calendar entry id is the inbox; if none does, the answer is
            // MAPI_E_NOT_FOUND.
            int count = Count(subtree, libpff_folder_get_number_of_sub_folders);
            for (int k = 0; k < count; ++k) {
                ItemPtr folder = Child(*file_, subtree, k, libpff_folder_get_sub_folder);
                if (!file_->ReadRecord(folder, 0).Find(kCalendarEntryId)) continue;
                libpff_error_t* error = nullptr;
                std::uint32_t id = 0;
                if (libpff_item_get_identifier(folder.get(), &id, &error) != 1) ThrowCorrupt(error);
                return AnswerReceiveFolder(file_->EntryId(id), cb, eid, explicitClass);
            }
            return MAPI_E_NOT_FOUND;
        });
    }

    HRESULT SetReceiveFolder(const char*, ULONG, ULONG, const BYTE*) override { return MAPI_E_NO_ACCESS; }

private:
    Value GetValue(ULONG propId) override {
        switch (propId) {
        // The store's entry id is built from the uid and the path.
        case PROP_ID(PR_ENTRYID): return Value::Binary(MakeStoreEntryId(file_->uid(), file_->path()));
        case PROP_ID(PR_RECORD_KEY): return Value::Binary(file_->uid());
        case PROP_ID(PR_DISPLAY_NAME_W): return Value::Text(file_->DisplayName());
        case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_STORE);
        case PROP_ID(PR_IPM_SUBTREE_ENTRYID):
            return Value::Binary(file_->EntryId(file_->IpmSubtree()));
        case PROP_ID(PR_STORE_SUPPORT_MASK): {
            Value v = values_.Get(propId);
            // A stored mask that is missing or not a long gives kPstSupportMask.
            if (!v.present() || v.type != PT_LONG) return Value::Long(kPstSupportMask);
            // A stored mask keeps its other bits, but always gains STORE_READONLY and loses
            // STORE_MODIFY_OK and STORE_CREATE_OK.
            v.i = (v.i | STORE_READONLY) & ~static_cast<std::int64_t>(STORE_MODIFY_OK | STORE_CREATE_OK);
            return v;
        }
        case PROP_ID(PR_PST_DAMAGED_BLOCKS_W): {
            std::string lines;
            // One line per damaged block, each ending in a newline. With no damaged blocks the
            // property is absent, and ListTags leaves it out too.
            for (const std::string& line : file_->DamagedBlocks()) lines += line + "\n";
            return lines.empty() ? Value::Missing(MAPI_E_NOT_FOUND) : Value::Text(lines);
        }
        default: return Value::Missing(MAPI_E_NOT_FOUND);
        }
    }

    std::vector<ULONG> ListTags() override {
        std::vector<ULONG> tags{PR_ENTRYID, PR_RECORD_KEY, PR_DISPLAY_NAME_W, PR_OBJECT_TYPE, PR_IPM_SUBTREE_ENTRYID,
                                PR_STORE_SUPPORT_MASK};
        if (!file_->DamagedBlocks().empty()) tags.push_back(PR_PST_DAMAGED_BLOCKS_W);
        return tags;
    }

    std::shared_ptr<PstFile> file_;
    ItemValues values_;
};

}  // namespace

IMsgStore* NewPstStore(std::shared_ptr<PstFile> file) { return new PstStore(std::move(file)); }

bool PasswordMatches(const PstFile& file, const std::string& password) {
    // A checksum of 0 means no password, so any password matches. Otherwise the CRC of the whole
    // password, seeded with 0, must equal the stored checksum.
    return file.PasswordChecksum() == 0 || LzfuCrc(password, 0, password.size()) == file.PasswordChecksum();
}

}  // namespace mapi::pst
