/*
 * Reads, writes and checks a small text id file: a fixed first line, then key=value lines with the
 * user name and, when a password is set, a hex salt, an iteration count and a hex verifier.
 * MakeIdFile writes this layout, and ParseIdFile checks it and fills an IdFile. CheckIdPassword
 * derives a hash from a password with the stored salt and count and compares it with the verifier.
 */
#include "notes/notes_id_file.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "hex_text.h"
#include "password_hash.h"
#include "notes_ini.h"

namespace notes {
namespace {

constexpr char kMagic[] = "velmora-notes-id 1";
constexpr size_t kSaltBytes = 16;
constexpr size_t kVerifierBytes = 32;
// Bounds a hostile file's cost.
constexpr unsigned kMaxIterations = 10000000;

}  // namespace

bool ParseIdFile(std::string_view text, IdFile* id) {
    size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    // The magic line must be followed by a newline; a single carriage return before that newline
    // is allowed.
    if (first != kMagic || end == std::string_view::npos) return false;
    IniValues v = ParseNotesIni(text.substr(end + 1));
    IdFile parsed;
    auto user = v.find("user");
    if (user == v.end() || user->second.empty()) return false;
    parsed.user = user->second;
    auto salt = v.find("salt"), iterations = v.find("iterations"), verifier = v.find("verifier");
    // The password fields come as a set: either all three are present or none is.
    bool any = salt != v.end() || iterations != v.end() || verifier != v.end();
    if (any) {
        if (salt == v.end() || iterations == v.end() || verifier == v.end()) return false;
        if (!sys::HexBytes(salt->second, &parsed.salt) || parsed.salt.size() != kSaltBytes) return false;
        if (!sys::HexBytes(verifier->second, &parsed.verifier) || parsed.verifier.size() != kVerifierBytes) return false;
        const std::string& n = iterations->second;
        // At most 8 digits keeps std::stoul from overflowing, and the count must then lie between
        // 1 and kMaxIterations.
        if (n.empty() || n.size() > 8 || n.find_first_not_of("0123456789") != std::string::npos) return false;
        parsed.iterations = static_cast<unsigned>(std::stoul(n));
        if (parsed.iterations == 0 || parsed.iterations > kMaxIterations) return false;
    }
    *id = std::move(parsed);
    return true;
}

std::string MakeIdFile(const std::string& user, const std::string& password, unsigned iterations) {
    // A CR or LF in the user name would break the line format, so such names, like empty ones,
    // give an empty result. A random or hash failure does too.
    if (user.empty() || user.find_first_of("\r\n") != std::string::npos) return {};
    std::string text = std::string(kMagic) + "\nuser=" + user + "\n";
    if (password.empty()) return text;
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) return {};
    std::string verifier;
    if (!sys::DerivePasswordHash(password, salt, iterations, kVerifierBytes, &verifier)) return {};
    return text + "salt=" + sys::HexText(salt) + "\niterations=" + std::to_string(iterations) + "\nverifier=" +
           sys::HexText(verifier) + "\n";
}

bool CheckIdPassword(const IdFile& id, std::string_view password) {
    // A file without a password accepts any password.
    if (!id.HasPassword()) return true;
    std::string derived;
    if (!sys::DerivePasswordHash(password, id.salt, id.iterations, kVerifierBytes, &derived)) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(derived.data(), id.verifier.data(), kVerifierBytes) == 0;
}

}  // namespace notes
