// A client directory in a fresh temporary directory: notes.ini, an ID file
// with a password, the run time started on it; and databases in it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "notes/notes_api.h"

namespace notes::testing {

class ClientFixture : public ::testing::Test {
public:
    static constexpr const char* kPassword = "s3cret pass";

protected:
    void SetUp() override;
    void TearDown() override;

    // Writes notes.ini with these extra lines and starts the run time.
    void Start(const std::string& extraIni = "");
    void Write(const std::string& name, const std::string& text);
    // A new database (with the mail design when mail is set) at dir_ + name.
    void CreateDatabase(const std::string& name, bool mail);
    // Opens a database, answering the ID file's password through a hook.
    DBHANDLE Open(const std::string& name);
    // The same, answering the open's status (a damaged file does not open).
    STATUS TryOpen(const std::string& name, DBHANDLE* db);
    // A new document with text items, stored; its note id.
    NOTEID AddDocument(DBHANDLE db, const std::string& form, const std::string& subject);

    std::string dir_;
};

// A started client with the mail database "mail.nsf" open as db_.
class MailFixture : public ClientFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    DBHANDLE db_ = nullptr;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace notes::testing
