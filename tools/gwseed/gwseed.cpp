// gwseed: builds a GroupWise post-office directory (the stand-in's files)
// from a JSON description, for tests and the demo.
//
//   gwseed <description.json | -> <post-office directory>
//
// The description's form is told in tools/gwtools/gw_json.h. Passwords are
// kept only as salted verifiers. Each file is written in one transaction; a
// user id that the post office holds already is refused.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "groupwise/gw_api.h"
#include "groupwise/gw_store.h"
#include "gw_json.h"
#include "program_usage.h"

namespace {

using namespace gwtools;
using gw::Db;
using gw::Row;

// Files this run created, removed again when the run fails, so a failed
// seed leaves no half-filled mailbox behind.
std::vector<std::string>& CreatedFiles() {
    // A function-local static, so the list exists on first use and main can still read it after
    // any throw; only paths recorded by OpenFile are ever added.
    static std::vector<std::string> files;
    return files;
}

// Opens a store file, first noting whether it already existed: only a path that stat could not
// find is recorded for removal, so a failed run deletes the files it made and leaves an existing
// post office or mailbox on disk. The result of Db::Open goes to oetools::Check with the path in
// its message.
std::shared_ptr<Db> OpenFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) CreatedFiles().push_back(path);
    std::shared_ptr<Db> db;
    oetools::Check(Db::Open(path, true, &db), "opening " + path);
    return db;
}

// Creates the directory and any missing parents; a directory that already exists is not an error
// for create_directories. The chmod that follows limits it to its owner and runs for an existing
// directory as well.
void MakeDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw ToolError{"cannot create " + dir.string() + ": " + ec.message()};
    ::chmod(dir.c_str(), 0700);
}

// Writes one mailbox store through a Db it only refers to and does not own. folderIds_ is filled
// by Folders and read by Queries, so within Seed the folders must be written before the queries
// that name them; the static Books needs no seeder state and is shared with the post office file.
class MailboxSeeder {
public:
    explicit MailboxSeeder(Db& db) : db_(db) {}

    // Writes a mailbox in a fixed order: optional info keys, the root folder, the folder tree with
    // its items, the trash items, saved queries, then address books. An empty trash name and zero
    // or absent refreshes set neither info key. A null mailbox reads as all keys absent, since
    // cJSON finds no item in a null object and ArrayForEach skips a null array.
    void Seed(const cJSON* mailbox, const std::string& where) {
        std::string trash = TextAt(mailbox, "trash_name", where);
        if (!trash.empty()) db_.SetInfo("trash_name", trash);
        long long refreshes = IntAt(mailbox, "query_refreshes", where, 0);
        if (refreshes) db_.SetInfo("query_refreshes", std::to_string(refreshes));
        // Every mailbox gets one root folder, with parent 0 and number 1; the described top-level
        // folders hang beneath it.
        Row(db_.Prepare("INSERT INTO folders(parent, num, name, type, shared, description)"
                        " VALUES(0, 1, 'root', 0, 0, '')"))
            .Step();
        // LastId still names the root row here, so the top folders take it as parent; the empty
        // prefix makes their paths start with the bare folder name.
        Folders(db_.LastId(), cJSON_GetObjectItemCaseSensitive(mailbox, "folders"), "");
        const cJSON* item = nullptr;
        long long n = 0;
        // Trash items sit in no folder: folder is 0, and num and trash are both the item's 1-based
        // place in the trash list, so the second trash item gets num 2 and trash 2.
        cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(mailbox, "trash")) {
            ++n;
            std::int64_t id = Item(0, n, item, where + " trash item " + std::to_string(n));
            // The trash column is set afterwards because the insert built by Item covers only
            // folder, num and the table's fields.
            Row(db_.Prepare("UPDATE items SET trash = ?1 WHERE id = ?2")).Int(1, n).Int(2, id).Step();
        }
        // Runs after Folders and the trash because it looks items up by folder path and number,
        // which must already exist.
        Queries(cJSON_GetObjectItemCaseSensitive(mailbox, "queries"), where);
        Books(db_, cJSON_GetObjectItemCaseSensitive(mailbox, "address_books"), where);
    }

    // Static so main can write the post office's system books with the same code. Books are
    // numbered from 1 in list order under parent 0; each book's field definitions are numbered
    // from 1 with type 1, and its entries follow once the definitions exist.
    static void Books(Db& db, const cJSON* books, const std::string& where) {
        const cJSON* book = nullptr;
        long long n = 0;
        cJSON_ArrayForEach(book, books) {
            std::string at = where + " address book " + std::to_string(++n);
            Row(db.Prepare("INSERT INTO books(parent, num, name, type, subtype) VALUES(0, ?1, ?2, ?3, ?4)"))
                .Int(1, n)
                .Text(2, TextAt(book, "name", at))
                .Int(3, IntAt(book, "type", at, 0))
                .Int(4, IntAt(book, "subtype", at, 0))
                .Step();
            // Read before the definition inserts move LastId on.
            std::int64_t id = db.LastId();
            const cJSON* def = nullptr;
            long long d = 0;
            cJSON_ArrayForEach(def, cJSON_GetObjectItemCaseSensitive(book, "fields")) {
                // A non-text definition throws, which fails the whole run and removes the files it
                // created.
                if (!cJSON_IsString(def)) throw ToolError{at + ": field definitions are texts"};
                Row(db.Prepare("INSERT INTO field_defs(book, num, name, type) VALUES(?1, ?2, ?3, 1)"))
                    .Int(1, id)
                    .Int(2, ++d)
                    .Text(3, def->valuestring)
                    .Step();
            }
            Entries(db, id, cJSON_GetObjectItemCaseSensitive(book, "entries"), at);
        }
    }

