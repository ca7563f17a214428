#include "sqlitedb/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace sqlitedb {
namespace {

// Whether the file at path ends on a page boundary (or is empty, or not
// there yet). The page size is the big-endian number at byte 16 of the
// header, 1 standing for 65536. Beside a log or journal, a write may have
// been cut (a full disk, a crash) or be under way in another process:
// SQLite mends the file from that log, so the file is taken as it is.
bool EndsOnAPage(const std::string& path) {
    struct stat log {};
    if (::stat((path + "-wal").c_str(), &log) == 0 || ::stat((path + "-journal").c_str(), &log) == 0) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat st {};
    unsigned char size[2] = {};
    const bool read = ::fstat(fd, &st) == 0 && (st.st_size < 18 || ::pread(fd, size, 2, 16) == 2);
    ::close(fd);
    if (!read) return false;
    if (st.st_size == 0) return true;
    const long page = size[0] == 0 && size[1] == 1 ? 65536L : (size[0] << 8 | size[1]);
    return st.st_size >= 18 && page >= 512 && st.st_size % page == 0;
}

}  // namespace

int OpenConnection(const std::string& path, int flags, sqlite3** out) {
    if (!EndsOnAPage(path)) return SQLITE_CORRUPT;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return rc;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    *out = db;
    return SQLITE_OK;
}

int CheckPages(sqlite3* db) {
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        const unsigned char* answer = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
        rc = rc == SQLITE_ROW ? (answer && std::string_view(reinterpret_cast<const char*>(answer)) == "ok"
                                     ? SQLITE_OK
                                     : SQLITE_CORRUPT)
                              : rc;
    }
    sqlite3_finalize(check);
    return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
}

int CheckReferences(sqlite3* db, std::span<const Reference> references) {
    for (const Reference& r : references) {
        std::string sql = std::string("SELECT 1 FROM ") + r.table + " WHERE " + r.column + " NOT IN (SELECT rowid FROM " +
                          r.parentTable + ")";
        if (r.zeroIsNone) sql += std::string(" AND ") + r.column + " <> 0";
        if (!r.nullIsNone) sql += std::string(" OR ") + r.column + " IS NULL";
        sql += " LIMIT 1";
        sqlite3_stmt* find = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &find, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(find);
            rc = rc == SQLITE_ROW ? SQLITE_CORRUPT : rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_finalize(find);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int UseWriteAheadLog(sqlite3* db) {
    // NORMAL sync in WAL mode survives a killed process; only a power loss
    // may cost the last commits.
    return sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
}

}  // namespace sqlitedb
