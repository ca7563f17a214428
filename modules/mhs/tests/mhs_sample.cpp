// Writes a small ExpressIT folder directory through the test fixture, for a
// user to try the ExpressIT source on: the inbox file, a folder with a
// subfolder level and an attached text file.
//
//   mhs_sample DIR
#include "fld_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: mhs_sample DIR\n"
    "Writes a small ExpressIT folder directory into DIR (which must exist):\n"
    "mail.dat (the inbox, \"ExpressIT Inbox\"), PROJ.A.FLD (the folder PROJ/A)\n"
    "and PLAN.TXT, the file one of its messages carries as plan.txt.\n";

FldFixture Memo(const std::string& subject, const std::string& text, const std::string& attachFile,
                const std::string& attachName) {
    FldFixture memo;
    memo.senderName = "Ann";
    memo.senderField = "Ann {ann@example.com}";
    memo.subject = subject;
    memo.lines = {"TO: Bob {bob@example.com}", "", text};
    memo.attachFile = attachFile;
    memo.attachName = attachName;
    return memo;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    std::ofstream plan(dir + "PLAN.TXT", std::ios::binary);
    plan << "phase 1\nphase 2\n";
    plan.close();
    const bool written =
        !plan.fail() && WriteFld(dir + "mail.dat", {Memo("Welcome", "The new system is ready.", "", "")}) &&
        WriteFld(dir + "PROJ.A.FLD", {Memo("Plan", "See the plan.", "PLAN.TXT", "plan.txt"),
                                      Memo("Minutes", "Notes of the meeting.", "", "")});
    if (written) return 0;
    std::fprintf(stderr, "mhs_sample: cannot write the folder files in %s\n", dir.c_str());
    return 1;
}
