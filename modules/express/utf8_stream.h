// Whether a file's text is UTF-8, read in chunks so that a file of any size
// takes a fixed amount of memory.
#pragma once

#include <cstdio>

// Whether the bytes of in, from where it stands to its end, are all UTF-8
// sequences (plain ASCII is). False as well when the file cannot be read.
// Leaves in at its end.
bool RestIsUtf8(FILE* in);
