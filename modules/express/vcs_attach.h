// ATTACH lines of calendar entries: a named local file, or base64 content.
#pragma once

#include "mdat.h"
#include "vcs_line_reader.h"
#include "vcs_settings.h"

// Line is the ATTACH line as read (its folded lines follow in the reader).
void VcsReadAttach(const char* Line, VcsLineReader& Reader, mdat& Record, const char* WorkDir,
                   const VcsSettings& Settings);
