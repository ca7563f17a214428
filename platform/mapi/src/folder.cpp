/*
 * Implements a folder object over StoreDb, where folders and messages are rows with a parent id.
 * FolderValue serves property reads: it computes entry id, type and counts and loads everything
 * else from the database. Writes go to the same rows inside transactions. Contents and hierarchy
 * tables are ObjectRows over the child ids taken when the table is made, reading each cell lazily
 * through a RowValue function. Most methods run their database work inside Guarded, and several
 * first check that the folder row still exists.
 */
#include "folder.h"

#include <functional>

#include "entry_id.h"
#include "faults.h"
#include "message.h"
#include "prop_object.h"
#include "table.h"
#include "mapi/mapi_text.h"

namespace mapi {
namespace {

using RowValue = Value (*)(StoreDb&, std::int64_t, ULONG);

// Rows of stored objects; values are read only for the columns asked for.
class ObjectRows : public RowSource {
public:
    // The id list is fixed at construction, so objects added later do not appear in an existing
    // table.
    ObjectRows(std::shared_ptr<StoreDb> db, std::vector<std::int64_t> ids, RowValue value)
        : db_(std::move(db)), ids_(std::move(ids)), value_(value) {}
    size_t RowCount() override { return ids_.size(); }
    // ids_.at throws for a row past the end rather than reading out of range.
    Value Get(size_t row, ULONG propId) override { return value_(*db_, ids_.at(row), propId); }

private:
    std::shared_ptr<StoreDb> db_;
    std::vector<std::int64_t> ids_;
    RowValue value_;
};

class Folder final : public PropObject<IMAPIFolder> {
public:
    Folder(std::shared_ptr<StoreDb> db, std::int64_t id) : PropObject(std::move(db)), id_(id) {}

    // Every change is committed when it is made, so there is nothing left to save.
    HRESULT SaveChanges(ULONG) override { return S_OK; }

    HRESULT GetContentsTable(ULONG, IMAPITable** table) override {
        return MakeTable(kMessageObject, MessageRowValue,
                         {PR_ENTRYID, PR_SUBJECT_W, PR_MESSAGE_CLASS_W, PR_MESSAGE_DELIVERY_TIME}, table);
    }

    HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override {
        return MakeTable(kFolderObject, FolderValue,
                         {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_FOLDER_TYPE, PR_CONTAINER_CLASS_A}, table);
    }

    HRESULT CreateMessage(const IID*, ULONG, IMessage** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        // The fault is taken before out is written, so a failed call hands back no message.
        if (TakeFault(Faults().failCreateMessage)) return MAPI_E_CALL_FAILED;
        *out = Message::New(sharedDb(), id_);
        return S_OK;
    }

    HRESULT DeleteMessages(const ENTRYLIST* list, ULONG, void*, ULONG) override {
        // A nonzero count with a null array is rejected. An empty list just commits an empty
        // transaction.
        if (!list || (list->cValues && !list->lpbin)) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            bool missed = false;
            StoreDb::Transaction tx(db());
            for (ULONG k = 0; k < list->cValues; ++k) {
                std::int64_t id = 0, parent = 0;
                ObjectKind kind;
                // Only ids of this store naming a message directly in this folder are deleted.
                // Anything else, including a folder's id, counts as a miss.
                if (ParseObjectEntryId(list->lpbin[k].lpb, list->lpbin[k].cb, db().uid(), &id) &&
                    db().ObjectInfo(id, &kind, &parent) && kind == kMessageObject && parent == id_) {
                    db().DeleteTree(id);
                } else {
                    missed = true;
                }
            }
            HRESULT hr = tx.Commit();
            // A failed commit takes precedence over the warning. Misses alone give
            // MAPI_W_PARTIAL_COMPLETION, with the matching ids still deleted.
            return Failed(hr) ? hr : (missed ? MAPI_W_PARTIAL_COMPLETION : S_OK);
        });
    }

    HRESULT CreateFolder(ULONG, const char* name, const char* comment, const IID*, ULONG flags,
                         IMAPIFolder** out) override {
        if (!name) return MAPI_E_INVALID_PARAMETER;
        Value n, c;
        // The 8-bit name and comment are kept as PT_STRING8 values as given; the wide overload
        // converts them to UTF-8 text instead.
        n.type = c.type = PT_STRING8;
        n.s = name;
        if (comment) c.s = comment;
        return MakeFolder(std::move(n), comment ? std::move(c) : Value(), flags, out);
    }

    HRESULT CreateFolder(ULONG, const char16_t* name, const char16_t* comment, const IID*, ULONG flags,
                         IMAPIFolder** out) override {
        if (!name) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            // Only the wide overload refuses ANSI-only stores; the 8-bit one above has no such
            // check.
            if (db().AnsiOnly() || Faults().ansiOnlyStores) return MAPI_E_BAD_CHARWIDTH;
            return MakeFolder(Value::Text(Utf16ToUtf8(name)),
                              comment ? Value::Text(Utf16ToUtf8(comment)) : Value(), flags, out);
        });
    }

    HRESULT EmptyFolder(ULONG, void*, ULONG) override {
        return Guarded([&] {
            StoreDb::Transaction tx(db());
            // Messages are removed first, then subfolders, each with its whole subtree, all in one
            // transaction.
            for (ObjectKind kind : {kMessageObject, kFolderObject})
                for (std::int64_t child : db().Children(id_, kind)) db().DeleteTree(child);
            return tx.Commit();
        });
    }

