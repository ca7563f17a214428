#include "archive_logon.h"

#include "module.h"
#include "velcore.h"

#include <cstdio>

int ArchiveAddressFileLogon(const char* Path, int Reader) {
    if (!Reader) return com_ValidateOutputDir(Path, 0) ? LOGON_OK : LOGON_BAD_DATABASE;
    std::FILE* f = std::fopen(Path, "rb");
    if (!f) return LOGON_BAD_DATABASE;
    std::fclose(f);
    return LOGON_OK;
}
