// Store passwords as salted check values (PBKDF2-HMAC-SHA256), so that no
// file holds a password in the clear.
#pragma once

#include <string>

namespace mapi {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh salt.
std::string MakePasswordCheck(const std::string& password);
// False also for a check value that does not parse.
bool PasswordMatches(const std::string& check, const std::string& password);

}  // namespace mapi
