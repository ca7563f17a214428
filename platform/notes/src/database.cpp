// Databases: open, create from a template, information, ACL, originator
// ids and unread tables.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "com/fault_knobs.h"
#include "notes/notes_lmbcs.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "objects.h"
#include "text_buffer.h"

namespace notes {

STATUS StoreErrorStatus(int sqliteCode) {
    switch (sqliteCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERR_BUSY;
    case SQLITE_NOMEM: return ERR_NO_MEMORY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return ERR_NOT_A_DATABASE;
    case SQLITE_CONSTRAINT: return ERR_UNID_EXISTS;
    default: return ERR_DATABASE;
    }
}

bool Compacting() {
    FaultKnobs& k = Faults();
    if (k.compactingAfter <= 0) return false;
    return ++k.callsMade > k.compactingAfter;
}

namespace {

STATUS OpenStore(const std::string& path, std::unique_ptr<NsfStore>* store) {
    bool onServer = path.find("!!") != std::string::npos;
    if (onServer && com::TakeFault(Faults().unreachable)) return ERR_SERVER_UNREACHABLE;
    std::string file;
    if (STATUS s = ResolveDatabasePath(path, &file)) return s;
    return NsfStore::Open(file, store);
}

std::vector<std::string> SplitInfo(const char* info) {
    std::string text(info, strnlen(info, NSF_INFO_SIZE));
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t end = text.find('\n', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return fields;
}

}  // namespace

STATUS NSFDBOpenExtended(const char* path, WORD options, void*, void*, DBHANDLE* db) {
    (void)options;
    return Guarded([&]() -> STATUS {
        if (!path || !db) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().busyOnOpen)) return ERR_BUSY;
        if (STATUS s = UnlockIdFile()) return s;
        std::unique_ptr<NsfStore> store;
        if (STATUS s = OpenStore(path, &store)) return s;
        *db = new NotesDatabase{std::move(store)};
        return NOERROR;
    });
}

STATUS DatabaseClose(DBHANDLE db) {
    delete db;
    return ClientStarted() ? NOERROR : ERR_NOT_INITIALIZED;
}

STATUS DatabaseSync(DBHANDLE db) {
    return Guarded([&]() -> STATUS {
        if (!db) return ERR_INVALID;
        if (com::TakeFault(Faults().failSync)) {
            errno = EIO;
            return ERR_DATABASE;
        }
        db->store->Sync();
        // A crash once the notes are durable, before the caller reports
        // them, for the tests of re-runs.
        if (com::TakeCountdown(Faults().killAfterSync)) ::kill(::getpid(), SIGKILL);
        return NOERROR;
    });
}

STATUS NSFDbCreateAndCopy(const char* templatePath, const char* path, WORD noteClasses, DBHANDLE* db) {
    (void)noteClasses;
    return Guarded([&]() -> STATUS {
        if (!templatePath || !path || !db) return ERR_INVALID;
        if (com::TakeFault(Faults().failCreate)) return ERR_CANT_CREATE;
        if (STATUS s = UnlockIdFile()) return s;
        std::unique_ptr<NsfStore> from, to;
        if (STATUS s = OpenStore(templatePath, &from)) return s;
        std::string file;
        if (STATUS s = ResolveDatabasePath(path, &file)) return s;
        if (STATUS s = NsfStore::Create(file, &to)) return s;
        try {
            NsfStore::Transaction tx(*to);
            to->SetInfo("info", from->Info("info"));
            to->SetAcl(from->Acl());
            std::vector<NoteRow> design;
            from->EachNote(NOTE_CLASS_ALL & ~NOTE_CLASS_DOCUMENT, false,
                           [&](const NoteRow& row) { design.push_back(row); });
            for (NoteRow row : design) {
                std::vector<StoredItem> items = from->LoadItems(row.id);
                row.id = 0;
                row.oid = to->NewOid();
                to->SaveNote(row, items);
            }
            tx.Commit();
        } catch (...) {
            to.reset();
            ::unlink(file.c_str());
            throw;
        }
        *db = new NotesDatabase{std::move(to)};
        return NOERROR;
    });
}

STATUS DatabaseInfoGet(DBHANDLE db, char* info) {
    return Guarded([&]() -> STATUS {
        if (!db || !info) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        CopyText(db->store->Info("info"), info, NSF_INFO_SIZE);
        return NOERROR;
    });
}

void DatabaseInfoParse(const char* info, WORD field, char* out, WORD capacity) {
    if (!out || capacity == 0) return;
    std::vector<std::string> fields = info ? SplitInfo(info) : std::vector<std::string>{};
    CopyText(field < fields.size() ? fields[field] : std::string(), out, capacity);
}

void DatabaseInfoModify(char* info, WORD field, const char* value) {
    if (!info || !value || field > 3) return;
    std::vector<std::string> fields = SplitInfo(info);
    fields.resize(std::max<size_t>(fields.size(), field + 1u));
    fields[field] = value;
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "\n" : "") + fields[i];
    CopyText(text, info, NSF_INFO_SIZE);
}

