/*
 * Derives a key of size bytes from a password and salt with OpenSSL's PBKDF2-HMAC-SHA256.
 */
#include "password_hash.h"

#include <openssl/evp.h>

#include <climits>

namespace sys {

bool DerivePasswordHash(std::string_view password, std::string_view salt, unsigned iterations, size_t size,
                        std::string* hash) {
    // OpenSSL takes the iteration count and the output length as int, so values above INT_MAX are
    // refused before the casts, and zero iterations are refused as well.
    if (iterations == 0 || iterations > INT_MAX || size > INT_MAX) return false;
    hash->assign(size, '\0');
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(size),
                             reinterpret_cast<unsigned char*>(hash->data())) == 1;
}

}  // namespace sys
