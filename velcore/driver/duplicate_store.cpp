/*
 * Open makes the SQLite file, its one table and three prepared statements that later calls reuse
 * through RunBound. Writing calls check a process-wide refusal flag first; their SQLite failures
 * go through Failed, which keeps the message for Failure and rolls back. MarkAll, Replace and
 * TakeOver wrap their writes in BEGIN IMMEDIATE so they land together or not at all.
 */
#include "duplicate_store.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velcore {

namespace {

// Set by another thread than the one marking; sequentially consistent, so a
// part file found missing after the set is seen with the set.
std::atomic<bool> gMarksRefused{false};

}  // namespace

void DuplicateStore::RefuseMarks() { gMarksRefused.store(true); }

std::unique_ptr<DuplicateStore> DuplicateStore::Open(const std::string& path, std::string* error) {
    std::unique_ptr<DuplicateStore> s(new DuplicateStore);
    s->path_ = path;
    // Returning null destroys s, whose destructor closes the handle sqlite3_open_v2 may have set
    // even when it failed; the message is read before that happens.
    auto fail = [&](const char* what) -> std::unique_ptr<DuplicateStore> {
        if (error) *error = std::string(what) + ": " + (s->db_ ? sqlite3_errmsg(s->db_) : "");
        return nullptr;
    };
    if (sqlite3_open_v2(path.c_str(), &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return fail("cannot open the store of migrated items");
    sqlite3_busy_timeout(s->db_, 5000);
    // WAL with NORMAL sync survives a killed process; each mark is its own
    // transaction, so nothing migrated is forgotten after a crash. Items are
    // keyed by hashes, so a lookup misses the cache at a leaf whatever its
    // size: 1 MiB holds the upper levels of the tree of a million items, and
    // a job's memory stops growing with its size early.
    if (sqlite3_exec(s->db_,
                     "PRAGMA journal_mode=WAL;"
                     "PRAGMA synchronous=NORMAL;"
                     "PRAGMA cache_size=-1024;"
                     "CREATE TABLE IF NOT EXISTS migrated ("
                     " folder TEXT NOT NULL, item TEXT NOT NULL,"
                     " PRIMARY KEY (folder, item)) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot prepare the store of migrated items");
    if (sqlite3_prepare_v2(s->db_, "SELECT 1 FROM migrated WHERE folder = ?1 AND item = ?2", -1,
                           &s->contains_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(s->db_, "INSERT OR IGNORE INTO migrated (folder, item) VALUES (?1, ?2)",
                           -1, &s->mark_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(s->db_, "DELETE FROM migrated WHERE folder = ?1 AND item = ?2", -1,
                           &s->forget_, nullptr) != SQLITE_OK)
        return fail("cannot prepare the store of migrated items");
    return s;
}

// Statements are finalized before the close, which would otherwise refuse to close; finalizing a
// null statement does nothing, so a store that failed halfway through Open is closed too.
DuplicateStore::~DuplicateStore() {
    sqlite3_finalize(contains_);
    sqlite3_finalize(mark_);
    sqlite3_finalize(forget_);
    sqlite3_close(db_);
}

namespace {

// SQLITE_TRANSIENT makes SQLite copy the texts, and the reset after the step keeps a finished
// lookup from holding a read transaction open. Lookups answer SQLITE_ROW when found; writes answer
// SQLITE_DONE.
int RunBound(sqlite3_stmt* st, const std::string& folder, const std::string& item) {
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, folder.data(), static_cast<int>(folder.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, item.data(), static_cast<int>(item.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
}

}  // namespace

std::string DuplicateStore::Failure() const {
    // Once marks are refused, the writing calls answer false without setting failure_, so the
    // refusal is reported instead.
    return gMarksRefused.load() ? "the job is ending and records nothing more" : failure_;
}

bool DuplicateStore::Failed() {
    std::string text = sqlite3_errmsg(db_);
    int error = sqlite3_system_errno(db_);
    // SQLite keeps no errno for a write the disk refused for room: a full
    // disk is all it answers SQLITE_FULL for.
    if (error == 0 && sqlite3_errcode(db_) == SQLITE_FULL) error = ENOSPC;
    if (error)
        text += std::string(": ") + std::strerror(error) + " (errno " + std::to_string(error) + ")";
    failure_ = text;
    // Ends a transaction MarkAll, Replace or TakeOver opened, undoing its earlier writes; with
    // none open it fails and the answer is ignored.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool DuplicateStore::Contains(const std::string& folder, const std::string& item) {
    return RunBound(contains_, folder, item) == SQLITE_ROW;
}

bool DuplicateStore::Mark(const std::string& folder, const std::string& item) {
    if (gMarksRefused.load()) return false;
    // INSERT OR IGNORE finishes with SQLITE_DONE for a pair already recorded, so marking twice
    // still answers true.
    return RunBound(mark_, folder, item) == SQLITE_DONE || Failed();
}

bool DuplicateStore::MarkAll(const std::vector<std::pair<std::string, std::string>>& items) {
    if (items.empty()) return true;
    if (gMarksRefused.load()) return false;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed();
    for (const auto& [folder, item] : items)
        if (RunBound(mark_, folder, item) != SQLITE_DONE) return Failed();
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || Failed();
}

bool DuplicateStore::Replace(const std::string& folder, const std::string& from, const std::string& to) {
    if (gMarksRefused.load()) return false;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed();
    // The new pair goes in before the old one goes out, and a failure in either rolls both back,
    // so the item is never left without an entry.
    if (RunBound(mark_, folder, to) != SQLITE_DONE || RunBound(forget_, folder, from) != SQLITE_DONE ||
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Failed();
    return true;
}

bool DuplicateStore::TakeOver(const std::string& earlier) {
    if (gMarksRefused.load()) return false;
    sqlite3_stmt* attach = nullptr;
    // The path is bound rather than spliced into the SQL, so its quotes need no escaping.
    if (sqlite3_prepare_v2(db_, "ATTACH DATABASE ?1 AS earlier", -1, &attach, nullptr) != SQLITE_OK) return Failed();
    sqlite3_bind_text(attach, 1, earlier.data(), static_cast<int>(earlier.size()), SQLITE_TRANSIENT);
    const int attached = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE) return Failed();
    const bool copied =
        sqlite3_exec(db_,
                     "BEGIN IMMEDIATE;"
                     "INSERT OR IGNORE INTO main.migrated (folder, item) SELECT folder, item FROM earlier.migrated;"
                     "COMMIT;",
                     nullptr, nullptr, nullptr) == SQLITE_OK ||
        Failed();
    // Detached whatever the copy did, so a later TakeOver can attach under the same name.
    sqlite3_exec(db_, "DETACH DATABASE earlier", nullptr, nullptr, nullptr);
    return copied;
}

// A fresh statement walks every row; the loop leaves rc at SQLITE_ROW only when match stopped it,
// SQLITE_DONE when the rows ran out, and anything else is a read error.
int DuplicateStore::Any(const std::function<bool(const std::string&, const std::string&)>& match) {
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT folder, item FROM migrated", -1, &all, nullptr) != SQLITE_OK) return -1;
    int rc = SQLITE_ROW;
    std::string folder, item;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        // The texts are copied out because the column pointers last only until the next step.
        folder.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), sqlite3_column_bytes(all, 0));
        item.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)), sqlite3_column_bytes(all, 1));
        if (match(folder, item)) break;
    }
    sqlite3_finalize(all);
    if (rc == SQLITE_ROW) return 1;
    return rc == SQLITE_DONE ? 0 : -1;
}

}  // namespace velcore