STATUS DatabaseInfoSet(DBHANDLE db, const char* info) {
    return Guarded([&]() -> STATUS {
        if (!db || !info) return ERR_INVALID;
        db->store->SetInfo("info", std::string(info, strnlen(info, NSF_INFO_SIZE - 1)));
        return NOERROR;
    });
}

STATUS DbReplicaInfoGet(DBHANDLE db, DBREPLICAINFO* info) {
    return Guarded([&]() -> STATUS {
        if (!db || !info) return ERR_INVALID;
        *info = DBREPLICAINFO{};
        info->ID = db->store->ReplicaId();
        return NOERROR;
    });
}

STATUS NSFDbReadACL(DBHANDLE db, ACLHANDLE* acl) {
    return Guarded([&]() -> STATUS {
        if (!db || !acl) return ERR_INVALID;
        *acl = new NotesAcl{db->store->Acl()};
        return NOERROR;
    });
}

STATUS AclEntrySet(ACLHANDLE acl, const char* name, WORD level, const unsigned char* privileges, WORD flags) {
    return Guarded([&]() -> STATUS {
        if (!acl || !name || !*name) return ERR_INVALID;
        std::string privs = privileges ? std::string(reinterpret_cast<const char*>(privileges), 10) : std::string(10, '\0');
        for (auto& e : acl->entries)
            if (e.name == name) {
                e = {name, level, privs, flags};
                return NOERROR;
            }
        acl->entries.push_back({name, level, privs, flags});
        return NOERROR;
    });
}

STATUS AclStore(DBHANDLE db, ACLHANDLE acl) {
    return Guarded([&]() -> STATUS {
        if (!db || !acl) return ERR_INVALID;
        NsfStore::Transaction tx(*db->store);
        db->store->SetAcl(acl->entries);
        tx.Commit();
        return NOERROR;
    });
}

void AclFree(ACLHANDLE acl) { delete acl; }

STATUS NSFDbGenerateOID(DBHANDLE db, ORIGINATORID* oid) {
    return Guarded([&]() -> STATUS {
        if (!db || !oid) return ERR_INVALID;
        *oid = db->store->NewOid();
        return NOERROR;
    });
}

namespace {

std::string UserKey(const char* user, WORD length) {
    return user ? std::string(user, strnlen(user, length)) : std::string();
}

}  // namespace

STATUS NSFDbGetUnreadNoteTable(DBHANDLE db, const char* user, WORD userLength, bool create, DHANDLE* table) {
    return Guarded([&]() -> STATUS {
        if (!db || !table) return ERR_INVALID;
        if (com::TakeFault(Faults().failIdTable)) return ERR_NO_MEMORY;
        bool exists = false;
        // The high mark first: a note stored meanwhile lies above it and is
        // taken up by the next update.
        NOTEID upTo = db->store->LastNoteId();
        std::set<NOTEID> ids = db->store->Unread(UserKey(user, userLength), &exists);
        if (!exists && !create) return ERR_NOT_FOUND;
        auto read = std::make_unique<NotesIdTable>();
        read->ids = std::move(ids);
        read->scan = read->ids.end();
        read->unreadOf = db->store->path();
        // A user without a table has read nothing: the next update takes up
        // every document.
        read->unreadUpTo = exists ? upTo : 0;
        *table = read.release();
        return NOERROR;
    });
}

STATUS NSFDbUpdateUnread(DBHANDLE db, DHANDLE table) {
    return Guarded([&]() -> STATUS {
        if (!db || !table || table->unreadOf != db->store->path()) return ERR_INVALID;
        NsfStore& store = *db->store;
        // Documents stored since the table was read are unread; notes deleted
        // since then leave it.
        NOTEID last = store.LastNoteId();
        std::vector<NOTEID> added;
        if (last > table->unreadUpTo)
            store.EachNote(NOTE_CLASS_DOCUMENT, false, [&](const NoteRow& row) {
                if (row.id > table->unreadUpTo && row.id <= last) added.push_back(row.id);
            });
        std::erase_if(table->ids, [&](NOTEID id) {
            NoteRow row;
            return !store.LoadNote(id, &row) || row.deleted;
        });
        table->ids.insert(added.begin(), added.end());
        table->scan = table->ids.end();
        table->unreadUpTo = last;
        return NOERROR;
    });
}

STATUS NSFDbSetUnreadNoteTable(DBHANDLE db, const char* user, WORD userLength, bool, DHANDLE, DHANDLE table) {
    return Guarded([&]() -> STATUS {
        if (!db || !table) return ERR_INVALID;
        NsfStore::Transaction tx(*db->store);
        db->store->SetUnread(UserKey(user, userLength), table->ids);
        tx.Commit();
        return NOERROR;
    });
}

}  // namespace notes
