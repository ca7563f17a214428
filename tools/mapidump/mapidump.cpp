// mapidump: writes a MAPI store file, or a whole set-up of servers and
// profiles, as JSON in the form mapiseed reads, so tests and the demo
// compare stores as data. A .msg file (a compound file) gives its message.
//
//   mapidump <store file | .msg file> [output.json | -]
//   mapidump --setup [output.json | -]
#include <fstream>
#include <iostream>
#include <string>

#include "msg_file.h"
#include "program_usage.h"
#include "store_dump.h"
#include "tool_support.h"

const char* const kUsage =
    "usage: mapidump <store file | .msg file> [output.json | -]\n"
    "       mapidump --setup [output.json | -]\n"
    "Dumps a MAPI store file (also a real PST file, or a .msg file) as JSON in\n"
    "mapiseed's vocabulary (docs/seed-json.md); with --setup, the MAPI profiles,\n"
    "server mailboxes and address books of this user.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2 || argc > 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::string input = argv[1], output = argc == 3 ? argv[2] : "-";
    cJSON* root = nullptr;
    try {
        root = input == "--setup"                    ? DumpSetup()
               : mapijson::IsCompoundFile(input) ? DumpMsgFile(input)
                                                 : DumpStoreFile(input);
    } catch (const mapijson::ToolError& e) {
        std::cerr << "mapidump: " << e.text << "\n";
        return 1;
    }
    char* text = cJSON_Print(root);
    cJSON_Delete(root);
    bool ok = text != nullptr;
    if (ok && output == "-") {
        std::cout << text << "\n";
        ok = static_cast<bool>(std::cout.flush());
    } else if (ok) {
        std::ofstream out(output, std::ios::binary);
        out << text << "\n";
        out.close();
        ok = static_cast<bool>(out);
    }
    cJSON_free(text);
    if (!ok) std::cerr << "mapidump: cannot write " << output << "\n";
    return ok ? 0 : 1;
}
