// Writes a small ExpressIT folder directory through the test fixture, for a
// user to try the ExpressIT source on: the inbox file, a folder with a
// subfolder level and an attached text file.
//
//   mhs_sample DIR
#include "fld_fixture.h"
#include "program_usage.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: mhs_sample DIR\n"
    "Writes a small ExpressIT folder directory into DIR (which must exist):\n"
    "mail.dat (the inbox, \"ExpressIT Inbox\"), PROJ.A.FLD (the folder PROJ/A)\n"
    "and PLAN.TXT, the file one of its messages carries as plan.txt.\n";

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    std::ofstream plan(dir + "PLAN.TXT", std::ios::binary);
    plan << "phase 1\nphase 2\n";
    plan.close();
    const bool written =
        !plan.fail() && WriteFld(dir + "mail.dat", {FldMemo("Welcome", "The new system is ready.", "", "")}) &&
        WriteFld(dir + "PROJ.A.FLD", {FldMemo("Plan", "See the plan.", "PLAN.TXT", "plan.txt"),
                                      FldMemo("Minutes", "Notes of the meeting.", "", "")});
    if (written) return 0;
    std::fprintf(stderr, "mhs_sample: cannot write the folder files in %s\n", dir.c_str());
    return 1;
}
