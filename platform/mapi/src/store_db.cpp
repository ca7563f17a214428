/*
 * Keeps a message store in one SQLite file. store_info holds keyed settings; objects holds a tree
 * of folders, messages, recipients and attachments linked by parent id; props holds each object's
 * typed values; named_props maps names to property ids. StoreDb caches prepared statements, and
 * each Query is one use of a statement. SQLite failures are thrown as DbError, carrying an HRESULT
 * and, for disk-full and I/O errors, a system errno. Create builds the file beside its target and
 * renames it into place. Open checks the file before handing it out, and Transaction groups
 * writes, with nested uses joining the outer one.
 */
#include "store_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "com/fault_knobs.h"
#include "entry_id.h"
#include "mapi/mapi_session.h"
#include "sqlitedb/connection.h"

namespace mapi {
namespace {

// Open requires exactly this tag under the "format" key; any other value makes the file
// MAPI_E_CORRUPT_STORE.
constexpr char kFormat[] = "velmora-mapi-store 1";

HRESULT CodeOf(int rc) {
    // Only the low byte, the primary result code, is mapped. An extended code such as
    // SQLITE_IOERR_WRITE therefore falls back to SQLITE_IOERR, which becomes MAPI_E_CALL_FAILED
    // like every code not listed.
    switch (rc & 0xFF) {
    case SQLITE_FULL: return MAPI_E_STORE_FULL;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return MAPI_E_CORRUPT_STORE;
    case SQLITE_CANTOPEN: return MAPI_E_NOT_FOUND;
    case SQLITE_READONLY:
    case SQLITE_PERM: return MAPI_E_NO_ACCESS;
    case SQLITE_NOMEM: return MAPI_E_NOT_ENOUGH_MEMORY;
    default: return MAPI_E_CALL_FAILED;
    }
}

// The system's error behind a failed call on `db`. SQLite answers a write
// the disk has no room for SQLITE_FULL and keeps no errno for it (the file
// has no size limit of its own here); other failed accesses keep theirs.
int SystemErrorOf(int rc, sqlite3* db) {
    if ((rc & 0xFF) == SQLITE_FULL) return ENOSPC;
    // Without a connection handle, as on bind and prepare failures, no system error is reported.
    return db && (rc & 0xFF) == SQLITE_IOERR ? sqlite3_system_errno(db) : 0;
}

[[noreturn]] void Throw(int rc, sqlite3* db = nullptr) { throw DbError{CodeOf(rc), SystemErrorOf(rc, db)}; }

// One use of a prepared statement: binds, steps, and leaves the statement
// reset for the next use.
class Query {
public:
    explicit Query(sqlite3_stmt* st) : st_(st) {}
    // Resetting and clearing the bindings on destruction lets the next Query reuse the cached
    // statement, even after an exception was thrown in the middle of a step.
    ~Query() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Query& Int(int i, std::int64_t v) { return Check(sqlite3_bind_int64(st_, i, v)); }
    Query& Real(int i, double v) { return Check(sqlite3_bind_double(st_, i, v)); }
    Query& Blob(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed before Step
        // runs.
        return Check(sqlite3_bind_blob64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT));
    }
    Query& Text(int i, const std::string& v) {
        return Check(sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    // Returns true for each row and false when done; any other result throws with the connection's
    // errno.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Throw(rc, sqlite3_db_handle(st_));
    }
    std::int64_t ColInt(int c) { return sqlite3_column_int64(st_, c); }
    int ColType(int c) { return sqlite3_column_type(st_, c); }
    double ColReal(int c) { return sqlite3_column_double(st_, c); }
    std::string ColBlob(int c) {
        const void* p = sqlite3_column_blob(st_, c);
        int n = sqlite3_column_bytes(st_, c);
        // A NULL or zero-length blob reads as an empty string.
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    Query& Check(int rc) {
        if (rc != SQLITE_OK) Throw(rc);
        return *this;
    }
    sqlite3_stmt* st_;
};

bool IsBlobType(ULONG type) {
    // Any multi-valued type counts as a blob, whatever its element type, because it is packed into
    // a single blob.
    return type == PT_STRING8 || type == PT_UNICODE || type == PT_BINARY || type == PT_CLSID ||
           (type & MV_FLAG);
}

bool IsRealType(ULONG type) { return type == PT_FLOAT || type == PT_DOUBLE || type == PT_APPTIME; }

void BindValue(Query& q, int at, const Value& v) {
    // The multi-value test has to come first, because IsBlobType is also true for multi-valued
    // types; without it a PT_MV_LONG would bind its empty s field instead of its packed values.
    if (v.type & MV_FLAG) q.Blob(at, PackMulti(v));
    else if (IsBlobType(v.type)) q.Blob(at, v.s);
    else if (IsRealType(v.type)) q.Real(at, v.d);
    else q.Int(at, v.i);
}

// The storage class StoreProp gives a value of the type.
int StorageClassOf(ULONG type) {
    // This must match BindValue's choices, because ColumnValue rejects any value whose stored
    // class differs from it.
    if (IsBlobType(type)) return SQLITE_BLOB;
    return IsRealType(type) ? SQLITE_FLOAT : SQLITE_INTEGER;
}

// A type or value column of another class than StoreProp writes is a
// damaged row: read as it is, a NULL type or value would hand out an empty
// value (a recipient without an address) as if it were whole.
Value ColumnValue(Query& q, int typeCol, int valueCol) {
    if (q.ColType(typeCol) != SQLITE_INTEGER) throw DbError{MAPI_E_CORRUPT_STORE};
    Value v;
    v.type = static_cast<ULONG>(q.ColInt(typeCol));
    // The value column has no declared type, so it keeps the class it was bound with. A PT_LONG
    // row holding text or NULL is therefore rejected here.
    if (q.ColType(valueCol) != StorageClassOf(v.type)) throw DbError{MAPI_E_CORRUPT_STORE};
    if (v.type & MV_FLAG) {
        if (!UnpackMulti(q.ColBlob(valueCol), v)) throw DbError{MAPI_E_CORRUPT_STORE};
    } else if (IsBlobType(v.type)) {
        v.s = q.ColBlob(valueCol);
    } else if (IsRealType(v.type)) {
        v.d = q.ColReal(valueCol);
    } else {
        v.i = q.ColInt(valueCol);
    }
    return v;
}

// Every statement uses IF NOT EXISTS, so running the schema twice changes nothing. props is keyed
// by (object, id), so each object holds one value per property id, and INSERT OR REPLACE
// overwrites it. The objects_by_parent index serves Children.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS store_info(key TEXT PRIMARY KEY, value);"
    "CREATE TABLE IF NOT EXISTS objects(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " kind INTEGER NOT NULL, num INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS objects_by_parent ON objects(parent, kind);"
    "CREATE TABLE IF NOT EXISTS props(object INTEGER NOT NULL, id INTEGER NOT NULL,"
    " type INTEGER NOT NULL, value, PRIMARY KEY(object, id)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS named_props(id INTEGER PRIMARY KEY, guid BLOB NOT NULL,"
    " kind INTEGER NOT NULL, lid INTEGER NOT NULL, name TEXT NOT NULL,"
    " UNIQUE(guid, kind, lid, name));";

// The rows reached through their parents: a message whose folder row is
// damaged, or a value whose object row is, would be lost from every table.
constexpr sqlitedb::Reference kReferences[] = {
    {"objects", "parent", "objects", true},  // the root folder has no parent
    {"props", "object", "objects"},
};

}  // namespace

StoreDb::StoreDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

StoreDb::~StoreDb() {
    // All statements must be finalized before the close; otherwise sqlite3_close returns
    // SQLITE_BUSY and leaves the connection open.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

sqlite3_stmt* StoreDb::Prepare(const char* sql) {
    // A statement is prepared once, kept until the StoreDb is destroyed and handed out again on
    // later calls, so callers must never finalize it.
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) Throw(rc);
    statements_[sql] = st;
    return st;
}

void StoreDb::Exec(const char* sql) {
    // Can run several statements in one text, as the schema needs.
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Throw(rc, db_);
}

namespace {

HRESULT OpenConnection(const std::string& path, int flags, sqlite3** out) {
    int rc = sqlitedb::OpenConnection(path, flags, out);
    // Only SQLITE_CANTOPEN becomes MAPI_E_NOT_FOUND; every other open failure is
    // MAPI_E_CALL_FAILED.
    if (rc != SQLITE_OK) return rc == SQLITE_CANTOPEN ? MAPI_E_NOT_FOUND : MAPI_E_CALL_FAILED;
    return S_OK;
}

}  // namespace

namespace {

// A file being made and what SQLite keeps beside it, gone.
void RemoveWithJournals(const std::string& path) {
    // Unlink failures are ignored, since most of these files usually do not exist.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    // The descriptor is closed even when fsync fails, and the result is true only if both calls
    // succeeded.
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // For example, "box.db" gives ".", "/box.db" gives "/", and "a/b/box.db" gives "a/b".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The file is made whole under a name of its own beside path and renamed
// into place once it is complete and synced: a crash while it is made leaves
// no store file that does not open (the next Create starts the made file
// afresh).
HRESULT StoreDb::Create(const std::string& path, const std::string& displayName, bool ansiOnly) {
    struct stat st;
    // An existing path gives MAPI_E_COLLISION before anything is written.
    if (::stat(path.c_str(), &st) == 0) return MAPI_E_COLLISION;
    // For example, "/data/box.db" is built as "/data/box.db.creating". A leftover from an earlier
    // crashed attempt is removed first.
    const std::string building = path + ".creating";
    RemoveWithJournals(building);
    sqlite3* raw = nullptr;
    HRESULT hr = OpenConnection(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &raw);
    if (Failed(hr)) return hr;
    {
        // This scope makes the StoreDb destructor finalize and close the connection before the
        // file is synced and renamed.
        std::unique_ptr<StoreDb> db(new StoreDb(raw, building));
        hr = Guarded([&] {
            db->Exec(kSchema);
            // A crash while the store is made, for the tests of re-runs.
            if (com::TakeCountdown(Faults().killCreateStore)) raise(SIGKILL);
            return db->Initialize(displayName, ansiOnly);
        });
    }
    // The contents are synced before the rename, so the name only ever points at a complete file.
    if (Succeeded(hr) && !SyncPath(building, O_RDONLY)) hr = MAPI_E_CALL_FAILED;
    // The path is checked again just before the rename, because rename would replace a file that
    // appeared there in the meantime.
    if (Succeeded(hr) && ::stat(path.c_str(), &st) == 0) hr = MAPI_E_COLLISION;
    if (Succeeded(hr) && ::rename(building.c_str(), path.c_str()) != 0)
        hr = errno == EACCES || errno == EPERM || errno == EROFS ? MAPI_E_NO_ACCESS : MAPI_E_CALL_FAILED;
    if (Failed(hr)) {
        // On any failure the partial file and its journals are removed.
        RemoveWithJournals(building);
        return hr;
    }
    // The rename is durable once the directory is.
    return SyncPath(DirectoryOf(path), O_RDONLY | O_DIRECTORY) ? S_OK : MAPI_E_CALL_FAILED;
}

HRESULT StoreDb::Initialize(const std::string& displayName, bool ansiOnly) {
    // Everything is written in one transaction, so a failure leaves no half-written settings. The
    // root folder has parent 0, and the subtree folder sits under it. Both ids are stored as
    // decimal text, which InfoInt reads back.
    Transaction tx(*this);
    SetInfo("format", kFormat);
    uid_ = RandomUid();
    // The uid gets its own statement because SetInfo binds text, while the uid is stored as a
    // blob; Open requires that blob to be 16 bytes.
    Query(Prepare("INSERT OR REPLACE INTO store_info(key, value) VALUES('uid', ?1)")).Blob(1, uid_).Step();
    SetInfo("display_name", displayName);
    SetInfo("ansi_only", ansiOnly ? "1" : "0");
    std::int64_t root = NewObject(0, kFolderObject, 0);
    std::int64_t subtree = NewObject(root, kFolderObject, 0);
    StoreProp(subtree, PROP_ID(PR_DISPLAY_NAME_W), Value::Text("Top of Information Store"));
    SetInfo("root", std::to_string(root));
    SetInfo("ipm_subtree", std::to_string(subtree));
    return tx.Commit();
}

HRESULT StoreDb::Open(const std::string& path, std::shared_ptr<StoreDb>* out) {
    sqlite3* raw = nullptr;
    // The file is opened without the CREATE flag, so a missing file gives MAPI_E_NOT_FOUND.
    HRESULT hr = OpenConnection(path, SQLITE_OPEN_READWRITE, &raw);
    if (Failed(hr)) return hr;
    std::shared_ptr<StoreDb> db(new StoreDb(raw, path));
    try {
        // Each early return releases db, which closes the connection. A file that is not a
        // database throws on its first query and ends up as MAPI_E_CORRUPT_STORE.
        if (db->InfoText("format") != kFormat) return MAPI_E_CORRUPT_STORE;
        int rc = sqlitedb::CheckPages(raw);
        if (rc == SQLITE_OK) rc = sqlitedb::CheckReferences(raw, kReferences);
        // The two checks' result codes are mapped through CodeOf, so SQLITE_CORRUPT becomes
        // MAPI_E_CORRUPT_STORE.
        if (rc != SQLITE_OK) return CodeOf(rc);
        Query q(db->Prepare("SELECT value FROM store_info WHERE key = 'uid'"));
        if (!q.Step()) return MAPI_E_CORRUPT_STORE;
        db->uid_ = q.ColBlob(0);
        if (db->uid_.size() != 16) return MAPI_E_CORRUPT_STORE;
    } catch (const DbError&) {
        // Any DbError raised while checking, whatever its code, reports the store as corrupt.
        return MAPI_E_CORRUPT_STORE;
    }
    *out = std::move(db);
    return S_OK;
}

HRESULT StoreDb::OpenInMemory(std::shared_ptr<StoreDb>* out) {
    sqlite3* raw = nullptr;
    // Each in-memory store is new and empty, with a random uid and an empty display name.
    HRESULT hr = OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &raw);
    if (Failed(hr)) return hr;
    std::shared_ptr<StoreDb> db(new StoreDb(raw, ":memory:"));
    hr = Guarded([&] {
        db->Exec(kSchema);
        return db->Initialize(std::string(), false);
    });
    if (Succeeded(hr)) *out = std::move(db);
    return hr;
}

std::string StoreDb::InfoText(const char* key) {
    Query q(Prepare("SELECT value FROM store_info WHERE key = ?1"));
    q.Text(1, key);
    // A missing key reads as an empty string.
    return q.Step() ? q.ColBlob(0) : std::string();
}

std::int64_t StoreDb::InfoInt(const char* key) {
    std::string text = InfoText(key);
    // A missing or empty value reads as 0, which callers treat as unset; ReceiveFolder returns 0
    // before any SetReceiveFolder.
    return text.empty() ? 0 : std::stoll(text);
}

void StoreDb::SetInfo(const char* key, const std::string& text) {
    Query q(Prepare("INSERT OR REPLACE INTO store_info(key, value) VALUES(?1, ?2)"));
    q.Text(1, key).Text(2, text).Step();
}

std::string StoreDb::DisplayName() { return InfoText("display_name"); }
// Only exactly "1" counts as ANSI-only.
bool StoreDb::AnsiOnly() { return InfoText("ansi_only") == "1"; }
std::string StoreDb::PasswordCheck() { return InfoText("password_check"); }
void StoreDb::SetPasswordCheck(const std::string& check) { SetInfo("password_check", check); }
std::int64_t StoreDb::RootFolder() { return InfoInt("root"); }
std::int64_t StoreDb::IpmSubtree() { return InfoInt("ipm_subtree"); }
std::int64_t StoreDb::ReceiveFolder() { return InfoInt("receive_folder"); }
void StoreDb::SetReceiveFolder(std::int64_t folder) { SetInfo("receive_folder", std::to_string(folder)); }

std::int64_t StoreDb::NewObject(std::int64_t parent, ObjectKind kind, std::int64_t num) {
    Query q(Prepare("INSERT INTO objects(parent, kind, num) VALUES(?1, ?2, ?3)"));
    q.Int(1, parent).Int(2, kind).Int(3, num).Step();
    // The id is valid because the insert has just stepped on this same connection.
    return sqlite3_last_insert_rowid(db_);
}

bool StoreDb::ObjectInfo(std::int64_t id, ObjectKind* kind, std::int64_t* parent) {
    Query q(Prepare("SELECT kind, parent FROM objects WHERE id = ?1"));
    q.Int(1, id);
    // When no row exists the result is false and both outputs are left unchanged.
    if (!q.Step()) return false;
    *kind = static_cast<ObjectKind>(q.ColInt(0));
    *parent = q.ColInt(1);
    return true;
}

std::vector<std::int64_t> StoreDb::Children(std::int64_t parent, ObjectKind kind) {
    // Children come back ordered by num, then by id. Attachments numbered 2, 0, 1 return as 0, 1,
    // 2, and rows with the same num keep their insertion order.
    Query q(Prepare("SELECT id FROM objects WHERE parent = ?1 AND kind = ?2 ORDER BY num, id"));
    q.Int(1, parent).Int(2, kind);
    std::vector<std::int64_t> ids;
    while (q.Step()) ids.push_back(q.ColInt(0));
    return ids;
}

void StoreDb::DeleteTree(std::int64_t id) {
    static constexpr char kTree[] =
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
        " SELECT o.id FROM objects o JOIN tree t ON o.parent = t.id) ";
    static const std::string props = std::string(kTree) + "DELETE FROM props WHERE object IN tree";
    static const std::string objects = std::string(kTree) + "DELETE FROM objects WHERE id IN tree";
    // The props delete runs first, because both statements rebuild the tree from objects, and
    // deleting the objects first would leave their values unreachable.
    Query(Prepare(props.c_str())).Int(1, id).Step();
    Query(Prepare(objects.c_str())).Int(1, id).Step();
}

PropMap StoreDb::LoadProps(std::int64_t id) {
    Query q(Prepare("SELECT id, type, value FROM props WHERE object = ?1"));
    q.Int(1, id);
    PropMap props;
    while (q.Step()) props[static_cast<ULONG>(q.ColInt(0))] = ColumnValue(q, 1, 2);
    return props;
}

Value StoreDb::LoadProp(std::int64_t id, ULONG propId) {
    Query q(Prepare("SELECT type, value FROM props WHERE object = ?1 AND id = ?2"));
    q.Int(1, id).Int(2, propId);
    return q.Step() ? ColumnValue(q, 0, 1) : Value::Missing(MAPI_E_NOT_FOUND);
}

void StoreDb::StoreProp(std::int64_t id, ULONG propId, const Value& v) {
    // Absent values and PT_OBJECT values are skipped; nothing is written, and any stored value is
    // kept.
    if (!v.present() || v.type == PT_OBJECT) return;
    Query q(Prepare("INSERT OR REPLACE INTO props(object, id, type, value) VALUES(?1, ?2, ?3, ?4)"));
    q.Int(1, id).Int(2, propId).Int(3, v.type);
    BindValue(q, 4, v);
    q.Step();
}

void StoreDb::DeleteProp(std::int64_t id, ULONG propId) {
    Query(Prepare("DELETE FROM props WHERE object = ?1 AND id = ?2")).Int(1, id).Int(2, propId).Step();
}

void StoreDb::WriteProps(std::int64_t id, const PropMap& props) {
    for (const auto& [propId, v] : props) StoreProp(id, propId, v);
}

void StoreDb::WriteMessageBody(std::int64_t id, const MessageData& data) {
    WriteProps(id, data.props);
    for (const PropMap& row : data.recipients) {
        auto found = row.find(PROP_ID(PR_ROWID));
        // A recipient's num comes from its PR_ROWID, or 0 if it has none, so Children returns
        // recipients in row id order.
        WriteProps(NewObject(id, kRecipientObject, found == row.end() ? 0 : found->second.i), row);
    }
    for (const AttachmentData& a : data.attachments) {
        std::int64_t attach = NewObject(id, kAttachmentObject, a.num);
        WriteProps(attach, a.props);
        // An embedded message is stored recursively under its attachment's row.
        if (a.embedded) WriteMessageBody(NewObject(attach, kMessageObject, 0), *a.embedded);
    }
}

HRESULT StoreDb::SaveMessage(std::int64_t folder, std::int64_t* id, const MessageData& data) {
    // The system error is cleared, then recorded from a thrown DbError before it is rethrown; a
    // failed Commit sets it as well.
    saveSystemError_ = 0;
    try {
        return WriteMessage(folder, id, data);
    } catch (const DbError& e) {
        saveSystemError_ = e.systemError;
        throw;
    }
}

HRESULT StoreDb::WriteMessage(std::int64_t folder, std::int64_t* id, const MessageData& data) {
    Transaction tx(*this);
    // Another object or process may have deleted the message or its folder
    // since it was opened: nothing may be written under a missing parent.
    ObjectKind kind;
    std::int64_t parent = 0;
    // A new message is checked against its folder, and an existing message against its own row.
    if (!ObjectInfo(*id ? *id : folder, &kind, &parent)) return MAPI_E_OBJECT_DELETED;
    if (*id) {
        // Replace the stored content: drop the old children and values, keep the row.
        for (ObjectKind kind : {kRecipientObject, kAttachmentObject})
            for (std::int64_t child : Children(*id, kind)) DeleteTree(child);
        // The message row and its id are kept, so entry ids that were handed out still open it.
        Query(Prepare("DELETE FROM props WHERE object = ?1")).Int(1, *id).Step();
        WriteMessageBody(*id, data);
        return tx.Commit();
    }
    std::int64_t created = NewObject(folder, kMessageObject, 0);
    WriteMessageBody(created, data);
    HRESULT hr = tx.Commit();
    // The id is set only after a successful commit, so after a failed save a retry still creates
    // the message.
    if (Succeeded(hr)) *id = created;
    return hr;
}

void StoreDb::LoadMessageBody(std::int64_t id, MessageData& data) {
    data.props = LoadProps(id);
    for (std::int64_t r : Children(id, kRecipientObject)) {
        PropMap row = LoadProps(r);
        auto found = row.find(PROP_ID(PR_ROWID));
        auto rowId = found == row.end() ? 0 : static_cast<ULONG>(found->second.i);
        // The counter is raised to one past the highest row id seen: rows 0 and 3 give 4. It
        // starts from whatever value data already holds.
        if (rowId >= data.nextRowId) data.nextRowId = rowId + 1;
        data.recipients.push_back(std::move(row));
    }
    for (std::int64_t a : Children(id, kAttachmentObject)) {
        AttachmentData attach;
        attach.props = LoadProps(a);
        auto num = attach.props.find(PROP_ID(PR_ATTACH_NUM));
        // An attachment without PR_ATTACH_NUM cannot be numbered, so the store is treated as
        // corrupt.
        if (num == attach.props.end()) throw DbError{MAPI_E_CORRUPT_STORE};
        attach.num = static_cast<ULONG>(num->second.i);
        if (attach.num >= data.nextAttachNum) data.nextAttachNum = attach.num + 1;
        for (std::int64_t m : Children(a, kMessageObject)) {
            attach.embedded = std::make_shared<MessageData>();
            // If an attachment has several message children, the last one loaded is kept.
            LoadMessageBody(m, *attach.embedded);
        }
        data.attachments.push_back(std::move(attach));
    }
}

std::shared_ptr<MessageData> StoreDb::LoadMessage(std::int64_t id) {
    auto data = std::make_shared<MessageData>();
    LoadMessageBody(id, *data);
    return data;
}

ULONG StoreDb::FindName(const PropName& name) {
    Query q(Prepare("SELECT id FROM named_props WHERE guid = ?1 AND kind = ?2 AND lid = ?3 AND name = ?4"));
    std::string guid(reinterpret_cast<const char*>(&name.guid), sizeof(GUID));
    // A numeric name is stored with an empty text, and a string name with lid 0, so each name
    // matches exactly one row.
    q.Blob(1, guid).Int(2, name.kind).Int(3, name.kind == MNID_ID ? name.id : 0)
        .Text(4, name.kind == MNID_STRING ? name.name : std::string());
    // Returns 0 for an unknown name.
    return q.Step() ? static_cast<ULONG>(q.ColInt(0)) : 0;
}

ULONG StoreDb::CreateName(const PropName& name) {
    if (ULONG known = FindName(name)) return known;
    ULONG next = FIRST_NAMED_PROP_ID;
    {
        Query q(Prepare("SELECT MAX(id) FROM named_props"));
        // The next id is one past the largest in use, or FIRST_NAMED_PROP_ID when none is: a
        // largest id of 0x8003 gives 0x8004.
        if (q.Step() && q.ColInt(0) >= FIRST_NAMED_PROP_ID) next = static_cast<ULONG>(q.ColInt(0) + 1);
    }
    // Ids above 0xFFFE are not handed out.
    if (next > 0xFFFE) throw DbError{MAPI_E_NOT_ENOUGH_MEMORY};
    Transaction tx(*this);
    Query q(Prepare("INSERT INTO named_props(id, guid, kind, lid, name) VALUES(?1, ?2, ?3, ?4, ?5)"));
    std::string guid(reinterpret_cast<const char*>(&name.guid), sizeof(GUID));
    q.Int(1, next).Blob(2, guid).Int(3, name.kind).Int(4, name.kind == MNID_ID ? name.id : 0)
        .Text(5, name.kind == MNID_STRING ? name.name : std::string());
    q.Step();
    HRESULT hr = tx.Commit();
    // A failed commit is thrown, because this method returns the id rather than an HRESULT.
    if (Failed(hr)) throw DbError{hr};
    return next;
}

bool StoreDb::NameOf(ULONG propId, PropName* name) {
    Query q(Prepare("SELECT guid, kind, lid, name FROM named_props WHERE id = ?1"));
    q.Int(1, propId);
    if (!q.Step()) return false;
    std::string guid = q.ColBlob(0);
    // A stored GUID of any other length marks the store as corrupt.
    if (guid.size() != sizeof(GUID)) throw DbError{MAPI_E_CORRUPT_STORE};
    std::memcpy(&name->guid, guid.data(), sizeof(GUID));
    name->kind = static_cast<ULONG>(q.ColInt(1));
    name->id = static_cast<LONG>(q.ColInt(2));
    name->name = q.ColBlob(3);
    return true;
}

std::uint64_t StoreDb::FileBytes() {
    Query pages(Prepare("PRAGMA page_count"));
    pages.Step();
    std::uint64_t count = static_cast<std::uint64_t>(pages.ColInt(0));
    Query size(Prepare("PRAGMA page_size"));
    size.Step();
    // The size is pages times page size: 10 pages of 4096 bytes give 40960, which Commit compares
    // against the storeSizeCap setting.
    return count * static_cast<std::uint64_t>(size.ColInt(0));
}

StoreDb::Transaction::Transaction(StoreDb& db) : db_(db) {
    // Nested groups join the outer one, which alone commits.
    if (!sqlite3_get_autocommit(db_.db_)) {
        done_ = true;
        return;
    }
    // BEGIN IMMEDIATE takes the write lock at the start, so a busy database throws here rather
    // than at the first write.
    db_.Exec("BEGIN IMMEDIATE");
}

StoreDb::Transaction::~Transaction() {
    // Any transaction that was not committed rolls back, including during exception unwinding.
    if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

HRESULT StoreDb::Transaction::Commit() {
    if (done_) return S_OK;
    std::uint64_t cap = Faults().storeSizeCap;
    if (cap && db_.FileBytes() > cap) return MAPI_E_STORE_FULL;  // the destructor rolls back
    // done_ is set before COMMIT, so the destructor does not roll back a second time after the
    // explicit ROLLBACK below.
    done_ = true;
    int rc = sqlite3_exec(db_.db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        db_.saveSystemError_ = SystemErrorOf(rc, db_.db_);
        sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Only an exact SQLITE_FULL becomes MAPI_E_STORE_FULL; every other commit failure is
        // MAPI_E_CALL_FAILED.
        return rc == SQLITE_FULL ? MAPI_E_STORE_FULL : MAPI_E_CALL_FAILED;
    }
    return S_OK;
}

}  // namespace mapi
