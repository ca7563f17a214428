// velcore's RTF service: RTF bodies to HTML.
#pragma once

#include "velcore.h"

// Answers of com_Convert_RTF.
enum : int {
    RTF_NOT_CONVERTED = 0,  // not RTF, or the file could not be read or written
    RTF_CONVERTED = 1,      // the HTML file was written
    RTF_IS_TEXT = -1,       // RTF that encapsulates plain text: the plain body carries it
};

// Converts the RTF file In to HTML (UTF-8). RTF that encapsulates HTML
// (\fromhtml1) gives that HTML back; other RTF becomes simple HTML
// (paragraphs, bold, italic, underline, links) with every text character
// escaped. The HTML goes to Out, or replaces In when Out is null or empty; it
// is written under a temporary name beside the target and renamed into place,
// so a failure leaves the target as it was. WorkDir is not needed and may be
// null.
VELCORE_API int com_Convert_RTF(const char* In, const char* WorkDir, const char* Out);
