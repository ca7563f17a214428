// A message store over one store file.
#pragma once

#include <memory>
#include <string>

#include "mapi/mapi_interfaces.h"
#include "store_db.h"

namespace mapi {

IMsgStore* NewStore(std::shared_ptr<StoreDb> db);

// A GetReceiveFolder answer: the entry id, and an empty explicit class when
// asked for, each in a MAPI buffer.
HRESULT AnswerReceiveFolder(const std::string& id, ULONG* cb, BYTE** eid, char** explicitClass);

}  // namespace mapi
