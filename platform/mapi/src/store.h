// A message store over one store file.
#pragma once

#include <memory>

#include "mapi/mapi_interfaces.h"
#include "store_db.h"

namespace mapi {

IMsgStore* NewStore(std::shared_ptr<StoreDb> db);

}  // namespace mapi
