// Tag lists handed out in MAPI buffers.
#pragma once

#include <vector>

#include "mapi/mapi_codes.h"
#include "mapi/mapi_types.h"

namespace mapi {

// Copies a tag list into a new buffer.
HRESULT NewTagArray(const std::vector<ULONG>& tags, SPropTagArray** out);
// Whether the list names the property id (in any type).
bool TagListed(const SPropTagArray* tags, ULONG propId);

}  // namespace mapi
