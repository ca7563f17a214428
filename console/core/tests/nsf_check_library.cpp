// A stand-in for the Notes module's database check, for the console's
// loader: a path holding "mail" is a mail file, one holding "names" an
// address book; MailWanted 2 counts a start of the runtime.
#include <cstring>

namespace {
int gStarts = 0;
}

extern "C" __attribute__((visibility("default"))) int com_NSFCheck(const char* path, int mail, int book) {
    if (mail == 2) {
        ++gStarts;
        return 0;
    }
    return (mail && std::strstr(path, "mail")) || (book && std::strstr(path, "names")) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int NsfCheckStarts() { return gStarts; }
