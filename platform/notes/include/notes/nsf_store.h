// One Notes database file: its information, ACL, notes with their items in
// order, folder contents, private design notes, attachments and unread
// tables. The API works through it; the seed and dump tools use it directly. Statements take their inputs as bound parameters only; SQLite
// failures throw sqlitedb::Error, turned into statuses at the call boundary.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notes/notes_types.h"
#include "sqlitedb/database.h"

namespace notes {

struct StoredItem {
    std::string name;  // LMBCS
    WORD type = 0;
    WORD flags = 0;
    std::string value;  // without the type word
};

struct NoteRow {
    NOTEID id = 0;
    WORD noteClass = 0;
    ORIGINATORID oid{};
    TIMEDATE modified{};
    bool deleted = false;
    std::string owner;  // a private design note's user, else empty
};

class NsfStore {
public:
    // A new file: ERR_EXISTS when something is at path.
    static STATUS Create(const std::string& path, std::unique_ptr<NsfStore>* out);
    // ERR_NO_SUCH_FILE, ERR_NOT_A_DATABASE. A file in write-ahead logging
    // (every file Create made) commits without syncing: its commits outlive
    // a killed process, and Sync makes them outlive a power cut.
    static STATUS Open(const std::string& path, std::unique_ptr<NsfStore>* out);
    NsfStore(const NsfStore&) = delete;
    NsfStore& operator=(const NsfStore&) = delete;

    const std::string& path() const { return path_; }
    std::string Info(const char* key);
    void SetInfo(const char* key, const std::string& value);
    TIMEDATE ReplicaId();

    // A fresh originator id: a UNID unique in this file.
    ORIGINATORID NewOid();
    bool LoadNote(NOTEID id, NoteRow* row);
    bool FindUnid(const UNID& unid, NoteRow* row);
    std::vector<StoredItem> LoadItems(NOTEID id);
    // Writes the note and its items (id 0: a new note, its id set).
    void SaveNote(NoteRow& row, const std::vector<StoredItem>& items);
    void SoftDelete(NOTEID id);
    void Purge(NOTEID id);
    // Every note of a class in the mask, by note id.
    void EachNote(WORD classMask, bool withDeleted, const std::function<void(const NoteRow&)>& take);
    // The highest note id given so far (0 in an empty file).
    NOTEID LastNoteId();
    // The first item of the name of each note that has one: type and value.
    std::map<NOTEID, std::pair<WORD, std::string>> FirstItems(const std::string& name);

    // The live notes filed in a folder, by note id.
    std::vector<NoteRow> FolderDocs(NOTEID folder);
    void AddToFolder(NOTEID folder, NOTEID note);

    // Every filing: folder note id, document note id.
    std::vector<std::pair<NOTEID, NOTEID>> Filings();
    std::vector<std::string> UnreadUsers();

    std::set<NOTEID> Unread(const std::string& user, bool* exists);
    void SetUnread(const std::string& user, const std::set<NOTEID>& ids);

    struct AclEntry {
        std::string name;
        WORD level = 0;
        std::string privileges;
        WORD flags = 0;
    };
    std::vector<AclEntry> Acl();
    void SetAcl(const std::vector<AclEntry>& entries);

    void PutAttachment(NOTEID note, const std::string& name, const std::string& bytes);
    bool GetAttachment(NOTEID note, const std::string& name, std::string* bytes);
    // The attachment names of a note.
    std::vector<std::string> AttachmentNames(NOTEID note);

    // Attachments streamed in and out, never held whole. A sink takes one
    // chunk and answers false to stop; a source hands its bytes to a sink and
    // answers false when it could not read them.
    using ByteSink = std::function<bool(const char*, size_t)>;
    using ByteSource = std::function<bool(const ByteSink&)>;
    // Stores the size bytes of source as the attachment (replacing one of
    // that name); false when source failed or gave another count of bytes,
    // and the caller's transaction is then not to be committed.
    bool WriteAttachment(NOTEID note, const std::string& name, std::int64_t size, const ByteSource& source);
    // Hands the attachment to sink; false when there is none or sink stopped.
    bool ReadAttachment(NOTEID note, const std::string& name, const ByteSink& sink);

    // Syncs the write-ahead log once, so that every transaction committed so
    // far lasts through a power cut (a file without a log syncs each commit
    // itself). Throws sqlitedb::Error when the sync failed.
    void Sync();

    class Transaction {
    public:
        explicit Transaction(NsfStore& store);
        ~Transaction();
        void Commit();

    private:
        NsfStore& store_;
        bool done_ = false;
    };

private:
    NsfStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    sqlite3_stmt* Prepare(const char* sql) { return db_.Prepare(sql); }
    void Exec(const char* sql) { db_.Exec(sql); }
    std::int64_t Counter(const char* key);

    sqlitedb::Database db_;
    std::string path_;
};

}  // namespace notes
