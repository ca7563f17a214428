/*
 * Keeps a connection's prepared statements for reuse; the destructor finalizes every cached
 * statement before it closes the connection.
 */
#include "sqlitedb/database.h"

#include "sqlitedb/statement.h"

namespace sqlitedb {

Database::~Database() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

sqlite3_stmt* Database::Prepare(const char* sql) {
    // The lookup compares the pointer, not the text: an equal string stored at another address is
    // prepared again as a second statement.
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) throw Error{rc};
    statements_[sql] = st;
    return st;
}

void Database::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw Error{rc};
}

}  // namespace sqlitedb
