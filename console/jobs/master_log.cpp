#include "master_log.h"

#include <cstdarg>
#include <cstdio>

void LogMasterLine(MasterLog& log, const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log.Line(line);
}
