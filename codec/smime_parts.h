// How a record carries an S/MIME message, so that writers give it back in the
// form that still decrypts or verifies: an opaque message (encrypted or
// signed-data) as its PKCS#7 file named "smime.p7m", a clear-signed message
// as its multipart/signed entity kept byte for byte, and a message with a
// clear-signed part deeper in its body (a list server's footer beside it) as
// its whole body kept byte for byte.
#pragma once

#include "mdat.h"

#include <string>

// The name of the part that keeps a clear-signed message's body entity: its
// Content-Type header line (multipart/signed, or the multipart that holds the
// signed part), an empty line, and the body exactly as it came. The part is
// PART_SKIP, so writers that cannot keep the signature show the message's own
// text and attachments instead.
inline constexpr char kSignedEntityPartName[] = "smime-signed-entity.eml";

// The index of Record's signed-entity part, or -1.
int SignedEntityPart(const mdat& Record);

// The smime-type of the PKCS#7 content in the file at Path ("enveloped-data",
// "signed-data", "compressed-data", "authEnveloped-data"); empty when the file
// does not begin with a PKCS#7 ContentInfo of a type S/MIME names.
std::string SmimeTypeOfFile(const char* Path);

// The media type of a multipart entity (a signed-entity part kept by a store
// as an attachment) in the file at Path, lower case: "multipart/signed", or
// the multipart holding a signed part; empty when the file does not begin
// with a header block whose Content-Type is a multipart.
std::string MultipartEntityType(const char* Path);

// Copies the signed entity whose header block is Header (its Content-Type
// line and the empty line) and whose body is the rest of the message in In
// (up to OuterBoundary's line for an embedded message) into a new PART_SKIP
// part of Record; In is put back where it was. False (logged, and the
// message marked as not read whole) when it could not be kept whole.
bool SaveSignedEntity(FILE* In, mdat* Record, const char* WorkDir, const std::string& Header,
                      const char* OuterBoundary);
