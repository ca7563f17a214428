// The HTML body of a GroupWise item rebuilt from its Internet form (the
// "mime.822" or "Header" attachment), and the content ids its inline images
// are referred to by.
#pragma once

#include "mdat.h"

#include <string>

// Whether Text begins with Prefix, letters in either case.
bool StartsNoCase(const std::string& Text, const char* Prefix);

// Cuts the record's last headers part to its header block and makes the HTML
// body found in the MIME text the record's HTML part (replacing the last
// HTML part, or appended as "Text.htm"). A record without a headers part, or
// whose files cannot be read or written, keeps what it had.
void CutMime(mdat* Record, const char* WorkDir);

// Gives the record's file parts, in order, the "cid:" ids its first HTML
// part refers to, in the order found. 1 when ids were found, else 0.
int ScanForcid(mdat* Record, const char* WorkDir);
