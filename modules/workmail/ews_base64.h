// base64 as EWS answers carry it (attachment contents, MIME content).
#pragma once

#include <cstddef>

// Decodes up to four characters (fewer at the end of a text) into Out:
// answers the bytes produced, 3 less one for each '='. Characters outside
// the alphabet are skipped.
int DecodeBase64Quad(const char* Quad, size_t Length, unsigned char Out[3]);

// Decodes the NUL-terminated text in place and answers the decoded length,
// whatever the text's length.
int DecodeBase64Text(char* Text);
