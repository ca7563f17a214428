/*
 * Keeps a notes database in one SQLite file, with a table each for note rows, their ordered items,
 * folder filings, per-user unread sets, an access list and attachment blobs. Create makes the
 * file, switches it to the write-ahead log and stamps its format and creation time. Open accepts
 * only a regular file with that format stamp and intact pages. The write methods start no
 * transaction of their own: callers group them inside a Transaction, whose destructor rolls back
 * unless Commit ran. Notes are found by their integer id or, through the unique unid column, by
 * their universal id.
 */
#include "notes/nsf_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "notes/notes_faults.h"
#include "notes/notes_item_values.h"
#include "notes/notes_status.h"
#include "sqlitedb/connection.h"
#include "sqlitedb/statement.h"
#include "timedate.h"

namespace notes {
namespace {

using sqlitedb::Statement;

// Stored under the key format by Create and compared byte for byte by Open; a file with any other
// value is refused as not a database.
constexpr char kFormat[] = "velmora-nsf 1";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS db_info(key TEXT PRIMARY KEY, value BLOB);"
    "CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY, class INTEGER NOT NULL,"
    " unid BLOB NOT NULL UNIQUE, oid BLOB NOT NULL, modified BLOB NOT NULL,"
    " deleted INTEGER NOT NULL DEFAULT 0, owner TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS items(note INTEGER NOT NULL, seq INTEGER NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, flags INTEGER NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY(note, seq)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS items_by_name ON items(name COLLATE NOCASE, note);"
    "CREATE TABLE IF NOT EXISTS folder_docs(folder INTEGER NOT NULL, note INTEGER NOT NULL,"
    " PRIMARY KEY(folder, note)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS unread(user TEXT NOT NULL, note INTEGER NOT NULL,"
    " PRIMARY KEY(user, note)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS unread_users(user TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS acl(name TEXT PRIMARY KEY, level INTEGER NOT NULL,"
    " privileges BLOB NOT NULL, flags INTEGER NOT NULL);"
    // A rowid table: attachments are written and read in chunks through
    // SQLite's incremental blob I/O, which needs the rowid.
    "CREATE TABLE IF NOT EXISTS attachments(note INTEGER NOT NULL, name TEXT NOT NULL,"
    " data BLOB NOT NULL, UNIQUE(note, name));";

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The unid column holds the leading UNID-sized bytes of the originator id, the same form in which
// FindUnid binds a UNID.
std::string UnidBytes(const ORIGINATORID& oid) { return Bytes(&oid, sizeof(UNID)); }

// Reads the columns in kRowColumns order. A stored originator id or time of the wrong size throws
// SQLITE_CORRUPT rather than being partly copied.
void ReadRow(Statement& q, NoteRow* row) {
    row->id = static_cast<NOTEID>(q.ColInt(0));
    row->noteClass = static_cast<WORD>(q.ColInt(1));
    std::string oid = q.ColBlob(2);
    std::string modified = q.ColBlob(3);
    if (oid.size() != sizeof(ORIGINATORID) || modified.size() != sizeof(TIMEDATE))
        throw sqlitedb::Error{SQLITE_CORRUPT};
    std::memcpy(&row->oid, oid.data(), sizeof row->oid);
    std::memcpy(&row->modified, modified.data(), sizeof row->modified);
    row->deleted = q.ColInt(4) != 0;
    row->owner = q.ColBlob(5);
}

// Commits go to the write-ahead log without a sync (they outlive a killed
// process; Sync makes them outlive a power cut). The log is copied into the
// file every 4000 pages rather than SQLite's 1000: each copy costs syncs of
// its own, and a written mail note fills near 30 pages of log. 4000 pages
// stay within one table of the log's index (4096 frames), so that reading
// a page does not search more of them.
constexpr const char* kUnsyncedCommits = "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=4000";

// Shared head of the note queries: ReadRow depends on this column order, and the trailing space
// lets callers append a WHERE clause.
constexpr const char* kRowColumns = "SELECT id, class, oid, modified, deleted, owner FROM notes ";

}  // namespace

STATUS NsfStore::Create(const std::string& path, std::unique_ptr<NsfStore>* out) {
    struct stat st;
    // An existing path is refused, so the unlink in the catch can only remove a file this call
    // made.
    if (::stat(path.c_str(), &st) == 0) return ERR_EXISTS;
    sqlite3* raw = nullptr;
    if (sqlitedb::OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &raw) != SQLITE_OK)
        return ERR_CANT_CREATE;
    std::unique_ptr<NsfStore> store(new NsfStore(raw, path));
    try {
        if (sqlitedb::UseWriteAheadLog(raw) != SQLITE_OK) throw sqlitedb::Error{SQLITE_CANTOPEN};
        store->Exec(kUnsyncedCommits);
        store->Exec(kSchema);
        Transaction tx(*store);
        store->SetInfo("format", kFormat);
        TIMEDATE created = Now();
        store->SetInfo("file_time", Bytes(&created, sizeof created));
        store->SetInfo("replica_id", Bytes(&created, sizeof created));
        tx.Commit();
    } catch (const sqlitedb::Error&) {
        store.reset();
        ::unlink(path.c_str());  // no database file that does not open
        return ERR_CANT_CREATE;
    }
    *out = std::move(store);
    return NOERROR;
}

