// oefixture: writes Outlook Express store files for tests.
//
//   oefixture dbx [--cut] <out.dbx> <message>[:order=1,3,2][:missing][:loop] ...
//   oefixture mbx [--jmf6] <out.mbx> <message> ...
//   oefixture nch [--tail N] <folders.nch> <display name>=<file name> ...
//
// A message argument names a file holding one message. For DBX files,
// :order lays the message's blocks in that file order (chain positions from
// 1), :missing blanks the second block of its chain, :loop points its last
// block back at its first, and --cut ends the file halfway through the last
// block. --jmf6 gives an MBX file its 100-byte header. --tail adds N bytes of
// a record cut by the end of the file.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbx_writer.h"
#include "mbx_writer.h"
#include "program_usage.h"

namespace {

using namespace oefixture;

struct UsageError {
    std::string text;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError{"cannot read " + path};
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw UsageError{"cannot read " + path};
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw UsageError{"cannot write " + path};
}

int ParseNumber(const std::string& text) {
    size_t used = 0;
    int n = -1;
    try {
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || n < 0) throw UsageError{"bad number " + text};
    return n;
}

std::vector<int> ParseOrder(const std::string& text) {
    std::vector<int> order;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) order.push_back(ParseNumber(item));
    return order;
}

// "path[:order=..][:missing][:loop]"; the path itself may not hold ':'.
DbxMessage ParseDbxMessage(const std::string& arg) {
    size_t colon = arg.find(':');
    DbxMessage m;
    m.bytes = ReadFile(arg.substr(0, colon));
    while (colon != std::string::npos) {
        size_t next = arg.find(':', colon + 1);
        std::string option = arg.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        colon = next;
        if (option.rfind("order=", 0) == 0) m.blockOrder = ParseOrder(option.substr(6));
        else if (option == "missing") m.fault = ChainFault::Missing;
        else if (option == "loop") m.fault = ChainFault::Loop;
        else throw UsageError{"unknown message option " + option};
    }
    return m;
}

int Run(std::vector<std::string> args) {
    if (args.size() < 2) throw UsageError{};
    const std::string kind = args[0];
    args.erase(args.begin());
    auto flag = [&](const std::string& name) {
        if (args.empty() || args[0] != name) return false;
        args.erase(args.begin());
        return true;
    };
    if (kind == "dbx") {
        bool cut = flag("--cut");
        if (args.empty()) throw UsageError{};
        std::vector<DbxMessage> messages;
        for (size_t i = 1; i < args.size(); ++i) messages.push_back(ParseDbxMessage(args[i]));
        WriteFile(args[0], BuildDbx(messages, cut));
    } else if (kind == "mbx") {
        bool jmf6 = flag("--jmf6");
        if (args.empty()) throw UsageError{};
        std::vector<std::string> messages;
        for (size_t i = 1; i < args.size(); ++i) messages.push_back(ReadFile(args[i]));
        WriteFile(args[0], BuildMbx(messages, jmf6));
    } else if (kind == "nch") {
        size_t tail = 0;
        if (flag("--tail")) {
            if (args.empty()) throw UsageError{};
            tail = static_cast<size_t>(ParseNumber(args[0]));
            args.erase(args.begin());
        }
        if (args.empty()) throw UsageError{};
        std::vector<NchFolder> folders;
        for (size_t i = 1; i < args.size(); ++i) {
            size_t eq = args[i].find('=');
            if (eq == std::string::npos) throw UsageError{"expected <display name>=<file name>: " + args[i]};
            folders.push_back({args[i].substr(0, eq), args[i].substr(eq + 1)});
        }
        WriteFile(args[0], BuildFoldersNch(folders, tail));
    } else {
        throw UsageError{};
    }
    return 0;
}

}  // namespace

const char* const kUsage =
    "usage: oefixture dbx [--cut] <out.dbx> <message>[:order=1,3,2][:missing][:loop] ...\n"
    "       oefixture mbx [--jmf6] <out.mbx> <message> ...\n"
    "       oefixture nch [--tail N] <folders.nch> <display name>=<file name> ...\n"
    "Writes Outlook Express DBX, MBX and folders.nch files for tests, with chosen\n"
    "block orders and broken chains.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        if (e.text.empty()) {
            std::cerr << kUsage;
            return 2;
        }
        std::cerr << "oefixture: " << e.text << "\n";
    } catch (const std::logic_error& e) {
        std::cerr << "oefixture: " << e.what() << "\n";
    }
    return 1;
}
