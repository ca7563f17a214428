// IExchangeManageStore of a server mailbox store: a separate object that
// keeps the store alive, answered by the store's QueryInterface.
#pragma once

#include "mapi/mapi_interfaces.h"

namespace mapi {

// Takes a reference on the store.
IExchangeManageStore* NewManageStore(IMsgStore* store);

}  // namespace mapi
