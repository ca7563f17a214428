// gwdump: writes a GroupWise post-office directory (the stand-in's files) as
// JSON, in the form gwseed reads (tools/gwtools/gw_json.h), so tests and the
// demo compare post offices as data. Passwords are not dumped.
//
//   gwdump <post-office directory> <output.json | ->
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "dir_paths.h"
#include "groupwise/gw_api.h"
#include "groupwise/gw_store.h"
#include "gw_json.h"
#include "program_usage.h"

namespace {

using namespace gwtools;
using gw::Db;
using gw::Row;

// A missing file is reported as a ToolError before Db::Open is tried. The open's result goes to
// oetools::Check, with "opening <path>" as its context.
std::shared_ptr<Db> OpenFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw ToolError{"no store file " + path};
    std::shared_ptr<Db> db;
    oetools::Check(Db::Open(path, false, &db), "opening " + path);
    return db;
}

// Empty text is left out, so an absent key in the output stands for an empty string.
void AddText(cJSON* object, const char* key, const std::string& text) {
    if (!text.empty()) cJSON_AddStringToObject(object, key, text.c_str());
}
// Writes value only when it differs from fallback, the column's default. For example, a folder
// whose type is 4 gets no "type" key, while type 5 is written.
void AddInt(cJSON* object, const char* key, long long value, long long fallback) {
    if (value != fallback) cJSON_AddNumberToObject(object, key, static_cast<double>(value));
}
cJSON* AddArray(cJSON* object, const char* key) { return cJSON_AddArrayToObject(object, key); }
// Drops an array that stayed empty.
void DropEmpty(cJSON* object, const char* key) {
    // Pairs with AddArray: each array is added first so that children can be appended to it, then
    // removed here if nothing was appended. Empty collections therefore never reach the output.
    if (cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(object, key)) == 0) cJSON_DeleteItemFromObject(object, key);
}

// The root is the first id Ids returns for parent 0. With no such folder the result is -1, and
// Folders then looks for children of -1.
std::int64_t RootOf(Db& db) {
    std::vector<std::int64_t> roots = db.Ids("folders", "parent", 0);
    return roots.empty() ? -1 : roots.front();
}

// Turns one mailbox store into a JSON object. Folders must run before Queries, because it fills
// folderPaths_, and Queries uses that map to turn an item's folder id into a slash-joined path;
// Dump keeps that order.
class MailboxDumper {
public:
    explicit MailboxDumper(Db& db) : db_(db) {}

    // Writes the keys in a fixed order: trash name, query refresh count, the folder tree below the
    // root, trashed items, saved queries and address books. Each collection is dropped when it
    // stays empty.
    cJSON* Dump() {
        cJSON* out = cJSON_CreateObject();
        AddText(out, "trash_name", db_.Info("trash_name"));
        std::string refreshes = db_.Info("query_refreshes");
        // The info value is stored as text; std::stod turns it into a number for the JSON.
        if (!refreshes.empty()) cJSON_AddNumberToObject(out, "query_refreshes", std::stod(refreshes));
        cJSON* folders = AddArray(out, "folders");
        Folders(folders, RootOf(db_), "");
        DropEmpty(out, "folders");
        cJSON* trash = AddArray(out, "trash");
        {
            std::vector<std::int64_t> ids;
            // Trashed items are the rows with a non-null trash column, ordered by that column and
            // then by id. All ids are collected before any Item call prepares statements of its
            // own.
            Row r(db_.Prepare("SELECT id FROM items WHERE trash IS NOT NULL ORDER BY trash, id"));
            while (r.Step()) ids.push_back(r.ColInt(0));
            for (std::int64_t id : ids) cJSON_AddItemToArray(trash, Item(id));
        }
        DropEmpty(out, "trash");
        Queries(out);
        cJSON_AddItemToObject(out, "address_books", Books(db_));
        DropEmpty(out, "address_books");
        return out;
    }

