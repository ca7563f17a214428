// mapiseed: builds MAPI stores from a JSON description, for tests and the
// demo.
//
//   mapiseed <description.json | -> <new store file>
//   mapiseed --setup <setup.json | ->
//
// A store description:
//   {"display_name": "Mailbox - Ann", "ansi_only": false, "top_name": "Top of Personal Folders",
//    "folders": [{"name": "Inbox", "class": "IPF.Note", "receive": true,
//                 "props": {...}, "messages": [...], "folders": [...]}],
//    "messages": [...]}
// "top_name" and "messages" are the top folder's own name and messages.
// A message is {"props": {...}, "recipients": [{...}], "attachments":
// [{"props": {...}, "embedded": message}]}, or {"msg_file": "a.msg"} for the
// message of a .msg file (with any "props" set over it); property keys and values are
// described in prop_json.h. Folders are created first, so any value may name
// any folder by its path.
//
// A set-up, made in $VELMORA_APPDATA and $VELMORA_CONFIG_DIR:
//   {"servers": [{"name": "EXCH01",
//                 "mailboxes": [{"name": "ann", "store": {store description},
//                                "archives": [{"guid": "...", "store": {...}}]}],
//                 "address_book": [{"display_name": "Global Address List",
//                                   "entries": [{"display_name": "...", "smtp_address": "...",
//                                                "email_address": "/o=...", "addrtype": "EX"}]}]}],
//    "profiles": [{"name": "Outlook", "default": true,
//                  "services": [{"service": "MSUPST MS", "display_name": "...",
//                                "section": {"0x6700001E": "/path/a.pst"}}],
//                  "global": {"0x66230003": 43}}]}
// Services are configured as a module configures them, so a PST file named
// there is opened or made, and a mailbox must exist on its server.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "program_usage.h"
#include "store_seed.h"
#include "tool_support.h"

namespace {

// The JSON object of a file or of standard input; null when it is none.
cJSON* ReadDescription(const std::string& input) {
    std::stringstream text;
    if (input == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::cerr << "mapiseed: cannot read " << input << "\n";
            return nullptr;
        }
        text << in.rdbuf();
    }
    cJSON* root = cJSON_Parse(text.str().c_str());
    if (!cJSON_IsObject(root)) {
        std::cerr << "mapiseed: " << input << " is not a JSON object\n";
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

}  // namespace

const char* const kUsage =
    "usage: mapiseed <description.json | -> <new store file>\n"
    "       mapiseed --setup <setup.json | ->\n"
    "Builds a MAPI store file from a JSON description, or with --setup the MAPI\n"
    "profiles, server mailboxes and address books of this user (docs/seed-json.md;\n"
    "mapidump writes the same vocabulary).\n";

int main(int argc, char** argv) {
    bool setup = argc == 3 && std::string(argv[1]) == "--setup";
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::string input = setup ? argv[2] : argv[1], storePath = setup ? "" : argv[2];
    cJSON* root = ReadDescription(input);
    if (!root) return 1;
    int rc = 0;
    bool created = false;
    try {
        if (setup) SeedSetup(root);
        else SeedStoreFile(root, storePath, &created);
    } catch (const mapijson::ToolError& e) {
        std::cerr << "mapiseed: " << e.text << "\n";
        if (created) std::remove(storePath.c_str());  // no half-built store is left behind
        rc = 1;
    }
    cJSON_Delete(root);
    return rc;
}
