#include "archive_logon.h"

#include "module.h"
#include "source_file.h"
#include "velcore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int ArchiveAddressFileLogon(const char* Path, int Reader) {
    if (!Reader) return com_ValidateOutputDir(Path, 0) ? LOGON_OK : LOGON_BAD_DATABASE;
    // Looked at before it is opened: a directory opens and reads nothing, a
    // FIFO holds the open until a writer comes.
    std::string why = sys::NotARegularFile(Path);
    if (why.empty()) {
        std::FILE* f = std::fopen(Path, "rb");
        if (f) {
            std::fclose(f);
            return LOGON_OK;
        }
        why = std::strerror(errno);
    }
    com_Log("VL Error: the address book file %s cannot be read: %s", Path, why.c_str());
    return LOGON_BAD_DATABASE;
}
