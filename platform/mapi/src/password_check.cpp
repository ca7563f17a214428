#include "password_check.h"

#include "hex_text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>

namespace mapi {
namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kIterations = 20000;
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;

bool Derive(const std::string& password, const unsigned char* salt, size_t saltSize, int iterations,
            unsigned char* hash) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                             iterations, EVP_sha256(), static_cast<int>(kHashSize), hash) == 1;
}

}  // namespace

std::string MakePasswordCheck(const std::string& password) {
    unsigned char salt[kSaltSize];
    unsigned char hash[kHashSize];
    if (RAND_bytes(salt, sizeof salt) != 1 || !Derive(password, salt, sizeof salt, kIterations, hash))
        throw std::runtime_error("password check");
    auto bytes = [](const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); };
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + sys::HexText(bytes(salt, sizeof salt), sys::HexCase::kUpper) + "$" +
           sys::HexText(bytes(hash, sizeof hash), sys::HexCase::kUpper);
}

bool PasswordMatches(const std::string& check, const std::string& password) {
    size_t a = check.find('$');
    size_t b = a == std::string::npos ? a : check.find('$', a + 1);
    size_t c = b == std::string::npos ? b : check.find('$', b + 1);
    if (c == std::string::npos || check.compare(0, a, kScheme) != 0) return false;
    char* end = nullptr;
    long iterations = std::strtol(check.c_str() + a + 1, &end, 10);
    std::string salt, expected;
    if (end != check.c_str() + b || iterations < 1 || iterations > 10000000 ||
        !sys::HexBytes(check.substr(b + 1, c - b - 1), &salt) || !sys::HexBytes(check.substr(c + 1), &expected) ||
        expected.size() != kHashSize)
        return false;
    unsigned char hash[kHashSize];
    if (!Derive(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                static_cast<int>(iterations), hash))
        return false;
    return CRYPTO_memcmp(hash, expected.data(), kHashSize) == 0;
}

}  // namespace mapi
