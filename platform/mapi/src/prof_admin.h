// The service administration of a profile, shared by the profile
// administration and by sessions (whose services join the open session).
#pragma once

#include <memory>

#include "mapi/mapi_admin.h"
#include "profile.h"

namespace mapi {

IMsgServiceAdmin* NewServiceAdmin(std::shared_ptr<ProfileData> profile);

}  // namespace mapi