private:
    // Walks the folder tree depth first: each folder's row, then its items, then its subfolders
    // with this folder's path as prefix. Siblings are numbered from 1 in list order. Paths join
    // names with a slash, so Work inside Inbox has path Inbox/Work; two siblings with the same
    // name share a path, and the later one's id replaces the earlier in folderIds_.
    void Folders(std::int64_t parent, const cJSON* folders, const std::string& prefix) {
        const cJSON* f = nullptr;
        long long n = 0;
        cJSON_ArrayForEach(f, folders) {
            // The location names only the parent's path, since this folder's own path is not known
            // until its name is read.
            std::string name = TextAt(f, "name", prefix + " folder");
            if (name.empty()) throw ToolError{"a folder needs a name"};
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            // type defaults to 4 and shared to 0 when the description leaves them out.
            Row(db_.Prepare("INSERT INTO folders(parent, num, name, type, shared, description)"
                            " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"))
                .Int(1, parent)
                .Int(2, ++n)
                .Text(3, name)
                .Int(4, IntAt(f, "type", path, 4))
                .Int(5, IntAt(f, "shared", path, 0))
                .Text(6, TextAt(f, "description", path))
                .Step();
            // Read before the items are inserted, which would move LastId on.
            std::int64_t id = db_.LastId();
            // Recorded by full path so Queries can find this folder later.
            folderIds_[path] = id;
            const cJSON* item = nullptr;
            long long k = 0;
            cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(f, "items")) {
                ++k;
                // Items are numbered from 1 in list order within their folder; Queries refers to
                // them by this number.
                Item(id, k, item, path + " item " + std::to_string(k));
            }
            Folders(id, cJSON_GetObjectItemCaseSensitive(f, "folders"), path);
        }
    }

    // Builds the insert from kItemFields: after folder and num as ?1 and ?2, table entry i becomes
    // the next column with mark ?(i + 3), so with the table's 23 entries the marks run to ?25.
    // Returns the new item's id once its recipients and attachments are written.
    std::int64_t Item(std::int64_t folder, long long num, const cJSON* item, const std::string& where) {
        std::string columns = "folder, num", marks = "?1, ?2";
        for (size_t i = 0; i < kItemFieldCount; ++i) {
            columns += std::string(", ") + kItemFields[i].column;
            marks += ", ?" + std::to_string(i + 3);
        }
        // The statement is reset before nested items use it again.
        {
            Row r(db_.Prepare("INSERT INTO items(" + columns + ") VALUES(" + marks + ")"));
            r.Int(1, folder).Int(2, num);
            for (size_t i = 0; i < kItemFieldCount; ++i) {
                const ItemField& f = kItemFields[i];
                int at = static_cast<int>(i) + 3;
                switch (f.kind) {
                case FieldKind::Text:
                    // Absent texts take the empty fallback, except class, which falls back to
                    // "GW.MESSAGE.MAIL".
                    r.Text(at, TextAt(item, f.key, where, f.column == std::string("class") ? "GW.MESSAGE.MAIL" : ""));
                    break;
                // An absent int takes the table's default, such as 1 for box_type and 2 for
                // priority; a value that is not whole throws in IntAt.
                case FieldKind::Int: r.Int(at, IntAt(item, f.key, where, f.defaultValue)); break;
                // Booleans are stored as 0 or 1, an absent key meaning 0.
                case FieldKind::Bool: r.Int(at, BoolAt(item, f.key, where) ? 1 : 0); break;
                case FieldKind::Date: {
                    // An empty date text is stored as NULL rather than parsed; any other text must
                    // pass ParseDate or the run fails.
                    std::string text = TextAt(item, f.key, where);
                    if (text.empty()) r.Null(at);
                    else r.Real(at, ParseDate(text, where + " " + f.key));
                    break;
                }
                }
            }
            r.Step();
        }
        // Taken after the Row is gone and before recipients and attachments add rows of their own.
        std::int64_t id = db_.LastId();
        Recipients(id, cJSON_GetObjectItemCaseSensitive(item, "recipients"), where);
        Attachments(id, cJSON_GetObjectItemCaseSensitive(item, "attachments"), where);
        return id;
    }

    // Recipients are numbered from 1 in list order; target defaults to 0.
    void Recipients(std::int64_t item, const cJSON* list, const std::string& where) {
        const cJSON* r = nullptr;
        long long n = 0;
        cJSON_ArrayForEach(r, list) {
            std::string at = where + " recipient " + std::to_string(++n);
            Row(db_.Prepare("INSERT INTO recipients(item, num, display, email, target) VALUES(?1, ?2, ?3, ?4, ?5)"))
                .Int(1, item)
                .Int(2, n)
                .Text(3, TextAt(r, "name", at))
                .Text(4, TextAt(r, "email", at))
                .Int(5, IntAt(r, "target", at, 0))
                .Step();
        }
    }

    // An attachment is either an attached message, stored as an item of its own and linked by id
    // with obj_type 2, or a file with obj_type 1 whose bytes come from "text" or "hex". An entry
    // with no message and no bytes throws in BytesOf.
    void Attachments(std::int64_t item, const cJSON* list, const std::string& where) {
        const cJSON* a = nullptr;
        long long n = 0;
        cJSON_ArrayForEach(a, list) {
            std::string at = where + " attachment " + std::to_string(++n);
            const cJSON* message = cJSON_GetObjectItemCaseSensitive(a, "message");
            std::string name = TextAt(a, "name", at);
            if (message) {
                // The attached message takes folder 0 and num 0, so it belongs to no folder; its
                // own recipients and attachments are written by the same recursive call.
                std::int64_t inner = Item(0, 0, message, at);
                Row(db_.Prepare("INSERT INTO attachments(item, num, display_name, file_name, obj_type, data, message)"
                                " VALUES(?1, ?2, ?3, '', 2, '', ?4)"))
                    .Int(1, item)
                    .Int(2, n)
                    .Text(3, name)
                    .Int(4, inner)
                    .Step();
                continue;
            }
            Row row(db_.Prepare("INSERT INTO attachments(item, num, display_name, file_name, obj_type, data, file_date)"
                                " VALUES(?1, ?2, ?3, ?4, 1, ?5, ?6)"));
            // The file name falls back to the display name.
            row.Int(1, item).Int(2, n).Text(3, name).Text(4, TextAt(a, "file_name", at, name.c_str())).Blob(5, BytesOf(a, at));
            // An absent or empty file_date leaves the column NULL.
            const std::string date = TextAt(a, "file_date", at, "");
            if (date.empty()) row.Null(6);
            else row.Real(6, ParseDate(date, at + " file_date"));
            row.Step();
        }
    }

    // Stores one row per referenced item, numbered from 1 within each query. A reference names a
    // folder by full path and an item by its number there, so {"folder": "Inbox/Work", "index": 2}
    // picks the second item listed in that folder; an unknown path or number throws. Trash items
    // and the root folder are not in folderIds_, so queries cannot name them.
    void Queries(const cJSON* queries, const std::string& where) {
        const cJSON* q = nullptr;
        cJSON_ArrayForEach(q, queries) {
            std::string expression = TextAt(q, "expression", where + " query");
            const cJSON* ref = nullptr;
            long long n = 0;
            cJSON_ArrayForEach(ref, cJSON_GetObjectItemCaseSensitive(q, "items")) {
                std::string at = where + " query " + expression;
                auto folder = folderIds_.find(TextAt(ref, "folder", at));
                if (folder == folderIds_.end()) throw ToolError{at + ": no folder " + TextAt(ref, "folder", at)};
                Row find(db_.Prepare("SELECT id FROM items WHERE folder = ?1 AND num = ?2"));
                // A missing index becomes 0, a number Folders never gives an item.
                find.Int(1, folder->second).Int(2, IntAt(ref, "index", at, 0));
                if (!find.Step()) throw ToolError{at + ": no such item"};
                std::int64_t item = find.ColInt(0);
                Row(db_.Prepare("INSERT INTO queries(expression, num, item) VALUES(?1, ?2, ?3)"))
                    .Text(1, expression)
                    .Int(2, ++n)
                    .Int(3, item)
                    .Step();
            }
        }
    }

    // The first pass inserts each entry, numbered from 1 in list order, with its fields, keeping
    // the row ids so that ids[k - 1] is entry k; type defaults to 1.
    static void Entries(Db& db, std::int64_t book, const cJSON* entries, const std::string& where) {
        std::vector<std::int64_t> ids;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, entries) {
            std::string at = where + " entry " + std::to_string(ids.size() + 1);
            Row(db.Prepare("INSERT INTO entries(book, num, display, email, address_type, type)"
                           " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"))
                .Int(1, book)
                .Int(2, static_cast<std::int64_t>(ids.size()) + 1)
                .Text(3, TextAt(e, "name", at))
                .Text(4, TextAt(e, "email", at))
                .Text(5, TextAt(e, "address_type", at))
                .Int(6, IntAt(e, "type", at, 1))
                .Step();
            std::int64_t id = db.LastId();
            ids.push_back(id);
            const cJSON* field = nullptr;
            long long n = 0;
            // "fields" is an object: each member's key becomes the field name and its text the
            // value, numbered from 1 in the object's order.
            cJSON_ArrayForEach(field, cJSON_GetObjectItemCaseSensitive(e, "fields")) {
                if (!cJSON_IsString(field)) throw ToolError{at + ": field values are texts"};
                Row(db.Prepare("INSERT INTO fields(entry, num, name, value) VALUES(?1, ?2, ?3, ?4)"))
                    .Int(1, id)
                    .Int(2, ++n)
                    .Text(3, field->string)
                    .Text(4, field->valuestring)
                    .Step();
            }
        }
        // Members name entries of the same book by number, so they come after
        // every entry exists.
        size_t k = 0;
        cJSON_ArrayForEach(e, entries) {
            // k walks the entries in the same order as the first pass, so ids[k] is this entry's
            // row.
            std::int64_t group = ids[k++];
            const cJSON* member = nullptr;
            long long n = 0;
            cJSON_ArrayForEach(member, cJSON_GetObjectItemCaseSensitive(e, "members")) {
                // A non-number becomes 0 and is refused below; a fraction is cut toward zero, so
                // 2.7 names entry 2.
                long long index = cJSON_IsNumber(member) ? static_cast<long long>(member->valuedouble) : 0;
                // Member numbers are 1-based within this book: in a three-entry book, 1 to 3 pass
                // and 0 or 4 throw.
                if (index < 1 || static_cast<size_t>(index) > ids.size())
                    throw ToolError{where + " entry " + std::to_string(k) + ": no member entry " +
                                    std::to_string(index)};
                Row(db.Prepare("INSERT INTO members(grp, num, member) VALUES(?1, ?2, ?3)"))
                    .Int(1, group)
                    .Int(2, ++n)
                    .Int(3, ids[static_cast<size_t>(index) - 1])
                    .Step();
            }
        }
    }

    Db& db_;
    // Full slash path of each seeded folder to its row id, for one mailbox only.
    std::map<std::string, std::int64_t> folderIds_;
};

