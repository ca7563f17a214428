// Read-only streams over large values of a personal folders file (bodies,
// compressed RTF, transport headers, attachment data), read from libpff in
// the caller's chunks, never loaded whole.
#pragma once

#include "mapi/mapi_interfaces.h"
#include "pff_handles.h"

namespace mapi::pst {

// A value's bytes as they stand in the file (texts in their stored form).
HRESULT NewEntryStream(IUnknown* owner, EntryPtr entry, IStream** out);
// An attachment's data.
HRESULT NewAttachmentDataStream(IUnknown* owner, ItemPtr attachment, IStream** out);

}  // namespace mapi::pst
