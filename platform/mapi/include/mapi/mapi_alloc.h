// Buffers of the MAPI stand-in. A buffer from MAPIAllocateBuffer may own
// further blocks from MAPIAllocateMore; MAPIFreeBuffer of the first frees them
// all, so a record with pointers into its own storage goes with one call.
#pragma once

#include "mapi_codes.h"
#include "mapi_types.h"

namespace mapi {

HRESULT MAPIAllocateBuffer(ULONG cbSize, void** lppBuffer);
HRESULT MAPIAllocateMore(ULONG cbSize, void* lpObject, void** lppBuffer);
ULONG MAPIFreeBuffer(void* lpBuffer);

// Frees every row's values and the row set itself.
void FreeProws(SRowSet* lpRows);

// Copies a value into new storage owned by the buffer lpObject (pointers in
// the value are deep-copied).
HRESULT CopyPropValue(const SPropValue& from, void* lpObject, SPropValue* to);

}  // namespace mapi
