// The ID file of our client: the user's name and, when it has a password, a
// salted PBKDF2-SHA256 verifier of it (never the password itself).
//
//   velmora-notes-id 1
//   user=CN=Jane Doe/O=Acme
//   salt=<32 hex digits>
//   iterations=<n>
//   verifier=<64 hex digits>
#pragma once

#include <string>
#include <string_view>

namespace notes {

struct IdFile {
    std::string user;  // UTF-8
    std::string salt;  // bytes; empty when the ID has no password
    unsigned iterations = 0;
    std::string verifier;  // bytes
    bool HasPassword() const { return !verifier.empty(); }
};

// False for a text that is not a sound ID file.
bool ParseIdFile(std::string_view text, IdFile* id);
// The file text for a user and password (empty: no password), with a fresh
// random salt; empty when the random source fails.
std::string MakeIdFile(const std::string& user, const std::string& password, unsigned iterations = 10000);
bool CheckIdPassword(const IdFile& id, std::string_view password);

}  // namespace notes
