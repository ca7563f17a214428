// CopyTo of a message read from a personal folders file into a writable
// message of another store (a .msg file's): through the destination's own
// calls, named values carried over by name.
#pragma once

#include "mapi/mapi_interfaces.h"

namespace mapi::pst {

// Values (but the excluded ones), recipients and attachments with their
// embedded messages; PR_MESSAGE_RECIPIENTS or PR_MESSAGE_ATTACHMENTS in
// exclude leaves those out. The destination keeps them pending until saved.
HRESULT CopyMessage(IMessage* from, const SPropTagArray* exclude, IMessage* to);

}  // namespace mapi::pst
