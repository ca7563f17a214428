// Native MIME bodies: an RFC 822 / MIME message kept as the note's body in
// MIME-part items ("Body", type 25), one per part in order, with
// $NoteHasNativeMIME "1" and MIME_Version "1.0", and given back whole.
//
// A MIME-part value: WORD version (2), WORD kind, then the part's bytes as
// they stand in the message, so the parts joined are the message again.
//   MIME_PART_ENTITY     a part without parts: its delimiter line (none for
//                        the message itself), headers and body
//   MIME_PART_CONTAINER  a multipart part: delimiter line, headers, preamble
//   MIME_PART_CLOSE      a closing delimiter line and the epilogue after it
#pragma once

#include "notes/notes_status.h"
#include "notes/notes_types.h"

namespace notes {

constexpr WORD MIME_PART_VERSION = 2;
constexpr WORD MIME_PART_ENTITY = 1;
constexpr WORD MIME_PART_CONTAINER = 2;
constexpr WORD MIME_PART_CLOSE = 3;

// Replaces the note's body by the message in the file at path.
STATUS MimeBodySet(NOTEHANDLE note, const char* path);
// Writes the note's MIME body as a message file; ERR_NOT_FOUND without one.
STATUS MimeBodyGet(NOTEHANDLE note, const char* path);

}  // namespace notes
