// Writes a small cc:Mail archive directory for the demo, through the test
// encoder: two archive folders with text, attachments, a fax page, copy
// recipients and a forwarded message.
//
//   ccmail_sample DIR
#include "cc_sample_archive.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool WriteArchive(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    return !out.fail();
}

constexpr const char* kUsage =
    "usage: ccmail_sample DIR\n"
    "Writes a small cc:Mail archive directory for the demo into DIR (which must\n"
    "exist): Inbox.CCA and Projects.CCA, with text, attachments, a fax page,\n"
    "copy recipients and a forwarded message.\n";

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
    const bool inbox = WriteArchive(dir + "Inbox.CCA", cc_sample::Joined(cc_sample::InboxRecords()));
    const bool projects = WriteArchive(dir + "Projects.CCA", cc_sample::Joined(cc_sample::ProjectsRecords()));
    if (inbox && projects) return 0;
    std::fprintf(stderr, "ccmail_sample: cannot write the archives in %s\n", dir.c_str());
    return 1;
}
