/*
 * Turns Notes statuses into warning lines that carry the client's error text. It keeps the last
 * error line and a halt flag, which later calls read through LastNotesError and NotesHalted. It
 * also gives the current time as a FILETIME.
 */
#include "notes_log.h"

#include "filetime_ticks.h"
#include "notes/notes_status.h"
#include "velcore.h"

#include <cstdio>
#include <ctime>

namespace {

std::string gLastError;
bool gHalted = false;

std::string ErrorLine(const char* Label, notes::STATUS Status) {
    const notes::STATUS masked = Status & notes::ERR_MASK;
    char text[500] = "";
    notes::ErrorTextGet(masked, text, sizeof text);
    char line[700];
    std::snprintf(line, sizeof line, "VL Warning: Notes error %lu at %s: %s", static_cast<unsigned long>(masked),
                  Label, text);
    return line;
}

}  // namespace

void LogNotesError(const char* Label, notes::STATUS Status) {
    gLastError = ErrorLine(Label, Status);
    com_Log("%s", gLastError.c_str());
    // The flag is only ever set here, so a single compacting answer stays visible for the rest of
    // the process.
    if ((Status & notes::ERR_MASK) == notes::ERR_COMPACTING) gHalted = true;
}

void LogNotesWarning(const char* Label, notes::STATUS Status) { com_Log("%s", ErrorLine(Label, Status).c_str()); }

void LogDate(const char* Label, const FILETIME* Date) {
    char text[64] = "";
    com_FileTimeToText(Date, text, sizeof text);
    com_Log("%s: %s", Label, text);
}

const std::string& LastNotesError() { return gLastError; }
bool NotesHalted() { return gHalted; }

FILETIME NotesNowFileTime() {
    // Seconds from 1601 to 1970.
    constexpr uint64_t kUnixEpochSeconds = 11644473600ULL;
    // std::time gives whole seconds, so the FILETIME never carries a sub-second part.
    return TicksToFileTime((static_cast<uint64_t>(std::time(nullptr)) + kUnixEpochSeconds) * kTicksPerSecond);
}