    // Static, so DumpPostOffice can also run it on the post-office store. It takes each book whose
    // parent is 0 and writes its name, type and subtype, the names of its field definitions, and
    // its entries.
    static cJSON* Books(Db& db) {
        cJSON* books = cJSON_CreateArray();
        for (std::int64_t id : db.Ids("books", "parent", 0)) {
            cJSON* book = cJSON_CreateObject();
            {
                Row r(db.Prepare("SELECT name, type, subtype FROM books WHERE id = ?1"));
                r.Int(1, id).Step();
                AddText(book, "name", r.ColBlob(0));
                AddInt(book, "type", r.ColInt(1), 0);
                AddInt(book, "subtype", r.ColInt(2), 0);
            }
            cJSON* defs = AddArray(book, "fields");
            for (std::int64_t def : db.Ids("field_defs", "book", id)) {
                Row r(db.Prepare("SELECT name FROM field_defs WHERE id = ?1"));
                r.Int(1, def).Step();
                cJSON_AddItemToArray(defs, cJSON_CreateString(r.ColBlob(0).c_str()));
            }
            DropEmpty(book, "fields");
            cJSON* entries = AddArray(book, "entries");
            std::vector<std::int64_t> ids = db.Ids("entries", "book", id);
            std::map<std::int64_t, size_t> numbers;
            // Entries are numbered from 1 in the order Ids returns them. Entry writes group
            // members as these numbers instead of database ids, so a group holding the book's 2nd
            // and 5th entries gets members [2, 5].
            for (size_t i = 0; i < ids.size(); ++i) numbers[ids[i]] = i + 1;
            for (std::int64_t entry : ids) cJSON_AddItemToArray(entries, Entry(db, entry, numbers));
            DropEmpty(book, "entries");
            cJSON_AddItemToArray(books, book);
        }
        return books;
    }

private:
    // Recurses depth first: a folder's items come first, then its child folders, each child given
    // the path extended with "/name". For example, Inbox under the root maps to "Inbox", and Work
    // inside it maps to "Inbox/Work".
    void Folders(cJSON* list, std::int64_t parent, const std::string& prefix) {
        for (std::int64_t id : db_.Ids("folders", "parent", parent)) {
            cJSON* folder = cJSON_CreateObject();
            std::string name;
            {
                Row r(db_.Prepare("SELECT name, type, shared, description FROM folders WHERE id = ?1"));
                r.Int(1, id).Step();
                name = r.ColBlob(0);
                AddText(folder, "name", name);
                // Type 4 is the default and is omitted; "shared" is written only when it is
                // nonzero.
                AddInt(folder, "type", r.ColInt(1), 4);
                AddInt(folder, "shared", r.ColInt(2), 0);
                AddText(folder, "description", r.ColBlob(3));
            }
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            // Queries reads these paths later, so every folder reached from the root must be
            // recorded here.
            folderPaths_[id] = path;
            cJSON* items = AddArray(folder, "items");
            for (std::int64_t item : db_.Ids("items", "folder", id)) cJSON_AddItemToArray(items, Item(item));
            DropEmpty(folder, "items");
            cJSON* children = AddArray(folder, "folders");
            Folders(children, id, path);
            DropEmpty(folder, "folders");
            cJSON_AddItemToArray(list, folder);
        }
    }

