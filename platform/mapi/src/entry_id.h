// Entry ids of the SQLite store provider. An object's entry id names its
// store (the store file's unique id) and the object's row; a store's entry id
// names the provider, the store's unique id and the file.
#pragma once

#include <cstdint>
#include <string>

#include "mapi/mapi_types.h"

namespace mapi {

std::string MakeObjectEntryId(const std::string& storeUid, std::int64_t objectId);
// False when the bytes are not an object entry id of that store.
bool ParseObjectEntryId(const BYTE* bytes, ULONG cb, const std::string& storeUid,
                        std::int64_t* objectId);

// A new random 16-byte uid, for stores and message services.
std::string RandomUid();

std::string MakeStoreEntryId(const std::string& storeUid, const std::string& path);
bool ParseStoreEntryId(const BYTE* bytes, ULONG cb, std::string* storeUid, std::string* path);

}  // namespace mapi
