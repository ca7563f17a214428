// Splitting a MIME message into its parts and reading a part's headers.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "notes/notes_types.h"

namespace notes {

struct MimeSegment {
    WORD kind;  // MIME_PART_*
    std::string_view bytes;
};

// The parts of a message in order; joined they are the message.
std::vector<MimeSegment> SplitMime(std::string_view message);

struct MimeEntity {
    std::map<std::string, std::string> headers;  // lower-case names, unfolded values
    std::string_view body;
};
// The headers and body of an entity segment (its delimiter line skipped).
MimeEntity ReadMimeEntity(std::string_view segment, bool hasDelimiter);
// A parameter of a header value ("text/plain; charset=utf-8"); empty when absent.
std::string MimeParameter(std::string_view value, std::string_view name);
// The media type, lower-case, without parameters.
std::string MimeMediaType(std::string_view contentType);

}  // namespace notes
