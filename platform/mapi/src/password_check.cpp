/*
 * Builds and checks PBKDF2 check values: MakePasswordCheck draws a random 16-byte salt, derives a
 * 32-byte hash with 20000 iterations and joins scheme, count, salt and hash with '$'.
 * PasswordMatches splits such a value, derives again with the stored count and salt, and compares
 * the hashes in constant time.
 */
#include "password_check.h"

#include "hex_text.h"
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>

namespace mapi {
namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr unsigned kIterations = 20000;
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;

}  // namespace

std::string MakePasswordCheck(const std::string& password) {
    std::string salt(kSaltSize, '\0');
    std::string hash;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1 ||
        !sys::DerivePasswordHash(password, salt, kIterations, kHashSize, &hash))
        throw std::runtime_error("password check");
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + sys::HexText(salt, sys::HexCase::kUpper) +
           "$" + sys::HexText(hash, sys::HexCase::kUpper);
}

bool PasswordMatches(const std::string& check, const std::string& password) {
    size_t a = check.find('$');
    // a, b and c are the first three '$' positions, and a npos carries forward, so a value with
    // fewer than three separators is rejected below. For example, "pbkdf2-sha256$20000$AB$CD"
    // gives a=13, b=19 and c=22.
    size_t b = a == std::string::npos ? a : check.find('$', a + 1);
    size_t c = b == std::string::npos ? b : check.find('$', b + 1);
    if (c == std::string::npos || check.compare(0, a, kScheme) != 0) return false;
    char* end = nullptr;
    long iterations = std::strtol(check.c_str() + a + 1, &end, 10);
    std::string salt, expected;
    // The count must fill its whole field up to the second '$' and lie in 1..10,000,000. The
    // stored hash must decode to exactly 32 bytes, because CRYPTO_memcmp reads that many bytes
    // from both hashes.
    if (end != check.c_str() + b || iterations < 1 || iterations > 10000000 ||
        !sys::HexBytes(check.substr(b + 1, c - b - 1), &salt) || !sys::HexBytes(check.substr(c + 1), &expected) ||
        expected.size() != kHashSize)
        return false;
    std::string hash;
    if (!sys::DerivePasswordHash(password, salt, static_cast<unsigned>(iterations), kHashSize, &hash)) return false;
    return CRYPTO_memcmp(hash.data(), expected.data(), kHashSize) == 0;
}

}  // namespace mapi
