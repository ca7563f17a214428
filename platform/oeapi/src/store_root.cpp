/*
 * Finds and records where the message store lives. StoreRoot reads the default user's identity
 * from the Users registry root, then the Store Root value under that identity's key. With either
 * value missing or empty it falls back to an Outlook Express folder under the application data
 * directory. RegisterStoreRoot writes the root under the same identity key, and first writes the
 * seed identity as the default when none is set, so a later StoreRoot reads back what was
 * registered.
 */
#include "config_paths.h"
#include "dir_paths.h"
#include "oeapi/oeapi.h"
#include "registry_store.h"

namespace oeapi {
namespace {

constexpr char kIdentitiesKey[] = ".DEFAULT\\Identities";
constexpr char kDefaultUserValue[] = "Default User ID";
constexpr char kIdentitySoftwareKey[] = "\\Software\\Microsoft\\Outlook Express\\5.0";
constexpr char kStoreRootValue[] = "Store Root";
// The identity oeseed registers when none is set yet.
constexpr char kSeedIdentity[] = "{7E1F0B52-3C1D-4A8E-9F00-5D0E0A0E0001}";

// Builds the per-identity key: the Identities key, a backslash, the identity text, then the
// software subkey, which already begins with its own backslash.
std::string IdentityKey(const std::string& identity) {
    return std::string(kIdentitiesKey) + "\\" + identity + kIdentitySoftwareKey;
}

}  // namespace

std::string StoreRoot() {
    using sys::RegistryRoot;
    auto identity = sys::RegistryRead(RegistryRoot::Users, kIdentitiesKey, kDefaultUserValue);
    // An empty identity counts as absent, so no key is ever built from an empty name.
    if (identity && !identity->text.empty()) {
        auto root = sys::RegistryRead(RegistryRoot::Users, IdentityKey(identity->text), kStoreRootValue);
        if (root && !root->text.empty()) return sys::WithTrailingSlash(root->text);
    }
    std::string appData = sys::AppDataDir();
    // The folder name is appended with no separator, so appData carries its own trailing one; with
    // no application data directory the result is the empty string.
    return appData.empty() ? std::string() : appData + "Outlook Express/";
}

bool RegisterStoreRoot(const std::string& root) {
    using sys::RegistryRoot;
    sys::RegistryValue value;
    auto identity = sys::RegistryRead(RegistryRoot::Users, kIdentitiesKey, kDefaultUserValue);
    // Reuses an existing default identity; only when none is set is the seed identity written as
    // the default, and a failed write there returns before any root is written.
    if (identity && !identity->text.empty()) {
        value.text = identity->text;
    } else {
        value.text = kSeedIdentity;
        if (!sys::RegistryWrite(RegistryRoot::Users, kIdentitiesKey, kDefaultUserValue, value)) return false;
    }
    // The key is built before value.text is overwritten with the root, since one value object
    // carries both writes.
    std::string key = IdentityKey(value.text);
    value.text = root;
    return sys::RegistryWrite(RegistryRoot::Users, key, kStoreRootValue, value);
}

}  // namespace oeapi
