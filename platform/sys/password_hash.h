// The salted PBKDF2-HMAC-SHA256 hash that stores and ID files keep in place
// of a password, so no file ever holds the password itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// Fills hash with size bytes derived from password and salt; false when
// OpenSSL refuses (an iteration count of 0, or beyond an int).
bool DerivePasswordHash(std::string_view password, std::string_view salt, unsigned iterations, size_t size,
                        std::string* hash);

}  // namespace sys
