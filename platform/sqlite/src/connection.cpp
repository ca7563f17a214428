#include "sqlitedb/connection.h"

namespace sqlitedb {

int OpenConnection(const std::string& path, int flags, sqlite3** out) {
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

int UseWriteAheadLog(sqlite3* db) {
    // NORMAL sync in WAL mode survives a killed process; only a power loss
    // may cost the last commits.
    return sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
}

}  // namespace sqlitedb
