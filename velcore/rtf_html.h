// RTF to HTML: the HTML an RTF document encapsulates, or simple HTML made from
// native RTF.
#pragma once

#include <string>
#include <string_view>

namespace velcore {

enum class RtfKind { NotRtf, Html, Text, Native };

// Converts an RTF document; html gets UTF-8 HTML for the kinds Html and
// Native. Groups nest to a fixed depth (deeper ones keep their parent's
// state), \bin data is skipped within the input, and unbalanced braces end
// the document.
RtfKind RtfToHtml(std::string_view rtf, std::string& html);

}  // namespace velcore
