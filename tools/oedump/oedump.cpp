// oedump: prints an Outlook Express store (the store API stand-in's
// directory) as JSON, read through the store API as the module reads it.
//
//   oedump [--eml DIR] <store directory> [<out.json> | -]
//
//   {"folders": [{"id": 1, "parent": 0, "name": "Inbox", "path": "Inbox",
//                 "count": 2,
//                 "messages": [{"unread": true, "size": 1234, "sha256": "...",
//                               "subject": "...", "message_id": "<...>",
//                               "eml": "1/1.eml"}]}],
//    "problems": ["3: folder metadata missing"]}
// Folders come in walk order (each folder before its subfolders); "path"
// joins the names with '/'. Subject and Message-ID are the raw header
// values, unfolded. With --eml every message is also written to
// DIR/<folder id>/<n>.eml. "problems" lists what the store API passes over in
// a hand-edited store.
#include <cjson/cJSON.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "com/com_object.h"
#include "dir_paths.h"
#include "header_fields.h"
#include "oeapi/oeapi.h"
#include "oeapi/oeapi_check.h"
#include "oeapi/oeapi_source.h"
#include "program_usage.h"
#include "tool_support.h"

namespace {

using namespace oeapi;

constexpr LONG kChunk = 64000;

using oetools::Check;
using DumpError = oetools::ToolError;

class Dumper {
public:
    explicit Dumper(std::string emlDir) : emlDir_(std::move(emlDir)) {}

    void Walk(IFolder* folder, LONG parent, const std::string& prefix, cJSON* out) {
        LONG id = 0, count = 0;
        Check(folder->GetId(&id), "GetId");
        com::Bstr name;
        Check(folder->GetName(&name.p), "GetName of folder " + std::to_string(id));
        std::string utf8 = com::Utf16ToUtf8(com::View(name.p));
        std::string path = prefix.empty() ? utf8 : prefix + "/" + utf8;
        Check(folder->GetMessageCount(&count), "GetMessageCount of " + path);
        cJSON* f = cJSON_CreateObject();
        cJSON_AddItemToArray(out, f);
        cJSON_AddNumberToObject(f, "id", id);
        cJSON_AddNumberToObject(f, "parent", parent);
        cJSON_AddStringToObject(f, "name", utf8.c_str());
        cJSON_AddStringToObject(f, "path", path.c_str());
        cJSON_AddNumberToObject(f, "count", count);
        Messages(folder, id, path, cJSON_AddArrayToObject(f, "messages"));

        com::Ref<IFolder> sub;
        HRESULT hr = folder->GetFirstSubFolder(&sub.p);
        while (hr == com::S_OK) {
            Walk(sub.p, id, path, out);
            com::SafeRelease(sub.p);
            hr = folder->GetNextSubFolder(&sub.p);
        }
        Check(hr, "subfolders of " + path);
    }

private:
    void Messages(IFolder* folder, LONG folderId, const std::string& path, cJSON* out) {
        com::Ref<IMessage> message;
        HRESULT hr = folder->GetFirstMessage(&message.p);
        for (int n = 1; hr == com::S_OK; ++n) {
            cJSON* m = cJSON_CreateObject();
            cJSON_AddItemToArray(out, m);
            Message(message.p, folderId, n, path, m);
            com::SafeRelease(message.p);
            hr = folder->GetNextMessage(&message.p);
        }
        Check(hr, "messages of " + path);
    }