    // Reads every column in one query built from kItemFields, where index i is both the SELECT
    // position and the table entry. Each kind has its own rule for leaving a value out: text when
    // empty, ints at the field's default, bools unless true, dates when null. Recipients and
    // attachments follow.
    cJSON* Item(std::int64_t id) {
        std::string columns;
        for (size_t i = 0; i < kItemFieldCount; ++i) columns += std::string(i ? ", " : "") + kItemFields[i].column;
        cJSON* item = cJSON_CreateObject();
        {
            Row r(db_.Prepare("SELECT " + columns + " FROM items WHERE id = ?1"));
            r.Int(1, id).Step();
            for (size_t i = 0; i < kItemFieldCount; ++i) {
                const ItemField& f = kItemFields[i];
                int c = static_cast<int>(i);
                switch (f.kind) {
                case FieldKind::Text:
                    // The class is left out at its default, as the seed reads it.
                    if (f.column != std::string("class") || r.ColBlob(c) != "GW.MESSAGE.MAIL")
                        AddText(item, f.key, r.ColBlob(c));
                    break;
                case FieldKind::Int: AddInt(item, f.key, r.ColInt(c), f.defaultValue); break;
                case FieldKind::Bool:
                    if (r.ColInt(c)) cJSON_AddTrueToObject(item, f.key);
                    break;
                case FieldKind::Date:
                    if (!r.ColIsNull(c)) AddText(item, f.key, DateText(r.ColReal(c)));
                    break;
                }
            }
        }
        cJSON* recipients = AddArray(item, "recipients");
        for (std::int64_t rid : db_.Ids("recipients", "item", id)) {
            Row r(db_.Prepare("SELECT display, email, target FROM recipients WHERE id = ?1"));
            r.Int(1, rid).Step();
            cJSON* recipient = cJSON_CreateObject();
            AddText(recipient, "name", r.ColBlob(0));
            AddText(recipient, "email", r.ColBlob(1));
            // A target of 0 is the default and is omitted.
            AddInt(recipient, "target", r.ColInt(2), 0);
            cJSON_AddItemToArray(recipients, recipient);
        }
        DropEmpty(item, "recipients");
        cJSON* attachments = AddArray(item, "attachments");
        for (std::int64_t aid : db_.Ids("attachments", "item", id)) {
            cJSON* attachment = cJSON_CreateObject();
            std::int64_t inner = 0;
            {
                Row r(db_.Prepare(
                    "SELECT display_name, file_name, obj_type, data, message, file_date FROM attachments WHERE id = ?1"));
                r.Int(1, aid).Step();
                AddText(attachment, "name", r.ColBlob(0));
                if (!r.ColIsNull(5)) AddText(attachment, "file_date", DateText(r.ColReal(5)));
                // An embedded message keeps only its name and date plus the id of the inner item.
                // Every other attachment carries its data through AddBytes, and its file_name only
                // when that differs from the display name.
                if (r.ColInt(2) == gw::egwEmbeddedMessage) {
                    inner = r.ColInt(4);
                } else {
                    if (r.ColBlob(1) != r.ColBlob(0)) AddText(attachment, "file_name", r.ColBlob(1));
                    AddBytes(attachment, r.ColBlob(3));
                }
            }
            // The recursion runs after the attachment's Row has gone out of scope. Messages can
            // nest to any depth, each level written as another Item object.
            if (inner) cJSON_AddItemToObject(attachment, "message", Item(inner));
            cJSON_AddItemToArray(attachments, attachment);
        }
        DropEmpty(item, "attachments");
        return item;
    }

    // Each distinct expression appears once, in the order of its smallest row id. Its items are
    // written as references, a folder path plus the item's num, ordered by the query row's num and
    // then id.
    void Queries(cJSON* out) {
        cJSON* queries = AddArray(out, "queries");
        std::vector<std::string> expressions;
        {
            Row r(db_.Prepare("SELECT expression FROM queries GROUP BY expression ORDER BY MIN(id)"));
            while (r.Step()) expressions.push_back(r.ColBlob(0));
        }
        for (const std::string& expression : expressions) {
            cJSON* query = cJSON_CreateObject();
            AddText(query, "expression", expression);
            cJSON* items = AddArray(query, "items");
            Row r(db_.Prepare("SELECT i.folder, i.num FROM queries q JOIN items i ON i.id = q.item"
                              " WHERE q.expression = ?1 ORDER BY q.num, q.id"));
            r.Text(1, expression);
            while (r.Step()) {
                cJSON* ref = cJSON_CreateObject();
                // operator[] inserts an empty path for a folder that Folders never reached.
                // AddText then leaves "folder" out, and the reference keeps only its index.
                AddText(ref, "folder", folderPaths_[r.ColInt(0)]);
                cJSON_AddNumberToObject(ref, "index", static_cast<double>(r.ColInt(1)));
                cJSON_AddItemToArray(items, ref);
            }
            cJSON_AddItemToArray(queries, query);
        }
        DropEmpty(out, "queries");
    }

