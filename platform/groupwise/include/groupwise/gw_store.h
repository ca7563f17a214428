// The files behind the GroupWise stand-in.
//
// A post-office directory holds "postoffice.db" (users with a salted password
// verifier, proxy grants, the default user, the system address book and the
// document libraries) and one mailbox file per user ("mailbox-<hex of the
// lower-case user id>.db"); a user's archive is "archive.db" in the user's
// archive directory. Every file has the same SQLite schema and each uses the
// tables that fit it. Statements take their inputs as bound parameters; a
// busy timeout lets one process write while another reads.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/com_result.h"
#include "sqlitedb/statement.h"

namespace gw {

// Errors of a store file travel as this and become GW_E_STORE at the call.
using StoreError = sqlitedb::Error;

// One use of a prepared statement: binds, steps, resets.
using Row = sqlitedb::Statement;

class Db {
public:
    // Opens (creating when asked) a store file and its schema.
    static com::HRESULT Open(const std::string& path, bool create, std::shared_ptr<Db>* out);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    const std::string& path() const { return path_; }
    // The statement for sql, prepared once; sql is a constant of our code.
    sqlite3_stmt* Prepare(const std::string& sql);
    void Exec(const char* sql);
    std::int64_t LastId();
    std::string Info(const std::string& key);
    void SetInfo(const std::string& key, const std::string& value);
    // The next number of a child row, so children keep their order.
    std::int64_t NextNum(const std::string& table, const std::string& parentColumn, std::int64_t parent);
    // Whether row id of table holds in each column a value of the kind the
    // column is declared with, or none: every writer binds each column as
    // declared, so another kind is damage that shifted the row's header,
    // which SQLite reads without complaint when the header has entries to
    // spare. Reading every column this way also has SQLite check the record
    // against its stored length. False also when there is no such row.
    bool RowKeepsItsColumns(const std::string& table, std::int64_t id);
    // The ids of rows whose parentColumn is parent, in order.
    std::vector<std::int64_t> Ids(const std::string& table, const std::string& parentColumn, std::int64_t parent);

    class Transaction {
    public:
        explicit Transaction(Db& db);
        ~Transaction();  // rolls back unless committed
        void Commit();

    private:
        Db& db_;
        bool done_ = false;
    };

private:
    Db(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    sqlite3* db_;
    std::string path_;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::map<std::string, std::string> columnChecks_;  // by table
};

// The post-office directory: set by tests and tools, else
// $VELMORA_GW_POSTOFFICE; ends in '/'; empty when neither is set.
void SetPostOffice(const std::string& dir);
std::string PostOffice();

// File names inside a post office.
std::string PostOfficeFile(const std::string& dir);
std::string MailboxFile(const std::string& dir, const std::string& userId);
std::string ArchiveFile(const std::string& archiveDir);
// A user's archive directory: as kept when absolute, else inside the post
// office.
std::string ArchiveDir(const std::string& postOffice, const std::string& archive);

// Password verifiers: a random salt and PBKDF2-HMAC-SHA256 of the password.
bool MakeVerifier(const std::string& password, std::string* salt, std::string* verifier);
bool CheckVerifier(const std::string& password, const std::string& salt, const std::string& verifier);

}  // namespace gw
