/*
 * Stores a note and, when the status is a database-class error, logs the errno captured right
 * after the update together with the database path.
 */
#include "notes_save.h"

#include <cerrno>
#include <cstring>

#include "notes/notes_api.h"
#include "notes/notes_status.h"
#include "notes_session.h"
#include "velcore.h"

notes::STATUS SaveNote(notes::NOTEHANDLE note) {
    // errno is cleared first, so a value left by an earlier call is not reported.
    errno = 0;
    const notes::STATUS status = notes::NSFNoteUpdate(note, 0);
    const int systemError = errno;
    if ((status & notes::ERR_MASK) == notes::ERR_DATABASE)
        com_Log("VL Error: the Notes database %s could not be written: %s", gSession.dbPath.c_str(),
                systemError ? std::strerror(systemError) : "no system error was given");
    return status;
}
