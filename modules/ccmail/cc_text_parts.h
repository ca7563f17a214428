// Text parts of cc:Mail records are ISO 8859-1; the record carries UTF-8.
#pragma once

#include "mdat.h"

// Rewrites the part file of every PART_TEXT part in UTF-8, line by line,
// through a work file. Len keeps the stored size.
void ConvertTextParts(mdat* Record, const char* WorkDir);
