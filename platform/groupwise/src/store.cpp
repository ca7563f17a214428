/*
 * Keeps the account data in SQLite files. Db::Open opens or creates a file and applies the schema.
 * For existing files it also checks the pages and the parent links listed in kReferences. Prepared
 * statements are cached per SQL text for the life of the Db, and Row objects bind, step and read
 * them. SQLite failures become StoreError exceptions through Throw. Transaction takes the write
 * lock at construction and rolls back unless Commit succeeds. The file-name helpers place the
 * post-office, mailbox and archive files. Password verifiers pair a random salt with a derived
 * hash that is compared over every byte.
 */
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "groupwise/gw_api.h"
#include "dir_paths.h"
#include "groupwise/gw_store.h"
#include "hex_text.h"
#include "password_hash.h"
#include "sqlitedb/connection.h"

namespace gw {
namespace {

// One transaction, so a new file costs one sync.
constexpr char kSchema[] =
    "BEGIN;"
    "CREATE TABLE IF NOT EXISTS info(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS users(id TEXT PRIMARY KEY COLLATE NOCASE, num INTEGER, display TEXT,"
    " email TEXT, salt BLOB, verifier BLOB, archive TEXT);"
    "CREATE TABLE IF NOT EXISTS proxies(id INTEGER PRIMARY KEY, owner TEXT COLLATE NOCASE,"
    " grantee TEXT COLLATE NOCASE, num INTEGER);"
    "CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY, parent INTEGER, num INTEGER, name TEXT,"
    " type INTEGER, shared INTEGER, description TEXT);"
    "CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, folder INTEGER, num INTEGER, class TEXT,"
    " box_type INTEGER, subject TEXT, body TEXT, from_text TEXT, sender_name TEXT, sender_email TEXT,"
    " delivered REAL, created REAL, priority INTEGER, private INTEGER, read INTEGER, message_id TEXT,"
    " view_name TEXT, place TEXT, start REAL, end_ REAL, alarm REAL, due REAL, completed INTEGER,"
    " task_priority TEXT, task_priority_number INTEGER, note_flag INTEGER, trash INTEGER, source_key TEXT);"
    "CREATE INDEX IF NOT EXISTS items_by_folder ON items(folder, num);"
    "CREATE TABLE IF NOT EXISTS recipients(id INTEGER PRIMARY KEY, item INTEGER, num INTEGER,"
    " display TEXT, email TEXT, target INTEGER);"
    "CREATE INDEX IF NOT EXISTS recipients_by_item ON recipients(item, num);"
    "CREATE TABLE IF NOT EXISTS attachments(id INTEGER PRIMARY KEY, item INTEGER, num INTEGER,"
    " display_name TEXT, file_name TEXT, obj_type INTEGER, data BLOB, message INTEGER, file_date REAL);"
    "CREATE INDEX IF NOT EXISTS attachments_by_item ON attachments(item, num);"
    "CREATE TABLE IF NOT EXISTS queries(id INTEGER PRIMARY KEY, expression TEXT, num INTEGER, item INTEGER);"
    "CREATE TABLE IF NOT EXISTS books(id INTEGER PRIMARY KEY, parent INTEGER, num INTEGER, name TEXT,"
    " type INTEGER, subtype INTEGER);"
    "CREATE TABLE IF NOT EXISTS field_defs(id INTEGER PRIMARY KEY, book INTEGER, num INTEGER, name TEXT,"
    " type INTEGER);"
    "CREATE TABLE IF NOT EXISTS entries(id INTEGER PRIMARY KEY, book INTEGER, num INTEGER, display TEXT,"
    " email TEXT, address_type TEXT, type INTEGER, source_key TEXT);"
    "CREATE INDEX IF NOT EXISTS entries_by_book ON entries(book, num);"
    "CREATE TABLE IF NOT EXISTS fields(id INTEGER PRIMARY KEY, entry INTEGER, num INTEGER, name TEXT,"
    " value TEXT);"
    "CREATE TABLE IF NOT EXISTS members(id INTEGER PRIMARY KEY, grp INTEGER, num INTEGER, member INTEGER);"
    "CREATE TABLE IF NOT EXISTS libraries(id INTEGER PRIMARY KEY, parent INTEGER, num INTEGER, name TEXT);"
    "CREATE TABLE IF NOT EXISTS documents(id INTEGER PRIMARY KEY, library INTEGER, num INTEGER,"
    " subject TEXT, date REAL, author_name TEXT, author_email TEXT);"
    "CREATE TABLE IF NOT EXISTS versions(id INTEGER PRIMARY KEY, document INTEGER, num INTEGER,"
    " file_type TEXT, description TEXT, data BLOB);"
    "COMMIT;";

// The rows a mailbox, an address book or a library hands out through their
// parents: a child whose parent is gone is never listed.
constexpr sqlitedb::Reference kReferences[] = {
    {"folders", "parent", "folders", true},
    // An embedded message belongs to its attachment, in no folder.
    {"items", "folder", "folders", true},
    {"recipients", "item", "items"},
    {"attachments", "item", "items"},
    {"attachments", "message", "items", false, true},
    {"entries", "book", "books"},
    {"fields", "entry", "entries"},
    {"documents", "library", "libraries"},
    {"versions", "document", "documents"},
};

// The SQLite code is kept whole. Call looks at its low byte to tell a full disk from other store
// errors.
[[noreturn]] void Throw(int rc) { throw StoreError{rc}; }

std::string& PostOfficeSetting() {
    // A function-local static. SetPostOffice writes it, and PostOffice prefers it over the
    // environment.
    static std::string dir;
    return dir;
}

// Both constants feed MakeVerifier and CheckVerifier alike. Changing either stops every stored
// verifier from matching.
constexpr unsigned kIterations = 20000;

constexpr size_t kVerifierSize = 32;

}  // namespace

com::HRESULT Db::Open(const std::string& path, bool create, std::shared_ptr<Db>* out) {
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // Another process may be writing the same file: the connection waits
    // for it.
    int rc = sqlitedb::OpenConnection(path, flags, &raw);
    // Only SQLITE_CANTOPEN becomes GW_E_NOT_FOUND. Every other open failure is a store error.
    if (rc != SQLITE_OK) return rc == SQLITE_CANTOPEN ? GW_E_NOT_FOUND : GW_E_STORE;
    if (!create && sqlitedb::CheckPages(raw) != SQLITE_OK) {
        // No Db owns the handle yet, so it has to be closed here.
        sqlite3_close(raw);
        return GW_E_STORE;
    }
    // The files hold mail and password verifiers: for the owner only.
    if (create) ::chmod(path.c_str(), 0600);
    // From here the Db owns the handle, so every later early return closes it through the
    // destructor.
    std::shared_ptr<Db> db(new Db(raw, path));
    try {
        // Every CREATE uses IF NOT EXISTS, so running the schema on an existing file changes
        // nothing. A failure inside it leaves the BEGIN open, hence the ROLLBACK.
        db->Exec(kSchema);
    } catch (const StoreError&) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return GW_E_STORE;
    }
    // The reference check runs only on files that existed. *out stays untouched on every failure
    // path.
    if (!create && sqlitedb::CheckReferences(raw, kReferences) != SQLITE_OK) return GW_E_STORE;
    *out = std::move(db);
    return com::S_OK;
}

