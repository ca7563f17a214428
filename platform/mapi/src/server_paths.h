// Where the stand-in Exchange servers keep their store files (see
// mapi/mapi_servers.h).
#pragma once

#include <string>

namespace mapi {

// "$VELMORA_APPDATA/Velmora/mapi-servers/", empty when it cannot be told.
std::string ServersDir();
// True for a store file of a server mailbox or archive.
bool IsServerStorePath(const std::string& path);

}  // namespace mapi
