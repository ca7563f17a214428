// Searches, design lookups, collections and folders.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "com/fault_knobs.h"
#include "notes/notes_item_values.h"
#include "notes/notes_lmbcs.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "objects.h"
#include "view_rule.h"
#include "views.h"

namespace notes {
namespace {

// The number of entries returned per read when no fault knob sets a page size.
constexpr DWORD kDefaultPageSize = 1000;
// A bit of FolderCreate's flags that asks for a folder private to the current user.
constexpr DWORD kFolderPrivate = 1;
constexpr DWORD kDesignPrivate = 1;  // the folder type of a private folder

// Returns the first text entry of an item value, or an empty string when the value is not text or
// has no entries.
std::string ItemText(const std::pair<WORD, std::string>& item) {
    std::vector<std::string> entries;
    return TextEntries(item.first, item.second, &entries) && !entries.empty() ? entries[0] : std::string();
}

// A design title "Name|Alias|..." matches any of its names.
bool TitleMatches(const std::string& title, const std::string& name) {
    // Each '|' piece is compared without its outer spaces and without regard to case, so "Memo |
    // By Author" matches "by author".
    size_t at = 0;
    for (;;) {
        size_t end = title.find('|', at);
        // Blanks around the bar belong to neither name.
        std::string part = title.substr(at, end - at);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (strcasecmp(part.c_str(), name.c_str()) == 0) return true;
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

// A note is a folder when its first $Flags text holds 'F', as FolderCreate writes it.
bool IsFolder(NsfStore& store, NOTEID id) {
    auto flags = store.FirstItems("$Flags");
    auto it = flags.find(id);
    return it != flags.end() && ItemText(it->second).find('F') != std::string::npos;
}

std::vector<std::pair<NOTEID, UNID>> SelectEntries(NsfStore& store, const ViewRule& rule) {
    // Each item map is read only when the rule uses it, once for the whole pass rather than once
    // per note.
    std::map<NOTEID, std::pair<WORD, std::string>> forms, has, lacks, exclusions, categories;
    if (!rule.forms.empty()) forms = store.FirstItems("Form");
    if (!rule.has.empty()) has = store.FirstItems(rule.has);
    if (!rule.lacks.empty()) lacks = store.FirstItems(rule.lacks);
    if (!rule.excluded.empty()) exclusions = store.FirstItems("ExcludeFromView");
    if (!rule.category.empty()) categories = store.FirstItems(rule.category);
    std::vector<std::pair<NOTEID, UNID>> docs;
    std::map<std::string, std::vector<std::pair<NOTEID, UNID>>> byCategory;
    store.EachNote(NOTE_CLASS_DOCUMENT, rule.deleted, [&](const NoteRow& row) {
        if (row.deleted != rule.deleted) return;
        if (!rule.forms.empty()) {
            auto f = forms.find(row.id);
            // Form names are compared without regard to case.
            std::string form = f == forms.end() ? "" : ItemText(f->second);
            if (std::none_of(rule.forms.begin(), rule.forms.end(),
                             [&](const std::string& w) { return strcasecmp(w.c_str(), form.c_str()) == 0; }))
                return;
        }
        if (!rule.has.empty() && !has.count(row.id)) return;
        if (!rule.lacks.empty() && lacks.count(row.id)) return;
        if (!rule.excluded.empty()) {
            auto e = exclusions.find(row.id);
            // The excluded label is a case-sensitive substring test on the first ExcludeFromView
            // entry.
            if (e != exclusions.end() && ItemText(e->second).find(rule.excluded) != std::string::npos) return;
        }
        std::pair<NOTEID, UNID> entry{row.id, UNID{row.oid.File, row.oid.Note}};
        if (rule.category.empty()) {
            docs.push_back(entry);
            return;
        }
        std::vector<std::string> texts;
        auto c = categories.find(row.id);
        // A document without category texts is filed under the empty category; a document with
        // several texts appears under each of them.
        if (c == categories.end() || !TextEntries(c->second.first, c->second.second, &texts) || texts.empty())
            texts.assign(1, "");
        for (const std::string& t : texts) byCategory[t].push_back(entry);
    });
    // std::map sorts the category names, so each category, in sorted order, is preceded by a row
    // NOTEID_CATEGORY|n with n counting from 1 and an empty UNID.
    NOTEID category = 0;
    for (auto& [name, entries] : byCategory) {
        docs.push_back({NOTEID_CATEGORY | ++category, UNID{}});
        docs.insert(docs.end(), entries.begin(), entries.end());
    }
    return docs;
}

}  // namespace

// Scans the live notes of the class and keeps the first one whose owner equals owner exactly and
// whose title matches; later matches are ignored.
STATUS FindDesign(DBHANDLE db, const char* name, WORD noteClass, const std::string& owner, NOTEID* id) {
    if (!db || !name || !id) return ERR_INVALID;
    auto titles = db->store->FirstItems("$TITLE");
    NOTEID found = 0;
    db->store->EachNote(noteClass, false, [&](const NoteRow& row) {
        if (found || row.owner != owner) return;
        auto it = titles.find(row.id);
        if (it != titles.end() && TitleMatches(ItemText(it->second), name)) found = row.id;
    });
    if (!found) return ERR_NOT_FOUND;
    *id = found;
    return NOERROR;
}

// A folder lists the members stored for it in dataDb; a view applies the $SelectRule of its view
// note, and a view without one parses an empty rule that selects every live document.
std::vector<std::pair<NOTEID, UNID>> ViewEntries(NotesDatabase& viewDb, NotesDatabase& dataDb, NOTEID view) {
    if (IsFolder(*viewDb.store, view)) {
        std::vector<std::pair<NOTEID, UNID>> entries;
        for (const NoteRow& doc : dataDb.store->FolderDocs(view)) entries.push_back({doc.id, UNID{doc.oid.File, doc.oid.Note}});
        return entries;
    }
    auto rules = viewDb.store->FirstItems("$SelectRule");
    auto it = rules.find(view);
    return SelectEntries(*dataDb.store, ParseViewRule(it == rules.end() ? "" : ItemText(it->second)));
}

// Finds shared designs only, since the owner is empty.
STATUS NIFFindDesignNote(DBHANDLE db, const char* name, WORD noteClass, NOTEID* id) {
    return Guarded([&]() -> STATUS { return FindDesign(db, name, noteClass, "", id); });
}

// Finds private designs of the current user; with no current user, nothing is found.
STATUS PrivateDesignNoteFind(DBHANDLE db, const char* name, WORD noteClass, NOTEID* id) {
    return Guarded([&]() -> STATUS {
        std::string user = CurrentUser();
        if (user.empty()) return ERR_NOT_FOUND;
        return FindDesign(db, name, noteClass, user, id);
    });
}

// The view must be a live view note of viewDb, and its entries come from dataDb, or from viewDb
// when dataDb is null.
STATUS NIFOpenCollection(DBHANDLE viewDb, DBHANDLE dataDb, NOTEID view, WORD, void*, HCOLLECTION* collection) {
    return Guarded([&]() -> STATUS {
        if (!viewDb || !collection) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        DBHANDLE data = dataDb ? dataDb : viewDb;
        NoteRow row;
        if (!viewDb->store->LoadNote(view, &row) || row.noteClass != NOTE_CLASS_VIEW || row.deleted)
            return ERR_NOT_FOUND;
        auto c = std::make_unique<NotesCollection>();
        c->db = data;
        // The entry list is computed once here, so later changes to the documents do not show in
        // this collection.
        c->entries = ViewEntries(*viewDb, *data, view);
        *collection = c.release();
        return NOERROR;
    });
}

STATUS NIFReadEntries(HCOLLECTION collection, COLLECTIONPOSITION* position, WORD, DWORD skipCount, WORD,
                      DWORD returnCount, DWORD returnMask, MEMHANDLE* buffer, WORD* bufferLength, DWORD* skipped,
                      DWORD* returned, WORD* signal) {
    return Guarded([&]() -> STATUS {
        if (!collection || !position) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().busyOnRead)) return ERR_BUSY;
        // The position is the entry last read (1 the first, 0 before it);
        // skipping n steps lands on the entry n further, where reading starts.
        size_t total = collection->entries.size();
        size_t current = std::min<size_t>(total, position->Index);
        // A skip is clipped at the end of the list, so skipped may report less than skipCount.
        size_t skip = std::min<size_t>(total - current, skipCount);
        // From position 0 with skip 1, at is 0 and reading starts at the first entry; from
        // position 3 with skip 1, at is 3, the fourth entry.
        size_t at = current + skip == 0 ? 0 : current + skip - 1;
        DWORD page = Faults().pageSize > 0 ? static_cast<DWORD>(Faults().pageSize) : kDefaultPageSize;
        size_t entrySize = (returnMask & READ_MASK_NOTEUNID) ? sizeof(UNID) : sizeof(NOTEID);
        // The cap on count keeps count times entrySize within the WORD bufferLength.
        size_t count = at < total ? std::min<size_t>({total - at, returnCount, page, 0xFFFF / entrySize}) : 0;
        auto memory = std::make_unique<NotesMemory>();
        memory->bytes.resize(count * entrySize);
        for (size_t i = 0; i < count; ++i) {
            const auto& [id, unid] = collection->entries[at + i];
            if (entrySize == sizeof(UNID)) std::memcpy(memory->bytes.data() + i * entrySize, &unid, sizeof unid);
            else std::memcpy(memory->bytes.data() + i * entrySize, &id, sizeof id);
        }
        // Only a read that returned entries moves the position, which is set to the last entry
        // read.
        if (count) position->Index = static_cast<DWORD>(at + count);
        if (skipped) *skipped = static_cast<DWORD>(skip);
        if (returned) *returned = static_cast<DWORD>(count);
        // SIGNAL_MORE_TO_DO is set while entries remain past this page.
        if (signal) *signal = at + count < total ? SIGNAL_MORE_TO_DO : 0;
        if (bufferLength) *bufferLength = static_cast<WORD>(memory->bytes.size());
        // An empty read hands back no buffer; otherwise the caller owns the buffer.
        if (buffer) *buffer = count ? memory.release() : nullptr;
        return NOERROR;
    });
}

// Deleting a null pointer does nothing, so closing a null handle also returns NOERROR.
STATUS CollectionClose(HCOLLECTION collection) {
    delete collection;
    return NOERROR;
}

// Creates a folder note titled name in viewDb, private to the current user when asked; a title
// that a view note of the same owner already uses gives ERR_FOLDER_EXISTS.
STATUS FolderCreate(DBHANDLE viewDb, DBHANDLE dataDb, NOTEID, DBHANDLE, const char* name, WORD nameLength,
                    DWORD folderType, DWORD flags, NOTEID* folder) {
    (void)dataDb;
    return Guarded([&]() -> STATUS {
        if (!viewDb || !name) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().failFolderCreate)) return ERR_CANT_CREATE;
        // A nonzero nameLength limits the name, and a NUL inside it ends the name sooner; zero
        // means the name ends at its NUL.
        std::string title = nameLength ? std::string(name, strnlen(name, nameLength)) : std::string(name);
        if (title.empty()) return ERR_INVALID;
        std::string owner =
            (folderType == kDesignPrivate || (flags & kFolderPrivate)) ? CurrentUser() : std::string();
        NOTEID existing = 0;
        if (FindDesign(viewDb, title.c_str(), NOTE_CLASS_VIEW, owner, &existing) == NOERROR) return ERR_FOLDER_EXISTS;
        NsfStore& store = *viewDb->store;
        NoteRow row;
        row.noteClass = NOTE_CLASS_VIEW;
        row.oid = store.NewOid();
        row.modified = Now();
        row.owner = owner;
        NsfStore::Transaction tx(store);
        store.SaveNote(row, {{"$TITLE", TYPE_TEXT, ITEM_SUMMARY, title}, {"$Flags", TYPE_TEXT, ITEM_SUMMARY, "F"}});
        tx.Commit();
        if (folder) *folder = row.id;
        return NOERROR;
    });
}

STATUS FolderDocAdd(DBHANDLE viewDb, DBHANDLE dataDb, NOTEID folder, DHANDLE table, DWORD) {
    return Guarded([&]() -> STATUS {
        if (!viewDb || !table) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().failFolderAdd)) return ERR_DATABASE;
        DBHANDLE data = dataDb ? dataDb : viewDb;
        // A separate data handle must refer to the same file as viewDb.
        if (data != viewDb && data->store->path() != viewDb->store->path()) return ERR_INVALID;
        if (!IsFolder(*viewDb->store, folder)) return ERR_NOT_FOUND;
        NsfStore::Transaction tx(*viewDb->store);
        // Each id must be a live note of viewDb; the first id that is not returns ERR_NOT_FOUND
        // before Commit is reached.
        for (NOTEID id : table->ids) {
            NoteRow row;
            if (!viewDb->store->LoadNote(id, &row) || row.deleted) return ERR_NOT_FOUND;
            viewDb->store->AddToFolder(folder, id);
        }
        tx.Commit();
        return NOERROR;
    });
}

}  // namespace notes