// Writes document libraries into the post office file: libraries numbered from 1 under parent 0,
// documents from 1 within each library, versions from 1 within each document. A document without
// "author" gets the fallback name and email, since no item is found in a null object; an empty
// date stays NULL; version bytes come from "text" or "hex".
void Libraries(Db& db, const cJSON* libraries) {
    const cJSON* lib = nullptr;
    long long n = 0;
    cJSON_ArrayForEach(lib, libraries) {
        std::string at = "library " + std::to_string(++n);
        Row(db.Prepare("INSERT INTO libraries(parent, num, name) VALUES(0, ?1, ?2)"))
            .Int(1, n)
            .Text(2, TextAt(lib, "name", at))
            .Step();
        std::int64_t library = db.LastId();
        const cJSON* doc = nullptr;
        long long d = 0;
        cJSON_ArrayForEach(doc, cJSON_GetObjectItemCaseSensitive(lib, "documents")) {
            std::string where = at + " document " + std::to_string(++d);
            const cJSON* author = cJSON_GetObjectItemCaseSensitive(doc, "author");
            std::string date = TextAt(doc, "date", where);
            Row r(db.Prepare("INSERT INTO documents(library, num, subject, date, author_name, author_email)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"));
            r.Int(1, library).Int(2, d).Text(3, TextAt(doc, "subject", where));
            if (date.empty()) r.Null(4);
            else r.Real(4, ParseDate(date, where));
            r.Text(5, TextAt(author, "name", where)).Text(6, TextAt(author, "email", where)).Step();
            std::int64_t document = db.LastId();
            const cJSON* version = nullptr;
            long long v = 0;
            cJSON_ArrayForEach(version, cJSON_GetObjectItemCaseSensitive(doc, "versions")) {
                std::string vat = where + " version " + std::to_string(++v);
                Row(db.Prepare("INSERT INTO versions(document, num, file_type, description, data)"
                               " VALUES(?1, ?2, ?3, ?4, ?5)"))
                    .Int(1, document)
                    .Int(2, v)
                    .Text(3, TextAt(version, "file_type", vat))
                    .Text(4, TextAt(version, "description", vat))
                    .Blob(5, BytesOf(version, vat))
                    .Step();
            }
        }
    }
}

