/*
 * Turns a directory reader's finding into its logon answer. When no files were found, stat picks
 * which of three causes is logged.
 */
#include "archive_source_dir.h"

#include "module.h"
#include "velcore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

int ArchiveSourceDirectoryLogon(const std::string& dir, bool holdsFiles, const char* directory, const char* files) {
    if (holdsFiles) return LOGON_OK;
    struct stat st{};
    // A failed stat logs errno's text.
    if (::stat(dir.c_str(), &st) != 0)
        com_Log("VL Error: the %s %s cannot be read: %s", directory, dir.c_str(), std::strerror(errno));
    else if (!S_ISDIR(st.st_mode))
        com_Log("VL Error: the %s %s is not a directory", directory, dir.c_str());
    else
        com_Log("VL Error: the %s %s holds no %s", directory, dir.c_str(), files);
    return LOGON_BAD_DATABASE;
}
