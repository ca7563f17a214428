// Opening a store file that several processes may use at once.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>

namespace sqlitedb {

// How long a connection waits for another process's lock before a call
// answers SQLITE_BUSY.
constexpr int kBusyWaitMs = 10000;

// sqlite3_open_v2 with the busy wait set; on failure nothing stays open and
// the SQLite result code is returned. A file cut inside a page (with no
// log or journal beside it that SQLite mends it from) answers
// SQLITE_CORRUPT: SQLite would read the missing bytes as zeros, and a store
// would hand out a mail whose last bytes are gone as if it were whole.
int OpenConnection(const std::string& path, int flags, sqlite3** out);

// SQLITE_OK when every page of the open file reads as the kind of page its
// tree expects and every index lists exactly the rows of its table
// (SQLite's integrity check, one read of the file), else SQLITE_CORRUPT or
// the failing code. A damaged page of a table or index tree reads as a tree
// that ends early, and a damaged index entry hides its row from every
// lookup through that index, both without an error from SQLite: a store
// that hands out mail checks its file so when it opens it, rather than give
// a mailbox without its last mails or a mail without its body. Next to
// reading the pages the index lookups cost little.
int CheckPages(sqlite3* db);

// A column whose value names a row of another table (by rowid): a child
// row whose parent is gone. The names are the store's own constants.
struct Reference {
    const char* table;
    const char* column;
    const char* parentTable;
    // Values that name no row and still are whole: 0 for a top-level row,
    // NULL where the column is optional.
    bool zeroIsNone = false;
    bool nullIsNone = false;
};

// SQLITE_OK when every value of each reference names a row of its parent
// table, else SQLITE_CORRUPT or the failing code. A damaged rowid of a
// parent row (a folder's, a message's) passes the integrity check, yet
// leaves all its children belonging to nothing: a folder read as empty.
// One scan of each child table.
int CheckReferences(sqlite3* db, std::span<const Reference> references);

// Switches the file to write-ahead logging, so readers in other processes
// never block a writer; SQLITE_OK or the failing code.
int UseWriteAheadLog(sqlite3* db);

}  // namespace sqlitedb