// Adds one user: refuses an empty or already registered id, stores only a salt and verifier made
// from the password, writes the user row inside the post office's open transaction, then creates
// each mailbox file in its own transaction. num is the user's number, counted on by main.
void SeedUser(Db& postOffice, const std::filesystem::path& dir, const cJSON* user, long long num) {
    std::string where = "user " + std::to_string(num);
    std::string id = TextAt(user, "id", where);
    if (id.empty()) throw ToolError{where + ": needs an \"id\""};
    where = "user " + id;
    {
        // A user already in the post office stops the whole run rather than being replaced.
        Row known(postOffice.Prepare("SELECT 1 FROM users WHERE id = ?1"));
        known.Text(1, id);
        if (known.Step())
            throw ToolError{where + " is in the post office " + dir.string() +
                            " already: a seed tool does not overwrite what exists"};
    }
    std::string salt, verifier;
    // The password text itself is never written; only the salt and verifier reach the row.
    if (!gw::MakeVerifier(TextAt(user, "password", where), &salt, &verifier))
        throw ToolError{where + ": cannot make the password verifier"};
    // Kept as given: a relative archive moves with the post office.
    std::string archive = TextAt(user, "archive", where);
    // The marks are numbered, so binding ?2 before ?1 changes nothing.
    Row(postOffice.Prepare("INSERT INTO users(id, num, display, email, salt, verifier, archive)"
                           " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"))
        .Int(2, num)
        .Text(1, id)
        .Text(3, TextAt(user, "name", where))
        .Text(4, TextAt(user, "email", where))
        .Blob(5, salt)
        .Blob(6, verifier)
        .Text(7, archive)
        .Step();
    // The mailbox file is always a target; the archive target's file name is empty when no
    // "archive" directory is given.
    struct Target {
        const char* key;
        std::string file;
    } targets[] = {{"mailbox", gw::MailboxFile(dir.string(), id)},
                   {"archive_mailbox", archive.empty() ? "" : gw::ArchiveFile(gw::ArchiveDir(dir.string(), archive))}};
    for (const Target& t : targets) {
        const cJSON* mailbox = cJSON_GetObjectItemCaseSensitive(user, t.key);
        // Only the archive is optional: without a "mailbox" key the user still gets a mailbox file
        // holding just a root folder.
        if (t.key == std::string("archive_mailbox") && !mailbox) continue;
        // An empty file name here means an archive_mailbox was described with no archive directory
        // to hold it.
        if (t.file.empty()) throw ToolError{where + ": an archive mailbox needs an \"archive\" directory"};
        struct stat st;
        // An existing file is refused before OpenFile, so it is neither written into nor recorded
        // for removal.
        if (::stat(t.file.c_str(), &st) == 0) throw ToolError{where + ": " + t.file + " exists"};
        // The archive directory is created only when something will be written into it.
        if (t.key == std::string("archive_mailbox")) MakeDirectory(gw::ArchiveDir(dir.string(), archive));
        auto db = OpenFile(t.file);
        // Each mailbox file commits on its own; if a later step fails, main still removes it
        // because OpenFile recorded it as new.
        Db::Transaction tx(*db);
        MailboxSeeder(*db).Seed(mailbox, where + " " + t.key);
        tx.Commit();
    }
}

}  // namespace

