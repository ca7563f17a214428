// oeseed: fills an Outlook Express store (the store API stand-in's
// directory) from a JSON description, for tests and the demo.
//
//   oeseed [--register] <description.json | -> <store directory>
//
// The description:
//   {"folders": [{"name": "Inbox",
//                 "messages": [{"eml": "msg_01.txt", "unread": true},
//                              {"text": "Subject: hi\r\n\r\nbody\r\n"}],
//                 "folders": [...]}]}
// "eml" names a message file (relative to the description's directory; to
// the current one for standard input), "text" gives the message itself (each
// character below U+0100 is one byte). Folders that exist already are
// reused. --register makes the directory the store root that the module
// finds through the registry.
#include <cjson/cJSON.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "com/com_object.h"
#include "oeapi/oeapi.h"
#include "oeapi/oeapi_source.h"
#include "program_usage.h"
#include "tool_support.h"

namespace {

using namespace oeapi;

using oetools::Check;
using SeedError = oetools::ToolError;

// The message bytes of a "text" value: UTF-8 decoded, one byte per character.
std::string TextBytes(const char* utf8, const std::string& where) {
    std::string bytes;
    for (char16_t c : com::Utf8ToUtf16(utf8)) {
        if (c > 0xFF) throw SeedError{where + ": text holds a character above U+00FF"};
        bytes += static_cast<char>(c);
    }
    return bytes;
}

class Seeder {
public:
    Seeder(IStore* store, std::filesystem::path base) : store_(store), base_(std::move(base)) {}

    void Folders(LONG parent, const cJSON* folders, const std::string& prefix) {
        const cJSON* f = nullptr;
        cJSON_ArrayForEach(f, folders) {
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(f, "name");
            if (!cJSON_IsString(name) || !*name->valuestring) throw SeedError{"a folder needs a name"};
            std::string path = prefix.empty() ? name->valuestring : prefix + "/" + name->valuestring;
            com::Bstr wide(com::SysAllocString(com::Utf8ToUtf16(name->valuestring).c_str()));
            LONG id = 0;
            Check(store_->CreateFolder(parent, wide.p, &id), "CreateFolder " + path);
            Messages(id, cJSON_GetObjectItemCaseSensitive(f, "messages"), path);
            Folders(id, cJSON_GetObjectItemCaseSensitive(f, "folders"), path);
        }
    }

private:
    void Messages(LONG folderId, const cJSON* messages, const std::string& path) {
        com::Ref<IFolder> folder;
        Check(store_->GetFolder(folderId, &folder.p), "GetFolder " + path);
        const cJSON* m = nullptr;
        int n = 0;
        cJSON_ArrayForEach(m, messages) {
            std::string where = path + " message " + std::to_string(n++);
            const cJSON* eml = cJSON_GetObjectItemCaseSensitive(m, "eml");
            const cJSON* text = cJSON_GetObjectItemCaseSensitive(m, "text");
            std::string bytes;
            if (cJSON_IsString(eml)) bytes = oetools::ReadInput((base_ / eml->valuestring).string());
            else if (cJSON_IsString(text)) bytes = TextBytes(text->valuestring, where);
            else throw SeedError{where + ": needs \"eml\" or \"text\""};
            com::Bstr source(SourceFromBytes(bytes));
            if (!source.p && !bytes.empty()) throw SeedError{where + ": out of memory"};
            com::Ref<IMessage> message;
            LONG unread = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(m, "unread")) ? 1 : 0;
            Check(folder->CreateMessage(source.p, unread, &message.p), "CreateMessage " + where);
            LONG done = 0;
            Check(message->Commit(&done), "Commit " + where);
            if (!done) throw SeedError{"Commit " + where + " did not store the message"};
        }
    }

    IStore* store_;
    std::filesystem::path base_;
};

}  // namespace

const char* const kUsage =
    "usage: oeseed [--register] <description.json | -> <store directory>\n"
    "Fills an Outlook Express store directory from a JSON description\n"
    "(docs/seed-json.md); --register makes it the store root of this user.\n";

int main(int argc, char** argv) {
    bool reg = argc > 1 && std::string(argv[1]) == "--register";
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3 + (reg ? 1 : 0)) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string input = argv[1 + reg], storeDir = argv[2 + reg];
    cJSON* root = nullptr;
    int rc = 0;
    try {
        root = cJSON_Parse(oetools::ReadInput(input).c_str());
        if (!cJSON_IsObject(root)) throw SeedError{input + " is not a JSON object"};
        std::error_code ec;
        std::string absolute = std::filesystem::absolute(storeDir, ec).string();
        if (ec) throw SeedError{"cannot resolve " + storeDir};
        com::Ref<IStore> store;
        Check(OpenStore(absolute, &store.p), "opening " + absolute);
        if (reg && !RegisterStoreRoot(absolute)) throw SeedError{"cannot register the store root"};
        std::filesystem::path base = input == "-" ? "." : std::filesystem::path(input).parent_path();
        Seeder(store.p, base).Folders(OE_ROOT_FOLDER, cJSON_GetObjectItemCaseSensitive(root, "folders"), "");
    } catch (const SeedError& e) {
        std::cerr << "oeseed: " << e.text << "\n";
        rc = 1;
    }
    cJSON_Delete(root);
    return rc;
}