STATUS NsfStore::Open(const std::string& path, std::unique_ptr<NsfStore>* out) {
    struct stat st;
    // Only an existing regular file is opened; a directory or a missing path gives
    // ERR_NO_SUCH_FILE. SQLITE_OPEN_CREATE is left out, so no file is made.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ERR_NO_SUCH_FILE;
    sqlite3* raw = nullptr;
    if (sqlitedb::OpenConnection(path, SQLITE_OPEN_READWRITE, &raw) != SQLITE_OK) return ERR_DATABASE;
    std::unique_ptr<NsfStore> store(new NsfStore(raw, path));
    try {
        // The returns inside the try drop store, which closes the connection; any sqlitedb::Error
        // raised while checking becomes ERR_NOT_A_DATABASE.
        if (store->Info("format") != kFormat) return ERR_NOT_A_DATABASE;
        if (sqlitedb::CheckPages(store->db_.handle()) != SQLITE_OK) return ERR_DATABASE;
        bool logged = false;
        {
            Statement mode(store->Prepare("PRAGMA journal_mode"));
            logged = mode.Step() && mode.ColBlob(0) == "wal";
        }
        if (logged) store->Exec(kUnsyncedCommits);
    } catch (const sqlitedb::Error&) {
        return ERR_NOT_A_DATABASE;
    }
    *out = std::move(store);
    return NOERROR;
}

// Fetches the log file SQLite has open for the main database and syncs it; a failure in either
// step throws sqlitedb::Error.
void NsfStore::Sync() {
    sqlite3_file* log = nullptr;
    if (int rc = sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log); rc != SQLITE_OK)
        throw sqlitedb::Error{rc};
    if (!log || !log->pMethods) return;  // no log open: nothing committed since the file was opened
    if (int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL); rc != SQLITE_OK) throw sqlitedb::Error{rc};
}

// BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here rather than partway
// through the writes.
NsfStore::Transaction::Transaction(NsfStore& store) : store_(store) { store_.Exec("BEGIN IMMEDIATE"); }