Db::~Db() {
    // Every cached statement is finalized before the close. sqlite3_close refuses to close a
    // connection that still has unfinalized statements.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

sqlite3_stmt* Db::Prepare(const std::string& sql) {
    // The key is the exact SQL text, so two Rows over the same text share one statement object.
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    // A failed prepare throws and nothing is cached, so the next call tries again.
    if (rc != SQLITE_OK) Throw(rc);
    statements_[sql] = st;
    return st;
}

void Db::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Throw(rc);
}

std::int64_t Db::LastId() { return sqlite3_last_insert_rowid(db_); }

std::string Db::Info(const std::string& key) {
    Row r(Prepare("SELECT value FROM info WHERE key = ?1"));
    r.Text(1, key);
    // A missing key reads as an empty string, the same as a stored empty value.
    return r.Step() ? r.ColBlob(0) : std::string();
}

void Db::SetInfo(const std::string& key, const std::string& value) {
    // INSERT OR REPLACE overwrites any earlier value for the key.
    Row(Prepare("INSERT OR REPLACE INTO info(key, value) VALUES(?1, ?2)")).Text(1, key).Text(2, value).Step();
}

std::int64_t Db::NextNum(const std::string& table, const std::string& parentColumn, std::int64_t parent) {
    // table and parentColumn are pasted into the SQL, so they must be constants of the code. For
    // example, children numbered 1, 2 and 5 give 6, and a parent without children gives 1 through
    // COALESCE.
    Row r(Prepare("SELECT COALESCE(MAX(num), 0) + 1 FROM " + table + " WHERE " + parentColumn + " = ?1"));
    r.Int(1, parent).Step();
    return r.ColInt(0);
}

