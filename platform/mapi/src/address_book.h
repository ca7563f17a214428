// The address book a session opens, over the containers of its servers.
#pragma once

#include <vector>

#include "mapi/mapi_addrbook.h"
#include "mapi/mapi_servers.h"

namespace mapi {

IAddrBook* NewAddressBook(std::vector<AddressContainer> containers);

}  // namespace mapi
