// One task record as a VTODO of the task file: UID from the item's hash,
// priority, percent done, status, the title and the whole description in
// quoted-printable, start and due date when the record has them, and (with
// the codec's gEmbedCalAttach) the record's files as ATTACH properties.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <string>

// Writes the VTODO to out; the caller checks the stream. False (logged) when
// the description could not be read whole.
bool WriteVTodo(mdat& record, const std::string& workDir, FILE* out);