    // Streams the source once: into the hash, the header reader and the
    // .eml file.
    void Message(IMessage* message, LONG folderId, int n, const std::string& path, cJSON* out) {
        std::string where = path + " message " + std::to_string(n);
        LONG flags = 0;
        Check(message->GetState(&flags), "GetState of " + where);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!hash || !EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr)) throw DumpError{"SHA-256 unavailable"};
        std::string relative = std::to_string(folderId) + "/" + std::to_string(n) + ".eml";
        std::ofstream eml;
        if (!emlDir_.empty()) {
            std::filesystem::create_directories(emlDir_ + std::to_string(folderId));
            eml.open(emlDir_ + relative, std::ios::binary | std::ios::trunc);
            if (!eml) throw DumpError{"cannot write " + emlDir_ + relative};
        }
        oedump::HeaderFields header;
        unsigned long long size = 0;
        for (;;) {
            com::Bstr chunk;
            HRESULT hr = message->GetSource(kChunk, &chunk.p);
            Check(hr, "GetSource of " + where);
            if (hr != com::S_OK) break;
            std::string bytes;
            if (!AppendSourceBytes(chunk.p, &bytes)) throw DumpError{where + ": source character above 255"};
            size += bytes.size();
            EVP_DigestUpdate(hash.get(), bytes.data(), bytes.size());
            header.Feed(bytes);
            if (eml.is_open() && !eml.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
                throw DumpError{"cannot write " + emlDir_ + relative};
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned digestSize = 0;
        EVP_DigestFinal_ex(hash.get(), digest, &digestSize);
        if (eml.is_open()) {
            eml.close();
            if (!eml) throw DumpError{"cannot write " + emlDir_ + relative};
        }
        cJSON_AddBoolToObject(out, "unread", (flags & OE_MSG_UNREAD) != 0);
        cJSON_AddNumberToObject(out, "size", static_cast<double>(size));
        cJSON_AddStringToObject(out, "sha256", oetools::Hex(digest, digestSize).c_str());
        cJSON_AddStringToObject(out, "subject", oedump::HeaderFields::AsText(header.Value("Subject")).c_str());
        cJSON_AddStringToObject(out, "message_id", oedump::HeaderFields::AsText(header.Value("Message-ID")).c_str());
        if (!emlDir_.empty()) cJSON_AddStringToObject(out, "eml", relative.c_str());
    }

    std::string emlDir_;
};

void Dump(const std::string& root, const std::string& emlDir, cJSON* out) {
    com::Ref<IStore> store;
    Check(OpenStore(root, &store.p), "opening " + root);
    cJSON* folders = cJSON_AddArrayToObject(out, "folders");
    Dumper dumper(emlDir);
    com::Ref<IFolderEnum> top;
    Check(store->GetFolderEnum(&top.p), "GetFolderEnum");
    com::Ref<IFolder> folder;
    HRESULT hr = top->GetFirstFolder(&folder.p);
    while (hr == com::S_OK) {
        dumper.Walk(folder.p, OE_ROOT_FOLDER, "", folders);
        com::SafeRelease(folder.p);
        hr = top->GetNextFolder(&folder.p);
    }
    Check(hr, "folder walk");
    cJSON* problems = cJSON_AddArrayToObject(out, "problems");
    for (const std::string& p : CheckStore(root)) cJSON_AddItemToArray(problems, cJSON_CreateString(p.c_str()));
}

}  // namespace

const char* const kUsage =
    "usage: oedump [--eml DIR] <store directory> [<out.json> | -]\n"
    "Dumps an Outlook Express store directory as JSON in oeseed's vocabulary\n"
    "(docs/seed-json.md), with each message's digest; --eml also writes each\n"
    "message as an .eml file into DIR.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    std::string emlDir;
    int at = 1;
    if (argc > 2 && std::string(argv[1]) == "--eml") {
        emlDir = sys::WithTrailingSlash(argv[2]);
        at = 3;
    }
    if (argc - at < 1 || argc - at > 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::string root = argv[at], output = argc - at == 2 ? argv[at + 1] : "-";
    if (!std::filesystem::is_directory(root)) {
        std::cerr << "oedump: " << root << " is not a store directory\n";
        return 1;
    }
    cJSON* out = cJSON_CreateObject();
    int rc = 0;
    try {
        Dump(root, emlDir, out);
        std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(out), cJSON_free);
        if (!text) throw DumpError{"out of memory"};
        if (output == "-") {
            std::cout << text.get() << "\n";
            if (!std::cout.flush()) throw DumpError{"cannot write the standard output"};
        } else {
            std::ofstream file(output, std::ios::binary | std::ios::trunc);
            file << text.get() << "\n";
            file.close();
            if (!file) throw DumpError{"cannot write " + output};
        }
    } catch (const DumpError& e) {
        std::cerr << "oedump: " << e.text << "\n";
        rc = 1;
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "oedump: " << e.what() << "\n";
        rc = 1;
    }
    cJSON_Delete(out);
    return rc;
}