    // Writes name, email and address type, with type 1 as the omitted default. Then come the
    // entry's named fields in num-then-id order, and its group members as book-local numbers.
    static cJSON* Entry(Db& db, std::int64_t id, const std::map<std::int64_t, size_t>& numbers) {
        cJSON* entry = cJSON_CreateObject();
        {
            Row r(db.Prepare("SELECT display, email, address_type, type FROM entries WHERE id = ?1"));
            r.Int(1, id).Step();
            AddText(entry, "name", r.ColBlob(0));
            AddText(entry, "email", r.ColBlob(1));
            AddText(entry, "address_type", r.ColBlob(2));
            AddInt(entry, "type", r.ColInt(3), 1);
        }
        cJSON* fields = cJSON_AddObjectToObject(entry, "fields");
        {
            Row r(db.Prepare("SELECT name, value FROM fields WHERE entry = ?1 ORDER BY num, id"));
            r.Int(1, id);
            while (r.Step()) cJSON_AddStringToObject(fields, r.ColBlob(0).c_str(), r.ColBlob(1).c_str());
        }
        // fields is an object, not an array, so DropEmpty's size test does not apply; an object
        // with no child holds no pairs.
        if (!fields->child) cJSON_DeleteItemFromObject(entry, "fields");
        cJSON* members = AddArray(entry, "members");
        {
            Row r(db.Prepare("SELECT member FROM members WHERE grp = ?1 ORDER BY num, id"));
            r.Int(1, id);
            while (r.Step()) {
                auto at = numbers.find(r.ColInt(0));
                // A member id that is not among this book's entries has no number and is skipped.
                if (at != numbers.end())
                    cJSON_AddItemToArray(members, cJSON_CreateNumber(static_cast<double>(at->second)));
            }
        }
        DropEmpty(entry, "members");
        return entry;
    }

    Db& db_;
    std::map<std::int64_t, std::string> folderPaths_;
};

// Writes each top-level library (parent 0) with its documents, and each document with its
// versions. Every level's empty arrays are dropped the same way as in a mailbox.
cJSON* Libraries(Db& db) {
    cJSON* libraries = cJSON_CreateArray();
    for (std::int64_t id : db.Ids("libraries", "parent", 0)) {
        cJSON* library = cJSON_CreateObject();
        {
            Row r(db.Prepare("SELECT name FROM libraries WHERE id = ?1"));
            r.Int(1, id).Step();
            AddText(library, "name", r.ColBlob(0));
        }
        cJSON* documents = AddArray(library, "documents");
        for (std::int64_t doc : db.Ids("documents", "library", id)) {
            cJSON* document = cJSON_CreateObject();
            {
                Row r(db.Prepare("SELECT subject, date, author_name, author_email FROM documents WHERE id = ?1"));
                r.Int(1, doc).Step();
                AddText(document, "subject", r.ColBlob(0));
                if (!r.ColIsNull(1)) AddText(document, "date", DateText(r.ColReal(1)));
                // The author object appears only when its name or email is non-empty, so a
                // document with neither has no "author" key.
                if (!r.ColBlob(2).empty() || !r.ColBlob(3).empty()) {
                    cJSON* author = cJSON_AddObjectToObject(document, "author");
                    AddText(author, "name", r.ColBlob(2));
                    AddText(author, "email", r.ColBlob(3));
                }
            }
            cJSON* versions = AddArray(document, "versions");
            for (std::int64_t v : db.Ids("versions", "document", doc)) {
                Row r(db.Prepare("SELECT file_type, description, data FROM versions WHERE id = ?1"));
                r.Int(1, v).Step();
                cJSON* version = cJSON_CreateObject();
                AddText(version, "file_type", r.ColBlob(0));
                AddText(version, "description", r.ColBlob(1));
                AddBytes(version, r.ColBlob(2));
                cJSON_AddItemToArray(versions, version);
            }
            DropEmpty(document, "versions");
            cJSON_AddItemToArray(documents, document);
        }
        DropEmpty(library, "documents");
        cJSON_AddItemToArray(libraries, library);
    }
    return libraries;
}

