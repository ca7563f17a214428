// MIME attachments (a multipart body kept as an attachment, "smime.p7m"):
// parsed into the record of the item that carries them.
#pragma once

#include "module.h"

// Parses the MIME file at Path into Record: its headers set the record's
// (those it has: a signed entity has none of a message's), its recipients
// and parts are added, and its header part is left out. 1 when it was parsed
// (the file is then deleted), 0 when it does not open, is PKCS#7 content,
// does not look like MIME or did not parse (the file is kept).
int ParseEmlAttachment(mdat* Record, const char* Path, const char* WorkDir);
