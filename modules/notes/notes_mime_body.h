// The MIME body of a mail note (MIME import mode): the record's text and
// HTML bodies as alternatives and its inline images, written as one message
// file that the client stores as the note's native MIME body.
#pragma once

#include <cstdio>
#include <string>

#include "mdat.h"

// One file part with a content id: an inline image of the body, or (Inline
// false) an attachment; its content type from the name's extension. False
// when the part file cannot be read or the write fails.
bool AddContentIdMimePart(std::FILE* Out, const char* PartPath, const char* Boundary, const char* ContentId,
                          const char* PartName, bool Inline);

// Writes "%smsgmime.tmp" from the text body file (LMBCS, may be empty or
// missing), the HTML body file in HtmlCharset and the record's inline image
// parts; its path, or empty after a failure (logged, nothing left behind).
std::string WriteMimeBody(const mdat* Record, const char* WorkDir, const std::string& TextPath,
                          const std::string& HtmlPath, const char* HtmlCharset);

// Writes "%smsgmime.tmp" with the body of an S/MIME record as the codec
// writes it (a clear-signed message's entity as it came, an encrypted or
// opaque-signed one's PKCS#7 part), which the client stores as it is, so the
// message still verifies or decrypts; its path, or empty when the record is
// no S/MIME message or after a failure (logged, nothing left behind).
std::string WriteSmimeMimeBody(const mdat* Record, const char* WorkDir);

// Whether a part is attached even though it has a content id: its name
// holds ".pdf" or, under /D284, one of the common document extensions.
bool ForcedAttachment(const char* PartName);
// An image of the HTML body: a file part of the top-level record with a
// content id, not forced, not marked as an attachment. The body carries it,
// not the attachments.
bool IsBodyImage(const mdat_part* Part);
// A file the message came with as an attachment that also carries a content
// id: a MIME body keeps it as an attachment part with its id.
bool IsContentIdAttachment(const mdat_part* Part);
