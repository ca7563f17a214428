// One use of a prepared statement: inputs go in as bound parameters, the
// statement is reset for its next use when the use ends. SQLite failures
// throw sqlitedb::Error with the result code.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace sqlitedb {

struct Error {
    int code;
};

class Statement {
public:
    explicit Statement(sqlite3_stmt* st) : st_(st) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Int(int at, std::int64_t v);
    Statement& Real(int at, double v);
    Statement& Blob(int at, const std::string& v);
    Statement& Text(int at, const std::string& v);
    Statement& Null(int at);
    // True while a row is there, false when done.
    bool Step();
    std::int64_t ColInt(int c) const { return sqlite3_column_int64(st_, c); }
    double ColReal(int c) const { return sqlite3_column_double(st_, c); }
    std::string ColBlob(int c) const;
    bool ColIsNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }

private:
    Statement& Check(int rc);
    sqlite3_stmt* st_;
};

}  // namespace sqlitedb