NsfStore::Transaction::~Transaction() {
    // Rolls back whenever Commit did not finish, including after an exception; the result is
    // ignored because the destructor reports nothing.
    if (!done_) sqlite3_exec(store_.db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void NsfStore::Transaction::Commit() {
    store_.Exec("COMMIT");
    // Set only after COMMIT succeeded: a failed COMMIT throws first, and the destructor then rolls
    // back.
    done_ = true;
}

std::string NsfStore::Info(const char* key) {
    Statement q(Prepare("SELECT value FROM db_info WHERE key = ?1"));
    q.Text(1, key);
    // An absent key reads as an empty string.
    return q.Step() ? q.ColBlob(0) : std::string();
}

void NsfStore::SetInfo(const char* key, const std::string& value) {
    Statement q(Prepare("INSERT OR REPLACE INTO db_info(key, value) VALUES(?1, ?2)"));
    q.Text(1, key).Blob(2, value).Step();
}

TIMEDATE NsfStore::ReplicaId() {
    TIMEDATE t{};
    std::string bytes = Info("replica_id");
    // A missing or wrongly sized value returns a zeroed TIMEDATE.
    if (bytes.size() == sizeof t) std::memcpy(&t, bytes.data(), sizeof t);
    return t;
}

// Increments the integer under key and returns the new value in one statement: the first call
// stores and returns 1, the next returns 2.
std::int64_t NsfStore::Counter(const char* key) {
    Statement q(Prepare("INSERT INTO db_info(key, value) VALUES(?1, 1) ON CONFLICT(key)"
                        " DO UPDATE SET value = value + 1 RETURNING value"));
    q.Text(1, key);
    if (!q.Step()) throw sqlitedb::Error{SQLITE_ERROR};
    return q.ColInt(0);
}

// The File half comes from file_time, so every note of this database shares it; it stays zeroed if
// that value is missing or the wrong size.
ORIGINATORID NsfStore::NewOid() {
    ORIGINATORID oid{};
    std::string file = Info("file_time");
    if (file.size() == sizeof oid.File) std::memcpy(&oid.File, file.data(), sizeof oid.File);
    // The note half: the time of creation with a counter in the hundredths
    // word, so two notes of one instant differ.
    TIMEDATE now = Now();
    auto serial = static_cast<DWORD>(Counter("unid_serial"));
    // Example: the seventh id made gets serial 7 in the first word and the current time's second
    // word in the other. Sequence starts at 1, stamped with the creation time.
    oid.Note.Innards[0] = serial;
    oid.Note.Innards[1] = now.Innards[1];
    oid.Sequence = 1;
    oid.SequenceTime = now;
    return oid;
}

bool NsfStore::LoadNote(NOTEID id, NoteRow* row) {
    // There is no filter on deleted, so soft-deleted notes load as well, with deleted set. The SQL
    // text is built once per process.
    static const std::string sql = std::string(kRowColumns) + "WHERE id = ?1";
    Statement q(Prepare(sql.c_str()));
    q.Int(1, id);
    if (!q.Step()) return false;
    ReadRow(q, row);
    return true;
}

bool NsfStore::FindUnid(const UNID& unid, NoteRow* row) {
    static const std::string sql = std::string(kRowColumns) + "WHERE unid = ?1";
    Statement q(Prepare(sql.c_str()));
    q.Blob(1, Bytes(&unid, sizeof unid));
    if (!q.Step()) return false;
    ReadRow(q, row);
    return true;
}

std::vector<StoredItem> NsfStore::LoadItems(NOTEID id) {
    Statement q(Prepare("SELECT seq, name, type, flags, value FROM items WHERE note = ?1 ORDER BY seq"));
    q.Int(1, id);
    std::vector<StoredItem> items;
    while (q.Step()) {
        // SaveNote numbers a note's items from 0 without a gap: a gap is a
        // damaged page that lost items, which SQLite itself reads past.
        if (q.ColInt(0) != static_cast<std::int64_t>(items.size())) throw sqlitedb::Error{SQLITE_CORRUPT};
        items.push_back({q.ColBlob(1), static_cast<WORD>(q.ColInt(2)), static_cast<WORD>(q.ColInt(3)), q.ColBlob(4)});
        // Every text list is written whole: one whose counts disagree with
        // its size is damaged, and would read as an empty list.
        std::vector<std::string> entries;
        if (items.back().type == TYPE_TEXT_LIST && !ReadTextList(items.back().value, &entries))
            throw sqlitedb::Error{SQLITE_CORRUPT};
    }
    return items;
}

// A row with id 0 is inserted and receives its new id through the reference. Otherwise only class,
// oid and modified are updated, leaving unid, deleted and owner as stored. Either way the items
// are rewritten whole and numbered 0, 1, 2 in vector order, the numbering LoadItems checks.
void NsfStore::SaveNote(NoteRow& row, const std::vector<StoredItem>& items) {
    if (row.id == 0) {
        Statement q(Prepare("INSERT INTO notes(class, unid, oid, modified, deleted, owner)"
                            " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"));
        q.Int(1, row.noteClass).Blob(2, UnidBytes(row.oid)).Blob(3, Bytes(&row.oid, sizeof row.oid));
        q.Blob(4, Bytes(&row.modified, sizeof row.modified)).Int(5, row.deleted).Text(6, row.owner).Step();
        // LastInsertId is the rowid just inserted, which is the id column because it is INTEGER
        // PRIMARY KEY.
        row.id = static_cast<NOTEID>(db_.LastInsertId());
    } else {
        Statement q(Prepare("UPDATE notes SET class = ?2, oid = ?3, modified = ?4 WHERE id = ?1"));
        q.Int(1, row.id).Int(2, row.noteClass).Blob(3, Bytes(&row.oid, sizeof row.oid));
        q.Blob(4, Bytes(&row.modified, sizeof row.modified)).Step();
        // Deleting all old items first means an item removed from the vector does not survive, and
        // the new numbering cannot collide with old keys.
        Statement d(Prepare("DELETE FROM items WHERE note = ?1"));
        d.Int(1, row.id).Step();
    }
    int seq = 0;
    for (const StoredItem& item : items) {
        Statement q(Prepare("INSERT INTO items(note, seq, name, type, flags, value) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"));
        q.Int(1, row.id).Int(2, seq++).Text(3, item.name).Int(4, item.type).Int(5, item.flags).Blob(6, item.value);
        q.Step();
    }
}

void NsfStore::SoftDelete(NOTEID id) {
    // The deletion is a change of the note: searches since a time see it.
    TIMEDATE now = Now();
    Statement q(Prepare("UPDATE notes SET deleted = 1, modified = ?2 WHERE id = ?1"));
    q.Int(1, id).Blob(2, Bytes(&now, sizeof now)).Step();
    // A soft-deleted note leaves every folder, while its items and attachments stay.
    Statement f(Prepare("DELETE FROM folder_docs WHERE note = ?1"));
    f.Int(1, id).Step();
}

void NsfStore::Purge(NOTEID id) {
    // Removes every row tied to the id, including the filings of a folder note with that id, and
    // removes the note row last; unread_users is left as it is.
    for (const char* sql : {"DELETE FROM items WHERE note = ?1", "DELETE FROM folder_docs WHERE note = ?1",
                            "DELETE FROM folder_docs WHERE folder = ?1", "DELETE FROM unread WHERE note = ?1",
                            "DELETE FROM attachments WHERE note = ?1", "DELETE FROM notes WHERE id = ?1"}) {
        Statement q(Prepare(sql));
        q.Int(1, id).Step();
    }
}

void NsfStore::EachNote(WORD classMask, bool withDeleted, const std::function<void(const NoteRow&)>& take) {
    // deleted <= ?2 keeps only live notes when bound to 0 and both kinds when bound to 1. (class &
    // mask) takes a note whose class shares any bit with the mask.
    static const std::string sql = std::string(kRowColumns) + "WHERE (class & ?1) != 0 AND deleted <= ?2 ORDER BY id";
    Statement q(Prepare(sql.c_str()));
    q.Int(1, classMask).Int(2, withDeleted ? 1 : 0);
    NoteRow row;
    // One NoteRow is reused, so the reference take receives is valid only during its call.
    while (q.Step()) {
        ReadRow(q, &row);
        take(row);
    }
}

NOTEID NsfStore::LastNoteId() {
    // Gives 0 when the table is empty.
    Statement q(Prepare("SELECT coalesce(max(id), 0) FROM notes"));
    return q.Step() ? static_cast<NOTEID>(q.ColInt(0)) : 0;
}

std::map<NOTEID, std::pair<WORD, std::string>> NsfStore::FirstItems(const std::string& name) {
    Statement q(Prepare("SELECT note, type, value FROM items WHERE name = ?1 COLLATE NOCASE ORDER BY note, seq"));
    q.Text(1, name);
    std::map<NOTEID, std::pair<WORD, std::string>> values;
    // Rows come ordered by note, then seq, and try_emplace keeps the first per note. Each note
    // therefore maps to its lowest-numbered item of that name, matched without regard to case.
    while (q.Step())
        values.try_emplace(static_cast<NOTEID>(q.ColInt(0)), static_cast<WORD>(q.ColInt(1)), q.ColBlob(2));
    return values;
}

std::vector<NoteRow> NsfStore::FolderDocs(NOTEID folder) {
    // Soft-deleted notes are left out, though SoftDelete already removes their filings.
    static const std::string sql = std::string(kRowColumns) +
        "WHERE deleted = 0 AND id IN (SELECT note FROM folder_docs WHERE folder = ?1) ORDER BY id";
    Statement q(Prepare(sql.c_str()));
    q.Int(1, folder);
    std::vector<NoteRow> rows;
    NoteRow row;
    while (q.Step()) {
        ReadRow(q, &row);
        rows.push_back(row);
    }
    return rows;
}

void NsfStore::AddToFolder(NOTEID folder, NOTEID note) {
    // Filing a note twice is ignored through the primary key.
    Statement q(Prepare("INSERT OR IGNORE INTO folder_docs(folder, note) VALUES(?1, ?2)"));
    q.Int(1, folder).Int(2, note).Step();
}

std::vector<std::pair<NOTEID, NOTEID>> NsfStore::Filings() {
    Statement q(Prepare("SELECT folder, note FROM folder_docs ORDER BY folder, note"));
    std::vector<std::pair<NOTEID, NOTEID>> filings;
    while (q.Step()) filings.emplace_back(static_cast<NOTEID>(q.ColInt(0)), static_cast<NOTEID>(q.ColInt(1)));
    return filings;
}

std::vector<std::string> NsfStore::UnreadUsers() {
    Statement q(Prepare("SELECT user FROM unread_users ORDER BY user"));
    std::vector<std::string> users;
    while (q.Step()) users.push_back(q.ColBlob(0));
    return users;
}

std::set<NOTEID> NsfStore::Unread(const std::string& user, bool* exists) {
    Statement u(Prepare("SELECT 1 FROM unread_users WHERE user = ?1"));
    u.Text(1, user);
    *exists = u.Step();
    Statement q(Prepare("SELECT note FROM unread WHERE user = ?1 ORDER BY note"));
    q.Text(1, user);
    std::set<NOTEID> ids;
    while (q.Step()) ids.insert(static_cast<NOTEID>(q.ColInt(0)));
    return ids;
}

void NsfStore::SetUnread(const std::string& user, const std::set<NOTEID>& ids) {
    // The user is registered even for an empty set, then the user's whole set is replaced by ids.
    Statement u(Prepare("INSERT OR IGNORE INTO unread_users(user) VALUES(?1)"));
    u.Text(1, user).Step();
    Statement d(Prepare("DELETE FROM unread WHERE user = ?1"));
    d.Text(1, user).Step();
    for (NOTEID id : ids) {
        Statement q(Prepare("INSERT INTO unread(user, note) VALUES(?1, ?2)"));
        q.Text(1, user).Int(2, id).Step();
    }
}

std::vector<NsfStore::AclEntry> NsfStore::Acl() {
    Statement q(Prepare("SELECT name, level, privileges, flags FROM acl ORDER BY name"));
    std::vector<AclEntry> entries;
    while (q.Step())
        entries.push_back({q.ColBlob(0), static_cast<WORD>(q.ColInt(1)), q.ColBlob(2), static_cast<WORD>(q.ColInt(3))});
    return entries;
}

void NsfStore::SetAcl(const std::vector<AclEntry>& entries) {
    // Replaces the whole list; of two entries with the same name, INSERT OR REPLACE keeps the
    // later one.
    Exec("DELETE FROM acl");
    for (const AclEntry& e : entries) {
        Statement q(Prepare("INSERT OR REPLACE INTO acl(name, level, privileges, flags) VALUES(?1, ?2, ?3, ?4)"));
        q.Text(1, e.name).Int(2, e.level).Blob(3, e.privileges).Int(4, e.flags).Step();
    }
}

// Whole-blob counterpart of WriteAttachment, holding all bytes in memory at once.
void NsfStore::PutAttachment(NOTEID note, const std::string& name, const std::string& bytes) {
    Statement q(Prepare("INSERT OR REPLACE INTO attachments(note, name, data) VALUES(?1, ?2, ?3)"));
    q.Int(1, note).Text(2, name).Blob(3, bytes).Step();
}

bool NsfStore::GetAttachment(NOTEID note, const std::string& name, std::string* bytes) {
    Statement q(Prepare("SELECT data FROM attachments WHERE note = ?1 AND name = ?2"));
    q.Int(1, note).Text(2, name);
    // Returns false when the note has no attachment of that name, leaving bytes unchanged.
    if (!q.Step()) return false;
    *bytes = q.ColBlob(0);
    return true;
}

}  // namespace notes

namespace notes {

namespace {

// An open blob handle, closed when it goes; a failed open throws.
class BlobHandle {
public:
    // rowid names the attachments row, and write opens it for sqlite3_blob_write. On failure the
    // handle is closed before throwing, because the destructor does not run for a throwing
    // constructor.
    BlobHandle(sqlite3* db, std::int64_t rowid, bool write) {
        int rc = sqlite3_blob_open(db, "main", "attachments", "data", rowid, write ? 1 : 0, &blob_);
        if (rc != SQLITE_OK) {
            sqlite3_blob_close(blob_);
            throw sqlitedb::Error{rc};
        }
    }
    ~BlobHandle() { sqlite3_blob_close(blob_); }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;
    sqlite3_blob* get() const { return blob_; }

private:
    sqlite3_blob* blob_ = nullptr;
};

}  // namespace

// Reserves the full size with zeroblob, then source streams into it in place through the blob
// handle. Returns true only if source reports success and exactly size bytes arrived. With size
// 10, chunks of 6 and 6 fail at the second, since 6 exceeds the 4 left, while a single 6 leaves at
// short. A SQLite write error throws instead.
bool NsfStore::WriteAttachment(NOTEID note, const std::string& name, std::int64_t size, const ByteSource& source) {
    if (size < 0 || size > 0x7FFFFFFF) return false;  // SQLite's largest blob
    {
        // INSERT OR REPLACE drops an older attachment of the same name and gives a new rowid,
        // which LastInsertId then returns.
        Statement q(Prepare("INSERT OR REPLACE INTO attachments(note, name, data) VALUES(?1, ?2, zeroblob(?3))"));
        q.Int(1, note).Text(2, name).Int(3, size).Step();
    }
    BlobHandle blob(db_.handle(), db_.LastInsertId(), true);
    std::int64_t at = 0;
    int rc = SQLITE_OK;
    bool read = source([&](const char* bytes, size_t n) {
        if (static_cast<std::int64_t>(n) > size - at) return false;
        rc = sqlite3_blob_write(blob.get(), bytes, static_cast<int>(n), static_cast<int>(at));
        at += static_cast<std::int64_t>(n);
        return rc == SQLITE_OK;
    });
    if (rc != SQLITE_OK) throw sqlitedb::Error{rc};
    return read && at == size;
}

// Reads in 64 KiB chunks and passes each to sink: a 150000-byte attachment goes as 65536, 65536
// and 18928 bytes. Returns false when no such attachment exists or sink refuses a chunk; a read
// error throws.
bool NsfStore::ReadAttachment(NOTEID note, const std::string& name, const ByteSink& sink) {
    std::int64_t rowid = 0, size = 0;
    {
        Statement q(Prepare("SELECT rowid, length(data) FROM attachments WHERE note = ?1 AND name = ?2"));
        q.Int(1, note).Text(2, name);
        if (!q.Step()) return false;
        rowid = q.ColInt(0);
        size = q.ColInt(1);
    }
    BlobHandle blob(db_.handle(), rowid, false);
    std::vector<char> chunk(64 * 1024);
    for (std::int64_t at = 0; at < size;) {
        int n = static_cast<int>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(chunk.size())));
        if (int rc = sqlite3_blob_read(blob.get(), chunk.data(), n, static_cast<int>(at)); rc != SQLITE_OK)
            throw sqlitedb::Error{rc};
        if (!sink(chunk.data(), static_cast<size_t>(n))) return false;
        at += n;
    }
    return true;
}

std::vector<std::string> NsfStore::AttachmentNames(NOTEID note) {
    // Names come sorted by SQLite's default binary collation.
    Statement q(Prepare("SELECT name FROM attachments WHERE note = ?1 ORDER BY name"));
    q.Int(1, note);
    std::vector<std::string> names;
    while (q.Step()) names.push_back(q.ColBlob(0));
    return names;
}

}  // namespace notes
