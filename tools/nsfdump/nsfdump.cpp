// nsfdump: prints Notes databases (the Notes client stand-in's files) as
// JSON in nsfseed's vocabulary (tools/nsftools/nsf_json.h), so that a dump
// seeds again and seed, dump, seed, dump give the same text.
//
//   nsfdump <database.nsf>... [-o <out.json>]
//
// Each database's "path" is its file name.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "notes/notes_faults.h"
#include "notes/notes_mime_body.h"
#include "notes/notes_mime_items.h"
#include "nsf_json.h"
#include "program_usage.h"
#include "sqlitedb/statement.h"

namespace {

using namespace notes;
using nsftools::ToolError;

cJSON* DumpDatabase(const std::string& path) {
    std::unique_ptr<NsfStore> store;
    if (STATUS s = NsfStore::Open(path, &store)) throw ToolError{"cannot open " + path + " (status " + std::to_string(s) + ")"};
    cJSON* db = cJSON_CreateObject();
    cJSON_AddStringToObject(db, "path", std::filesystem::path(path).filename().c_str());
    cJSON_AddStringToObject(db, "info", store->Info("info").c_str());
    for (const char* key : {"replica_id", "file_time"}) {
        std::string bytes = store->Info(key);
        TIMEDATE t{};
        if (bytes.size() == sizeof t) std::memcpy(&t, bytes.data(), sizeof t);
        cJSON_AddItemToObject(db, key, nsftools::TimeJson(t));
    }
    cJSON* acl = cJSON_AddArrayToObject(db, "acl");
    for (const auto& e : store->Acl()) {
        cJSON* entry = cJSON_CreateObject();
        cJSON_AddStringToObject(entry, "name", e.name.c_str());
        cJSON_AddNumberToObject(entry, "level", e.level);
        cJSON_AddStringToObject(entry, "privileges", nsftools::Hex(e.privileges).c_str());
        cJSON_AddNumberToObject(entry, "flags", e.flags);
        cJSON_AddItemToArray(acl, entry);
    }
    std::map<NOTEID, std::string> unids;
    std::vector<NoteRow> rows;
    store->EachNote(NOTE_CLASS_ALL, true, [&](const NoteRow& row) { rows.push_back(row); });
    cJSON* notes = cJSON_AddArrayToObject(db, "notes");
    for (const NoteRow& row : rows) {
        std::string unid = nsftools::UnidText(UNID{row.oid.File, row.oid.Note});
        unids[row.id] = unid;
        cJSON* n = cJSON_CreateObject();
        cJSON_AddStringToObject(n, "unid", unid.c_str());
        cJSON_AddNumberToObject(n, "class", row.noteClass);
        cJSON_AddItemToObject(n, "modified", nsftools::TimeJson(row.modified));
        cJSON_AddNumberToObject(n, "sequence", row.oid.Sequence);
        cJSON_AddItemToObject(n, "sequence_time", nsftools::TimeJson(row.oid.SequenceTime));
        cJSON_AddBoolToObject(n, "deleted", row.deleted);
        cJSON_AddStringToObject(n, "owner", row.owner.c_str());
        cJSON* items = cJSON_AddArrayToObject(n, "items");
        std::vector<StoredItem> stored = store->LoadItems(row.id);
        // A MIME body shows as its message when that is text JSON can hold.
        std::string message;
        bool mime = MimeBodyMessage(stored, &message) && nsftools::IsJsonText(message);
        for (const StoredItem& item : stored)
            if (!mime || !IsMimeBodyItem(item)) cJSON_AddItemToArray(items, nsftools::ItemToJson(item));
        if (mime) cJSON_AddStringToObject(n, "body_mime", message.c_str());
        cJSON* attachments = cJSON_AddArrayToObject(n, "attachments");
        for (const std::string& name : store->AttachmentNames(row.id)) {
            std::string bytes;
            store->GetAttachment(row.id, name, &bytes);
            cJSON* a = cJSON_CreateObject();
            cJSON_AddStringToObject(a, "name", nsftools::NameToJson(name).c_str());
            cJSON_AddStringToObject(a, "hex", nsftools::Hex(bytes).c_str());
            cJSON_AddItemToArray(attachments, a);
        }
        cJSON_AddItemToArray(notes, n);
    }
    cJSON* filings = cJSON_AddArrayToObject(db, "filings");
    for (const auto& [folder, note] : store->Filings()) {
        cJSON* f = cJSON_CreateObject();
        cJSON_AddStringToObject(f, "folder", unids[folder].c_str());
        cJSON_AddStringToObject(f, "note", unids[note].c_str());
        cJSON_AddItemToArray(filings, f);
    }
    cJSON* unread = cJSON_AddObjectToObject(db, "unread");
    for (const std::string& user : store->UnreadUsers()) {
        bool exists = false;
        cJSON* list = cJSON_AddArrayToObject(unread, user.c_str());
        for (NOTEID id : store->Unread(user, &exists)) cJSON_AddItemToArray(list, cJSON_CreateString(unids[id].c_str()));
    }
    return db;
}

}  // namespace

const char* const kUsage =
    "usage: nsfdump <database.nsf>... [-o <out.json>]\n"
    "Dumps Notes databases as JSON in nsfseed's vocabulary (docs/seed-json.md).\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    std::vector<std::string> paths;
    std::string out = "-";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) out = argv[++i];
        else paths.push_back(arg);
    }
    if (paths.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_CreateObject(), cJSON_Delete);
        cJSON* dbs = cJSON_AddArrayToObject(root.get(), "databases");
        for (const std::string& p : paths) cJSON_AddItemToArray(dbs, DumpDatabase(p));
        char* text = cJSON_Print(root.get());
        if (!text) throw ToolError{"out of memory"};
        std::string json = std::string(text) + "\n";
        cJSON_free(text);
        if (out == "-") {
            std::cout << json;
            std::cout.flush();
            if (!std::cout) throw ToolError{"cannot write the standard output"};
        } else {
            std::ofstream file(out, std::ios::binary | std::ios::trunc);
            file << json;
            file.close();
            if (!file) throw ToolError{"cannot write " + out};
        }
    } catch (const ToolError& e) {
        std::cerr << "nsfdump: " << e.text << "\n";
        return 1;
    } catch (const sqlitedb::Error& e) {
        std::cerr << "nsfdump: database error " << e.code << "\n";
        return 1;
    }
    return 0;
}
