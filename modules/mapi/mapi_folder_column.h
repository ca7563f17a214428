// One column of a folder's contents table, read in batches.
#pragma once

#include "mapi/mapi.h"

#include <functional>

// Calls Each with the value of Tag of every message of Folder and the
// message's entry id (PT_ERROR when the row has none); rows without Tag are
// passed over. Answers S_OK, or the failure that ended the reading.
mapi::HRESULT ForEachColumnValue(
    mapi::IMAPIFolder* Folder, mapi::ULONG Tag,
    const std::function<void(const mapi::SPropValue& Value, const mapi::SPropValue& EntryId)>& Each);