// Printed for help on request and, on stderr, for a wrong argument count.
const char* const kUsage =
    "usage: gwseed <description.json | -> <post-office directory>\n"
    "Builds a GroupWise post-office directory from a JSON description\n"
    "(docs/seed-json.md; gwdump writes the same vocabulary).\n";

// Exit codes: 0 on success or help, 2 on a wrong argument count, 1 when a ToolError or StoreError
// ends the run. Every post office write shares one transaction, committed only after users,
// proxies, system address books and libraries are all written.
int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    cJSON* root = nullptr;
    int rc = 0;
    try {
        // cJSON_Parse gives null for text that is not JSON, so the object check below rejects both
        // bad syntax and a valid non-object such as [1, 2].
        root = cJSON_Parse(oetools::ReadInput(argv[1]).c_str());
        if (!cJSON_IsObject(root)) throw ToolError{std::string(argv[1]) + " is not a JSON object"};
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::absolute(argv[2], ec);
        if (ec) throw ToolError{std::string("cannot resolve ") + argv[2]};
        MakeDirectory(dir);
        auto postOffice = OpenFile(gw::PostOfficeFile(dir.string()));
        Db::Transaction tx(*postOffice);
        std::string defaultUser = TextAt(root, "default_user", "description");
        if (!defaultUser.empty()) postOffice->SetInfo("default_user", defaultUser);
        const cJSON* user = nullptr;
        // n starts one below NextNum's answer, so the first user of this run gets exactly that
        // number and later ones count on from it.
        long long n = postOffice->NextNum("users", "1", 1) - 1;
        cJSON_ArrayForEach(user, cJSON_GetObjectItemCaseSensitive(root, "users")) SeedUser(*postOffice, dir, user, ++n);
        const cJSON* proxy = nullptr;
        cJSON_ArrayForEach(proxy, cJSON_GetObjectItemCaseSensitive(root, "proxies")) {
            // Each proxy's number is asked of NextNum at insert time, after the previous proxy's
            // row is in.
            Row(postOffice->Prepare("INSERT INTO proxies(owner, grantee, num) VALUES(?1, ?2, ?3)"))
                .Text(1, TextAt(proxy, "owner", "proxy"))
                .Text(2, TextAt(proxy, "grantee", "proxy"))
                .Int(3, postOffice->NextNum("proxies", "1", 1))
                .Step();
        }
        // The system books use the same Books code as mailboxes, with "system" as the location in
        // errors.
        MailboxSeeder::Books(*postOffice, cJSON_GetObjectItemCaseSensitive(root, "address_books"), "system");
        Libraries(*postOffice, cJSON_GetObjectItemCaseSensitive(root, "libraries"));
        tx.Commit();
    } catch (const ToolError& e) {
        std::cerr << "gwseed: " << e.text << "\n";
        rc = 1;
    } catch (const gw::StoreError& e) {
        // StoreError carries an SQLite result code, turned into text by sqlite3_errstr.
        std::cerr << "gwseed: store file error: " << sqlite3_errstr(e.code) << "\n";
        rc = 1;
    }
    // Only files recorded by OpenFile as new are deleted; directories created along the way stay.
    if (rc != 0)
        for (const std::string& file : CreatedFiles()) std::remove(file.c_str());
    // root is null when parsing failed or was never reached; cJSON_Delete accepts null.
    cJSON_Delete(root);
    return rc;
}
