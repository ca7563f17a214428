// A signed message read from a mailbox: the Internet message GroupWise keeps
// with it ("mime.822") holds the signed entity that the item's own text and
// attachments no longer verify as.
#pragma once

#include "mdat.h"

// Reads the record's "mime.822" part and, when it is a clear-signed message,
// adds its signed entity to the record, for the writers that keep the
// signature. Nothing changes for any other message.
void KeepSignedEntityOfMime(mdat* Record, const char* WorkDir);