private:
    Value GetValue(ULONG propId) override { return FolderValue(db(), id_, propId); }

    std::vector<ULONG> ListTags() override {
        std::vector<ULONG> tags = TagsOf(db().LoadProps(id_));
        // Computed tags are appended after the tags stored for the row.
        for (ULONG t : {PR_ENTRYID, PR_OBJECT_TYPE, PR_FOLDER_TYPE, PR_CONTENT_COUNT, PR_SUBFOLDERS})
            tags.push_back(t);
        return tags;
    }

    HRESULT PutValue(ULONG propId, Value v) override {
        // A deleted folder reports MAPI_E_OBJECT_DELETED instead of storing the value.
        if (!Exists()) return MAPI_E_OBJECT_DELETED;
        StoreDb::Transaction tx(db());
        db().StoreProp(id_, propId, v);
        return tx.Commit();
    }

    HRESULT RemoveValue(ULONG propId) override {
        // Unlike PutValue, this runs with no transaction or existence check and returns S_OK
        // whatever happens.
        db().DeleteProp(id_, propId);
        return S_OK;
    }

    HRESULT MakeTable(ObjectKind kind, RowValue value, std::vector<ULONG> columns, IMAPITable** table) {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            // The child ids are read now, so the table reflects the folder as of this call.
            auto rows = std::make_shared<ObjectRows>(sharedDb(), db().Children(id_, kind), value);
            *table = NewTable(std::move(rows), std::move(columns));
            return S_OK;
        });
    }

    HRESULT MakeFolder(Value name, Value comment, ULONG flags, IMAPIFolder** out) {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            if (!Exists()) return MAPI_E_OBJECT_DELETED;
            // Both sides are coerced to PT_UNICODE, so names given through either CreateFolder
            // overload are compared in one form.
            Value wanted = Coerce(name, PT_UNICODE);
            for (std::int64_t child : db().Children(id_, kFolderObject)) {
                Value existing = Coerce(db().LoadProp(child, PROP_ID(PR_DISPLAY_NAME_W)), PT_UNICODE);
                // Children without a display name never match.
                if (!existing.present() || CompareValues(existing, wanted) != 0) continue;
                // With OPEN_IF_EXISTS the existing folder is opened instead of a second folder of
                // the same name being made.
                if (!(flags & OPEN_IF_EXISTS)) return MAPI_E_COLLISION;
                *out = NewFolder(sharedDb(), child);
                return S_OK;
            }
            StoreDb::Transaction tx(db());
            // The new row, its name and its comment are committed together.
            std::int64_t created = db().NewObject(id_, kFolderObject, 0);
            db().StoreProp(created, PROP_ID(PR_DISPLAY_NAME_W), name);
            db().StoreProp(created, PROP_ID(PR_COMMENT_A), comment);
            HRESULT hr = tx.Commit();
            // out is set only after the commit succeeds.
            if (Succeeded(hr)) *out = NewFolder(sharedDb(), created);
            return hr;
        });
    }

    // Another object or process may have deleted this folder since it was opened.
    bool Exists() {
        ObjectKind kind;
        std::int64_t parent = 0;
        return db().ObjectInfo(id_, &kind, &parent);
    }

    // The folder's row id in db, which is also the payload of its object entry id.
    std::int64_t id_;
};

}  // namespace

IMAPIFolder* NewFolder(std::shared_ptr<StoreDb> db, std::int64_t id) { return new Folder(std::move(db), id); }

Value FolderValue(StoreDb& db, std::int64_t id, ULONG propId) {
    switch (propId) {
    case PROP_ID(PR_ENTRYID):
    // PR_RECORD_KEY carries the same bytes as the entry id.
    case PROP_ID(PR_RECORD_KEY): return Value::Binary(MakeObjectEntryId(db.uid(), id));
    case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_FOLDER);
    case PROP_ID(PR_FOLDER_TYPE): return Value::Long(FOLDER_GENERIC);
    case PROP_ID(PR_CONTENT_COUNT):
        // Counted by loading every message child id on each read.
        return Value::Long(static_cast<std::int64_t>(db.Children(id, kMessageObject).size()));
    // Tagged PT_BOOLEAN, so the value reads as true when any subfolder exists.
    case PROP_ID(PR_SUBFOLDERS): return Value::Long(!db.Children(id, kFolderObject).empty(), PT_BOOLEAN);
    default: return db.LoadProp(id, propId);
    }
}

Value MessageRowValue(StoreDb& db, std::int64_t id, ULONG propId) {
    switch (propId) {
    case PROP_ID(PR_ENTRYID):
    case PROP_ID(PR_RECORD_KEY): return Value::Binary(MakeObjectEntryId(db.uid(), id));
    case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_MESSAGE);
    default: return db.LoadProp(id, propId);
    }
}

}  // namespace mapi
