// Folders of a store file. Folder values are not transactional: SetProps
// writes through, SaveChanges has nothing left to do.
#pragma once

#include <cstdint>
#include <memory>

#include "mapi/mapi_interfaces.h"
#include "store_db.h"

namespace mapi {

IMAPIFolder* NewFolder(std::shared_ptr<StoreDb> db, std::int64_t id);

// The values a folder or message row answers, derived ones included.
Value FolderValue(StoreDb& db, std::int64_t id, ULONG propId);
Value MessageRowValue(StoreDb& db, std::int64_t id, ULONG propId);

}  // namespace mapi
