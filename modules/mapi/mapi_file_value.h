// Switch and logon values that name a file rather than a profile, a
// container or an entry id: an absolute path, or a drive path ("c:...").
#pragma once

#include <string>

bool NamesFile(const std::string& Value);
