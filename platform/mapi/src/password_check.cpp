#include "password_check.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace mapi {
namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kIterations = 20000;
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;

std::string Hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t k = 0; k < n; ++k) {
        out += digits[p[k] >> 4];
        out += digits[p[k] & 15];
    }
    return out;
}

bool Unhex(const std::string& text, std::vector<unsigned char>* out) {
    if (text.size() % 2) return false;
    out->clear();
    for (size_t k = 0; k < text.size(); k += 2) {
        char pair[3] = {text[k], text[k + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end) return false;
        out->push_back(static_cast<unsigned char>(v));
    }
    return true;
}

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
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + Hex(salt, sizeof salt) + "$" +
           Hex(hash, sizeof hash);
}

bool PasswordMatches(const std::string& check, const std::string& password) {
    size_t a = check.find('$');
    size_t b = a == std::string::npos ? a : check.find('$', a + 1);
    size_t c = b == std::string::npos ? b : check.find('$', b + 1);
    if (c == std::string::npos || check.compare(0, a, kScheme) != 0) return false;
    char* end = nullptr;
    long iterations = std::strtol(check.c_str() + a + 1, &end, 10);
    std::vector<unsigned char> salt, expected;
    if (end != check.c_str() + b || iterations < 1 || iterations > 10000000 ||
        !Unhex(check.substr(b + 1, c - b - 1), &salt) || !Unhex(check.substr(c + 1), &expected) ||
        expected.size() != kHashSize)
        return false;
    unsigned char hash[kHashSize];
    if (!Derive(password, salt.data(), salt.size(), static_cast<int>(iterations), hash)) return false;
    return CRYPTO_memcmp(hash, expected.data(), kHashSize) == 0;
}

}  // namespace mapi
