#include "item_store_name.h"

#include "hex_text.h"
#include "secret_switches.h"

#include <openssl/evp.h>

#include <cctype>
#include <string_view>

namespace {

constexpr size_t kReadableBytes = 48;

// Bytes outside [A-Za-z0-9._-] become '_'.
std::string Cleaned(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    return out;
}

// The database text without what may change between runs of one mailbox:
// the password of an HTTP source ("URL|user|password" keeps its URL, with
// no password in it, and its user).
std::string DatabaseIdentity(const std::string& database) {
    const std::string masked = velcore::MaskedSourceText(database);
    if (masked == database) return database;
    const size_t userStart = database.find('|');
    if (userStart == std::string::npos) return masked;
    const size_t userEnd = database.find('|', userStart + 1);
    return masked + database.substr(userStart, userEnd == std::string::npos ? std::string::npos : userEnd - userStart);
}

std::string Digest(const velcore::SideLogon& s) {
    std::string fields;
    for (const std::string& field : {std::to_string(s.system), s.tag, s.userId, DatabaseIdentity(s.database), s.misc}) {
        fields += field;
        fields += '\x1f';  // keeps "ab"+"c" apart from "a"+"bc"
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(fields.data(), fields.size(), digest, &size, EVP_sha256(), nullptr);
    return sys::HexText(std::string_view(reinterpret_cast<const char*>(digest), 16));
}

}  // namespace

std::string ItemStoreFileName(const velcore::SideLogon& source) {
    const std::string database = velcore::MaskedSourceText(source.database);
    std::string readable;
    for (const char c : Cleaned(source.userId + (source.userId.empty() || database.empty() ? "" : "-") + database))
        if (c != '_' || readable.empty() || readable.back() != '_') readable += c;
    // The end of a path tells mailboxes apart: the start goes when it is long.
    if (readable.size() > kReadableBytes) readable.erase(0, readable.size() - kReadableBytes);
    return "migrated-" + readable + (readable.empty() ? "" : "-") + Digest(source) + ".db";
}

std::string EarlierItemStoreFileName(const velcore::SideLogon& source) {
    std::string user = Cleaned(source.userId.empty() ? velcore::MaskedSourceText(source.database) : source.userId);
    if (user.empty() || user.find_first_not_of('.') == std::string::npos) user = "_" + user;
    if (user.size() > 120) user.resize(120);
    return "migrated-" + user + ".db";
}
