// The user list of the domain directory, read over LDAP as a Linux domain
// member reaches it: the server, the SASL mechanism and the TLS settings come
// from the standard client settings (ldap.conf and the LDAP* variables such
// as LDAPURI); a configured SASL mechanism (GSSAPI with a Kerberos ticket) is
// used for the bind, else the bind is anonymous, so no password is ever asked
// for. TLS always checks the server's certificate, whatever the settings say.
// The search starts at the root entry's defaultNamingContext and takes the
// whole subtree in pages, so a server's size limit cannot cut the list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

enum DirectoryUsersResult {
    kDirectoryUsersWritten = 0,
    // No connection, a refused bind, or a root entry without a naming context.
    kDirectoryRootUnreadable = 1,
    // The naming context names no entry that can be read.
    kNamingContextUnusable = 2,
    // The paged search cannot be set up on our side.
    kDirectorySearchUnavailable = 3,
    // The server refuses paged results.
    kSearchPreferenceRefused = 4,
    // A page of the search ended other than in success (a size limit too).
    kDirectorySearchFailed = 5,
    kUserListNotWritten = 6,
};

// What one directory entry gives its user-list line.
struct DirectoryEntry {
    std::string name;     // displayName
    std::string address;  // mail
    std::string logon;    // sAMAccountName
    std::optional<long long> accountFlags;  // userAccountControl
};

// The account-disabled flag of userAccountControl.
inline constexpr long long kAccountDisabled = 2;
// Directory values are kept to this many bytes, cut on a character boundary.
inline constexpr size_t kDirectoryValueBytes = 500;

// The user-list line "address;logon;name\n" of an entry that carries account
// flags without the disabled flag and has an address or a name; nothing for
// any other entry. Control characters in a value become spaces, so a value
// can never start a line of its own.
std::optional<std::string> DirectoryUserLine(const DirectoryEntry& entry);

// Writes the directory's enabled users to UserListFile, one line each; a
// DirectoryUsersResult. Prints a line per attribute read on standard output.
// The file is written whole or not at all.
int GetDirectoryUsers(const std::string& UserListFile);