// Opens the post-office file, then walks its users in num-then-id order. For each user it dumps
// the mailbox, and also the archive when the user names one and that file exists. After the users
// it writes proxies, the post office's own address books, and its libraries.
cJSON* DumpPostOffice(const std::string& dir) {
    auto postOffice = OpenFile(gw::PostOfficeFile(dir));
    cJSON* out = cJSON_CreateObject();
    AddText(out, "default_user", postOffice->Info("default_user"));
    cJSON* users = AddArray(out, "users");
    std::vector<std::string> ids;
    {
        // The user ids are gathered and this statement is closed before the per-user queries and
        // mailbox opens begin.
        Row r(postOffice->Prepare("SELECT id FROM users ORDER BY num, id"));
        while (r.Step()) ids.push_back(r.ColBlob(0));
    }
    for (const std::string& id : ids) {
        cJSON* user = cJSON_CreateObject();
        std::string archive;
        {
            Row r(postOffice->Prepare("SELECT display, email, archive FROM users WHERE id = ?1"));
            r.Text(1, id).Step();
            AddText(user, "id", id);
            AddText(user, "name", r.ColBlob(0));
            AddText(user, "email", r.ColBlob(1));
            archive = r.ColBlob(2);
            AddText(user, "archive", archive);
        }
        // A missing mailbox file throws from OpenFile and ends the whole dump with exit code 1.
        auto mailbox = OpenFile(gw::MailboxFile(dir, id));
        cJSON_AddItemToObject(user, "mailbox", MailboxDumper(*mailbox).Dump());
        struct stat st;
        std::string file = archive.empty() ? "" : gw::ArchiveFile(gw::ArchiveDir(dir, archive));
        // An archive that is named but not on disk is skipped without error, unlike a missing
        // mailbox.
        if (!file.empty() && ::stat(file.c_str(), &st) == 0) {
            auto db = OpenFile(file);
            cJSON_AddItemToObject(user, "archive_mailbox", MailboxDumper(*db).Dump());
        }
        cJSON_AddItemToArray(users, user);
    }
    DropEmpty(out, "users");
    cJSON* proxies = AddArray(out, "proxies");
    {
        Row r(postOffice->Prepare("SELECT owner, grantee FROM proxies ORDER BY num, id"));
        while (r.Step()) {
            cJSON* proxy = cJSON_CreateObject();
            AddText(proxy, "owner", r.ColBlob(0));
            AddText(proxy, "grantee", r.ColBlob(1));
            cJSON_AddItemToArray(proxies, proxy);
        }
    }
    DropEmpty(out, "proxies");
    // The same Books code as for mailboxes, run on the post-office store.
    cJSON_AddItemToObject(out, "address_books", MailboxDumper::Books(*postOffice));
    DropEmpty(out, "address_books");
    cJSON_AddItemToObject(out, "libraries", Libraries(*postOffice));
    DropEmpty(out, "libraries");
    return out;
}

}  // namespace

// Printed to standard error when the argument count is wrong.
const char* const kUsage =
    "usage: gwdump <post-office directory> <output.json | ->\n"
    "Dumps a GroupWise post-office directory (users, mailboxes, archives, address\n"
    "books, document libraries) as JSON in gwseed's vocabulary (docs/seed-json.md).\n";

// Exits with 0 on success or help, 2 on a wrong argument count, and 1 when a ToolError or
// gw::StoreError is caught. cJSON_Delete does nothing on null, so json can be deleted on every
// path.
int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    cJSON* json = nullptr;
    int rc = 0;
    try {
        // The directory gets a trailing slash before file paths are built from it.
        json = DumpPostOffice(sys::WithTrailingSlash(argv[1]));
        char* text = cJSON_Print(json);
        if (!text) throw ToolError{"out of memory"};
        std::string out = std::string(text) + "\n";
        cJSON_free(text);
        if (std::string(argv[2]) == "-") {
            std::cout << out << std::flush;
            // The flush comes first so that a write failure shows in cout's state before it is
            // tested.
            if (!std::cout) throw ToolError{"cannot write the standard output"};
        } else {
            std::ofstream file(argv[2], std::ios::binary);
            file << out;
            // close() flushes the file, so a failure writing the last bytes also sets the stream
            // state checked on the next line.
            file.close();
            if (!file) throw ToolError{std::string("cannot write ") + argv[2]};
        }
    } catch (const ToolError& e) {
        std::cerr << "gwdump: " << e.text << "\n";
        rc = 1;
    } catch (const gw::StoreError& e) {
        // sqlite3_errstr turns the store error's code into SQLite's message text.
        std::cerr << "gwdump: store file error: " << sqlite3_errstr(e.code) << "\n";
        rc = 1;
    }
    cJSON_Delete(json);
    return rc;
}