std::vector<std::int64_t> Db::Ids(const std::string& table, const std::string& parentColumn, std::int64_t parent) {
    // The order is by num and then id, the same order NextNum numbers children in.
    Row r(Prepare("SELECT id FROM " + table + " WHERE " + parentColumn + " = ?1 ORDER BY num, id"));
    r.Int(1, parent);
    std::vector<std::int64_t> ids;
    while (r.Step()) ids.push_back(r.ColInt(0));
    return ids;
}

bool Db::RowKeepsItsColumns(const std::string& table, std::int64_t id) {
    auto check = columnChecks_.find(table);
    // The check query is built once per table name and kept in columnChecks_.
    if (check == columnChecks_.end()) {
        // typeof() reads a value's kind from the record's header without
        // loading the value.
        std::string kinds;
        Row columns(Prepare("SELECT name, lower(type), pk FROM pragma_table_info(?1)"));
        columns.Text(1, table);
        while (columns.Step()) {
            const std::string type = columns.ColBlob(1);
            // Primary-key columns and columns whose declared type is not exactly text, integer or
            // real (after lowercasing) are skipped, so BLOB columns are never checked.
            if (columns.ColInt(2) != 0 || (type != "text" && type != "integer" && type != "real")) continue;
            kinds += (kinds.empty() ? "typeof(\"" : " AND typeof(\"") + columns.ColBlob(0) + "\") IN ('" + type +
                     "', 'null')";
        }
        // A table with no checkable column throws, just as an unknown one does.
        if (kinds.empty()) Throw(SQLITE_CORRUPT);  // no table of that name
        // For the info table this builds: SELECT typeof("value") IN ('text', 'null') FROM "info"
        // WHERE rowid = ?1. The key column is skipped because it is the primary key.
        check = columnChecks_.emplace(table, "SELECT " + kinds + " FROM \"" + table + "\" WHERE rowid = ?1").first;
    }
    Row r(Prepare(check->second));
    r.Int(1, id);
    // A missing row gives no step and so false. Otherwise the result is true only when every
    // column check holds.
    return r.Step() && r.ColInt(0) == 1;
}

// IMMEDIATE takes the write lock at once, so a busy file fails at construction rather than partway
// through the writes.
Db::Transaction::Transaction(Db& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }
Db::Transaction::~Transaction() {
    // The rollback's own result is ignored, so the destructor never throws.
    if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
void Db::Transaction::Commit() {
    // If COMMIT throws, done_ stays false and the destructor rolls back.
    db_.Exec("COMMIT");
    done_ = true;
}

void SetPostOffice(const std::string& dir) { PostOfficeSetting() = sys::WithTrailingSlash(dir); }

std::string PostOffice() {
    if (!PostOfficeSetting().empty()) return PostOfficeSetting();
    const char* env = std::getenv("VELMORA_GW_POSTOFFICE");
    return sys::WithTrailingSlash(env ? env : "");
}

std::string PostOfficeFile(const std::string& dir) { return sys::WithTrailingSlash(dir) + "postoffice.db"; }

std::string MailboxFile(const std::string& dir, const std::string& userId) {
    std::string lowered = userId;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The id is lowercased byte by byte (ASCII only) before hex encoding. For example, "Ann" and
    // "ANN" both map to the file named from HexText("ann"), matching the NOCASE user ids.
    return sys::WithTrailingSlash(dir) + "mailbox-" + sys::HexText(lowered) + ".db";
}

std::string ArchiveFile(const std::string& archiveDir) { return sys::WithTrailingSlash(archiveDir) + "archive.db"; }

std::string ArchiveDir(const std::string& postOffice, const std::string& archive) {
    // A path starting with '/' is used as is. Anything else, including "archives/ann", is taken
    // relative to the post-office directory.
    return !archive.empty() && archive[0] == '/' ? archive : sys::WithTrailingSlash(postOffice) + archive;
}

bool MakeVerifier(const std::string& password, std::string* salt, std::string* verifier) {
    salt->assign(16, '\0');
    // The salt is 16 random bytes. If the generator fails, no verifier is made.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt->data()), 16) != 1) return false;
    return sys::DerivePasswordHash(password, *salt, kIterations, kVerifierSize, verifier);
}

bool CheckVerifier(const std::string& password, const std::string& salt, const std::string& verifier) {
    std::string got;
    // A failed derivation or a verifier of another length fails at once, before any byte
    // comparison.
    if (!sys::DerivePasswordHash(password, salt, kIterations, kVerifierSize, &got) || got.size() != verifier.size()) return false;
    unsigned char diff = 0;
    // Every byte is compared, with no early exit, so the time taken does not depend on where the
    // first difference lies.
    for (size_t i = 0; i < got.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ verifier[i]);
    return diff == 0;
}

}  // namespace gw
