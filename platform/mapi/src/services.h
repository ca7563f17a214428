// The message services a profile may hold and what configuring one does:
// a personal folders file is opened or made, a server mailbox is looked up.
#pragma once

#include <string>

#include "profile.h"

namespace mapi {

// "MSUPST MS", "MSPST MS" or "MSEMS".
bool IsKnownService(const std::string& name);

// The store file of a service; MAPI_E_NOT_FOUND while it has none (not yet
// configured, or its mailbox is gone).
HRESULT ServiceStorePath(const ServiceRecord& service, std::string* path);

// The name the session's tables show for a service's store.
std::string ServiceStoreName(const ServiceRecord& service, const std::string& storeDisplayName);

// Sets values in a service's section and checks or makes its store; the
// section changes only on success. Password values are used, never kept: a
// store that is opened with its password is marked unlocked in the profile.
// MAPI_E_EXTENDED_ERROR comes with errorText, which names the file or
// mailbox.
HRESULT ConfigureService(ProfileData& profile, ServiceRecord& service, ULONG count, const SPropValue* values,
                         std::string* errorText);

// True when a value of this type may stand in a profile section.
bool IsSectionType(ULONG type);

// A text with its control characters shown as '?', for error texts.
std::string Printable(std::string text);

}  // namespace mapi
