// Messages and attachments of a personal folders file, read-only.
#pragma once

#include <cstdint>
#include <memory>

#include "../prop_object.h"
#include "pst_item.h"

namespace mapi::pst {

// A message of a folder (entryId its node identifier) or an embedded one
// (entryId 0, outerCodePage that of the message holding it). Throws
// MAPI_E_CORRUPT_DATA when its values cannot be read.
IMessage* NewPstMessage(std::shared_ptr<PstFile> file, ItemPtr item, std::uint32_t entryId, int outerCodePage = 0);

// The row values a contents table answers for a message item.
Value MessageRowValue(const PstFile& file, std::uint32_t id, const ItemValues& values, ULONG propId);

}  // namespace mapi::pst
