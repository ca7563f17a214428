// nsfseed: builds a Notes client directory and its databases (the Notes
// client stand-in's files) from a JSON description, for tests and the demo.
//
//   nsfseed <description.json | -> <directory>
//
// The vocabulary is tools/nsftools/nsf_json.h's; database paths and the
// client directory are relative to <directory>. Existing database files are
// refused, never overwritten.
#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "notes/notes_attachment_info.h"
#include "notes/notes_client_libraries.h"
#include "notes/notes_faults.h"
#include "notes/notes_id_file.h"
#include "notes/notes_mail_design.h"
#include "notes/notes_mime_body.h"
#include "notes/notes_mime_items.h"
#include "nsf_json.h"
#include "ole_seed.h"
#include "program_usage.h"
#include "sqlitedb/statement.h"

namespace {

using namespace notes;
using nsftools::ToolError;
namespace fs = std::filesystem;

const char* Text(const cJSON* object, const char* key, const char* fallback = "") {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(v) ? v->valuestring : fallback;
}

// A path below base from the description: relative, without "..".
fs::path Below(const fs::path& base, const std::string& relative, const std::string& where) {
    fs::path p(relative);
    if (relative.empty() || p.is_absolute()) throw ToolError{where + ": a relative path is needed"};
    for (const auto& part : p)
        if (part == "..") throw ToolError{where + ": \"..\" is not allowed"};
    return base / p;
}

void WriteFile(const fs::path& path, const std::string& bytes, mode_t mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) throw ToolError{"cannot write " + path.string()};
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// A body given as HTML, through the client's HTML import: the rich-text
// "Body" item it makes. Images are read beside the HTML file.
StoredItem HtmlBody(const fs::path& htmlFile, const std::string& where) {
    std::string pattern = (fs::temp_directory_path() / "nsfseed-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw ToolError{where + ": cannot make a temporary directory"};
    fs::path records = fs::path(pattern) / "body.cd";
    STATUS s = ImportHtmlFile(htmlFile.c_str(), records.string());
    std::string bytes = s == NOERROR ? nsftools::ReadInput(records.string()) : std::string();
    fs::remove_all(pattern);
    if (s != NOERROR) throw ToolError{where + ": the HTML body does not import (status " + std::to_string(s) + ")"};
    return {"Body", TYPE_COMPOSITE, 0, bytes};
}

void SeedClient(const cJSON* client, const fs::path& base) {
    fs::path dir = Below(base, Text(client, "directory", "client"), "client");
    fs::create_directories(dir);
    std::string ini = "[Notes]\n";
    const cJSON* values = cJSON_GetObjectItemCaseSensitive(client, "ini");
    bool hasDirectory = false, hasKey = false;
    const cJSON* v = nullptr;
    cJSON_ArrayForEach(v, values) {
        if (!cJSON_IsString(v) || std::string(v->string).find_first_of("=\r\n") != std::string::npos ||
            std::string(v->valuestring).find_first_of("\r\n") != std::string::npos)
            throw ToolError{std::string("client ini ") + v->string + ": one line of text"};
        hasDirectory |= strcasecmp(v->string, "Directory") == 0;
        hasKey |= strcasecmp(v->string, "KeyFileName") == 0;
        ini += std::string(v->string) + "=" + v->valuestring + "\n";
    }
    if (!hasDirectory) ini += "Directory=" + fs::absolute(dir).string() + "/\n";
    if (const char* user = Text(client, "user"); *user) {
        std::string idName = Text(client, "id_file", "user.id");
        std::string id = MakeIdFile(user, Text(client, "password"));
        if (id.empty()) throw ToolError{"client: cannot make the ID file"};
        WriteFile(Below(dir, idName, "client id_file"), id, 0600);
        if (!hasKey) ini += "KeyFileName=" + idName + "\n";
    }
    WriteFile(dir / "notes.ini", ini, 0600);
}

class DatabaseSeeder {
public:
    DatabaseSeeder(NsfStore& store, fs::path descriptionDir) : store_(store), base_(std::move(descriptionDir)) {}

    void Seed(const cJSON* db, const std::string& where, const fs::path& path) {
        if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(db, "mail"))) AddMailDesign(store_);
        // Without an "info" the title is the file's name: a database with
        // neither title nor design template is no Notes database to the client.
        const cJSON* info = cJSON_GetObjectItemCaseSensitive(db, "info");
        store_.SetInfo("info", cJSON_IsString(info) ? std::string(info->valuestring) : path.stem().string());
        for (const char* key : {"replica_id", "file_time"})
            if (const cJSON* t = cJSON_GetObjectItemCaseSensitive(db, key)) {
                TIMEDATE value = nsftools::TimeFromJson(t, where + " " + key);
                store_.SetInfo(key, std::string(reinterpret_cast<const char*>(&value), sizeof value));
            }
        Acl(cJSON_GetObjectItemCaseSensitive(db, "acl"), where);
        const cJSON* note = nullptr;
        int n = 0;
        cJSON_ArrayForEach(note, cJSON_GetObjectItemCaseSensitive(db, "notes")) Note(note, where + " note " + std::to_string(n++));
        const cJSON* filing = nullptr;
        cJSON_ArrayForEach(filing, cJSON_GetObjectItemCaseSensitive(db, "filings"))
            store_.AddToFolder(Find(Text(filing, "folder"), where + " filing"), Find(Text(filing, "note"), where + " filing"));
        const cJSON* user = nullptr;
        cJSON_ArrayForEach(user, cJSON_GetObjectItemCaseSensitive(db, "unread")) {
            std::set<NOTEID> ids;
            const cJSON* unid = nullptr;
            cJSON_ArrayForEach(unid, user) ids.insert(Find(cJSON_IsString(unid) ? unid->valuestring : "", where + " unread"));
            store_.SetUnread(user->string, ids);
        }
    }

private:
    void Acl(const cJSON* acl, const std::string& where) {
        std::vector<NsfStore::AclEntry> entries;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, acl) {
            NsfStore::AclEntry entry;
            entry.name = Text(e, "name");
            if (entry.name.empty()) throw ToolError{where + ": an ACL entry needs a name"};
            entry.level = static_cast<WORD>(cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(e, "level")));
            entry.flags = static_cast<WORD>(cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(e, "flags")));
            entry.privileges = nsftools::Unhex(Text(e, "privileges", "00000000000000000000"), where + " acl");
            entries.push_back(entry);
        }
        if (acl) store_.SetAcl(entries);
    }

    void Note(const cJSON* j, const std::string& where) {
        NoteRow row;
        const cJSON* cls = cJSON_GetObjectItemCaseSensitive(j, "class");
        row.noteClass = cJSON_IsNumber(cls) ? static_cast<WORD>(cls->valueint) : NOTE_CLASS_DOCUMENT;
        row.oid = store_.NewOid();
        if (const char* unid = Text(j, "unid"); *unid) {
            UNID u = nsftools::UnidFromText(unid, where);
            row.oid.File = u.File;
            row.oid.Note = u.Note;
        }
        if (const cJSON* seq = cJSON_GetObjectItemCaseSensitive(j, "sequence"); cJSON_IsNumber(seq))
            row.oid.Sequence = static_cast<DWORD>(seq->valuedouble);
        if (const cJSON* t = cJSON_GetObjectItemCaseSensitive(j, "sequence_time"))
            row.oid.SequenceTime = nsftools::TimeFromJson(t, where);
        const cJSON* modified = cJSON_GetObjectItemCaseSensitive(j, "modified");
        row.modified = modified ? nsftools::TimeFromJson(modified, where) : Now();
        row.deleted = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(j, "deleted"));
        row.owner = Text(j, "owner");
        std::vector<StoredItem> items;
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(j, "items")) items.push_back(nsftools::ItemFromJson(item, where));
        if (const char* mime = Text(j, "body_mime"); *mime) {
            std::vector<StoredItem> body = MimeBodyItems(mime);
            items.insert(items.end(), body.begin(), body.end());
        } else if (const char* file = Text(j, "body_mime_file"); *file) {
            std::vector<StoredItem> body = MimeBodyItems(nsftools::ReadInput(Below(base_, file, where).string()));
            items.insert(items.end(), body.begin(), body.end());
        }
        if (const char* html = Text(j, "body_html_file"); *html) {
            items.push_back(HtmlBody(Below(base_, html, where), where));
        } else if (const char* text = Text(j, "body_html"); *text) {
            std::string pattern = (fs::temp_directory_path() / "nsfseed-XXXXXX").string();
            if (!mkdtemp(pattern.data())) throw ToolError{where + ": cannot make a temporary directory"};
            fs::path page = fs::path(pattern) / "body.html";
            try {
                WriteFile(page, text, 0600);
                items.push_back(HtmlBody(page, where));
            } catch (...) {
                fs::remove_all(pattern);
                throw;
            }
            fs::remove_all(pattern);
        }
        std::vector<std::pair<std::string, std::string>> attachments;
        const cJSON* a = nullptr;
        cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(j, "attachments")) {
            const std::string named = Text(a, "name");
            if (named.empty() || named.find_first_of("/\\") != std::string::npos)
                throw ToolError{where + ": an attachment needs a bare name"};
            const std::string name = nsftools::NameFromJson(named);
            bool given = cJSON_GetObjectItemCaseSensitive(a, "hex") != nullptr;
            std::string bytes = given ? nsftools::Unhex(Text(a, "hex"), where)
                                : cJSON_GetObjectItemCaseSensitive(a, "file")
                                    ? nsftools::ReadInput(Below(base_, Text(a, "file"), where).string())
                                    : std::string(Text(a, "text"));
            if (!given) {
                AttachmentInfo info;
                info.name = name;
                info.size = static_cast<DWORD>(bytes.size());
                info.created = info.modified = row.modified;
                items.push_back({"$FILE", TYPE_OBJECT, ITEM_SUMMARY, MakeAttachmentInfo(info)});
            }
            attachments.emplace_back(name, std::move(bytes));
        }
        const cJSON* o = nullptr;
        cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(j, "ole_objects")) {
            nsfseed::OleObject object = nsfseed::SeedOleObject(o, row.modified, where);
            items.insert(items.end(), object.items.begin(), object.items.end());
            attachments.emplace_back(object.name, std::move(object.compoundFile));
        }
        try {
            store_.SaveNote(row, items);
        } catch (const sqlitedb::Error&) {
            throw ToolError{where + ": cannot store the note (is its UNID taken?)"};
        }
        for (const auto& [name, bytes] : attachments) store_.PutAttachment(row.id, name, bytes);
        byUnid_[nsftools::UnidText(UNID{row.oid.File, row.oid.Note})] = row.id;
    }

    NOTEID Find(const std::string& unid, const std::string& where) {
        auto it = byUnid_.find(nsftools::UnidText(nsftools::UnidFromText(unid, where)));
        if (it == byUnid_.end()) throw ToolError{where + ": no note " + unid};
        return it->second;
    }

    NsfStore& store_;
    fs::path base_;
    std::map<std::string, NOTEID> byUnid_;
};

}  // namespace

