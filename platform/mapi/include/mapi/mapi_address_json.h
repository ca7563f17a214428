// The JSON form of address-book containers, shared by the servers' fixture
// files and the seed and dump tools:
//   [{"display_name": "Global Address List",
//     "entries": [{"display_name": "...", "smtp_address": "...",
//                  "email_address": "/o=...", "addrtype": "EX"}]}]
// Entry fields other than the display name may be left out.
#pragma once

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "mapi_servers.h"

namespace mapi {

cJSON* AddressBookToJson(const std::vector<AddressContainer>& containers);
// False, with a reason, for a list that is not of that form.
bool AddressBookFromJson(const cJSON* list, std::vector<AddressContainer>* containers, std::string* error);

}  // namespace mapi
