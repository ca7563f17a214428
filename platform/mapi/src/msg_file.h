// Messages in .msg files: read from and written to a compound-file storage.
#pragma once

#include <ole/ole.h>

#include "message_data.h"
#include "store_db.h"

namespace mapi {

// Reads the message of a .msg root storage. Named properties of the file are
// entered into db's map and their values carried under db's ids. Answers
// MAPI_E_CORRUPT_DATA when the storage holds no .msg message.
HRESULT ReadMsgFile(ole::IStorage* root, StoreDb& db, MessageData* data);

// Writes data into an empty .msg root storage (not committed). Texts are
// written as Unicode values, or without `unicode` as 8-bit ones.
HRESULT WriteMsgFile(const MessageData& data, StoreDb& db, bool unicode, ole::IStorage* root);

}  // namespace mapi
