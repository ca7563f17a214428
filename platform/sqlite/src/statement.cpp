/*
 * Wraps one use of a statement the caller owns, such as one cached by Database::Prepare: the
 * binders chain and throw Error on any code but SQLITE_OK, and the destructor readies the
 * statement for its next use.
 */
#include "sqlitedb/statement.h"

namespace sqlitedb {

Statement::~Statement() {
    // Reset comes before clearing, so the next Statement on the same cached statement starts from
    // its first row with no leftover values.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

Statement& Statement::Check(int rc) {
    if (rc != SQLITE_OK) throw Error{rc};
    return *this;
}

Statement& Statement::Int(int at, std::int64_t v) { return Check(sqlite3_bind_int64(st_, at, v)); }

Statement& Statement::Real(int at, double v) { return Check(sqlite3_bind_double(st_, at, v)); }

Statement& Statement::Blob(int at, const std::string& v) {
    return Check(sqlite3_bind_blob64(st_, at, v.data(), v.size(), SQLITE_TRANSIENT));
}

Statement& Statement::Text(int at, const std::string& v) {
    return Check(sqlite3_bind_text64(st_, at, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::Null(int at) { return Check(sqlite3_bind_null(st_, at)); }

bool Statement::Step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Error{rc};
}

std::string Statement::ColBlob(int c) const {
    const void* p = sqlite3_column_blob(st_, c);
    int n = sqlite3_column_bytes(st_, c);
    // A NULL or zero-length blob gives a null pointer here, and so an empty string.
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

}  // namespace sqlitedb
