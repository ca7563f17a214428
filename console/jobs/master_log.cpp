/*
 * Formats printf-style arguments into a 4096-byte buffer, so vsnprintf cuts longer text to 4095
 * characters. The text is either returned or passed to a MasterLog's Line.
 */
#include "master_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string FormatArguments(const char* format, va_list args) {
    char line[4096];
    std::vsnprintf(line, sizeof line, format, args);
    return line;
}

}  // namespace

std::string FormatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = FormatArguments(format, args);
    va_end(args);
    return line;
}

void LogMasterLine(MasterLog& log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatArguments(format, args);
    va_end(args);
    log.Line(line);
}
