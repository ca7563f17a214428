// An open store file: the connection with its prepared statements, kept for
// reuse and finalized before the connection closes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>

namespace sqlitedb {

class Database {
public:
    // Takes over an open connection (connection.h).
    explicit Database(sqlite3* db) : db_(db) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The statement of sql, prepared once; sql must outlive the database
    // (a literal). Throws Error.
    sqlite3_stmt* Prepare(const char* sql);
    // Runs statements without parameters; throws Error.
    void Exec(const char* sql);
    std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_;
    std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace sqlitedb
