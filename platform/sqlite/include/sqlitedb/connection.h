// Opening a store file that several processes may use at once.
#pragma once

#include <sqlite3.h>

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
// tree expects (SQLite's quick check, one read of the file), else
// SQLITE_CORRUPT or the failing code. A damaged page of a table or index
// tree reads as a tree that ends early, without an error from SQLite: a
// store that hands out mail checks its file so when it opens it, rather
// than give a mailbox without its last mails or a mail without its body.
int CheckPages(sqlite3* db);

// Switches the file to write-ahead logging, so readers in other processes
// never block a writer; SQLITE_OK or the failing code.
int UseWriteAheadLog(sqlite3* db);

}  // namespace sqlitedb