const char* const kUsage =
    "usage: nsfseed <description.json | -> <directory>\n"
    "Builds a Notes client directory (notes.ini, ID file) and Notes databases from\n"
    "a JSON description (docs/seed-json.md; nsfdump writes the same vocabulary).\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        std::string input = argv[1];
        cJSON* root = cJSON_Parse(nsftools::ReadInput(input).c_str());
        if (!root) throw ToolError{"the description is not JSON"};
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> owner(root, cJSON_Delete);
        fs::path base = argv[2];
        fs::create_directories(base);
        fs::path descriptionDir = input == "-" ? fs::current_path() : fs::path(input).parent_path();
        if (const cJSON* client = cJSON_GetObjectItemCaseSensitive(root, "client")) SeedClient(client, base);
        const cJSON* db = nullptr;
        int n = 0;
        cJSON_ArrayForEach(db, cJSON_GetObjectItemCaseSensitive(root, "databases")) {
            std::string where = "database " + std::to_string(n++);
            fs::path path = Below(base, Text(db, "path"), where);
            fs::create_directories(path.parent_path());
            std::unique_ptr<NsfStore> store;
            if (STATUS s = NsfStore::Create(path.string(), &store))
                throw ToolError{where + ": cannot create " + path.string() + " (status " + std::to_string(s) + ")"};
            try {
                NsfStore::Transaction tx(*store);
                DatabaseSeeder(*store, descriptionDir).Seed(db, where, path);
                tx.Commit();
            } catch (...) {
                store.reset();
                fs::remove(path);
                throw;
            }
        }
    } catch (const ToolError& e) {
        std::cerr << "nsfseed: " << e.text << "\n";
        return 1;
    } catch (const sqlitedb::Error& e) {
        std::cerr << "nsfseed: database error " << e.code << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "nsfseed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
