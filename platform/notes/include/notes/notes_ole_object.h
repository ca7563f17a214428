// Embedded OLE objects: a $OLEOBJINFO item holds a CDOLEOBJ_INFO record
// that names the object; the object itself, a compound file, is kept as a
// $FILE attachment of that name.
#pragma once

#include "notes/notes_status.h"
#include "notes/notes_types.h"

namespace notes {

// Writes the compound file of the object named objectName to path;
// ERR_NOT_FOUND when the note holds no such object.
STATUS OleObjectExtract(const char* path, NOTEHANDLE note, const char* objectName);

}  // namespace notes
