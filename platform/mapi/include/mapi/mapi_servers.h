// The stand-in Exchange servers: $VELMORA_APPDATA/Velmora/mapi-servers/
// holds a directory per server, and in it a store file per mailbox (named as
// the mailbox), each archive of a mailbox beside it as
// ".archive.<mailbox>.<guid>", and the server's address book
// ".addressbook.json". Names from logon fields are looked up without regard
// to case among what is there; none of them ever builds a path by itself.
#pragma once

#include <string>
#include <vector>

#include "mapi_codes.h"

namespace mapi {

struct AddressEntry {
    std::string displayName;
    std::string smtpAddress;
    std::string emailAddress;  // the address book's own form, an X.500 address
    std::string addrType = "EX";
};

struct AddressContainer {
    std::string displayName;  // such as "Global Address List"
    std::vector<AddressEntry> entries;
};

// The path of an existing mailbox store; MAPI_E_NOT_FOUND for an unknown
// server or mailbox, MAPI_E_INVALID_PARAMETER for a name that cannot be one.
HRESULT FindMailboxStore(const std::string& server, const std::string& mailbox, std::string* path);
// The same for a mailbox's archive, by its GUID text ("{...}" or bare).
HRESULT FindArchiveStore(const std::string& server, const std::string& mailbox, const std::string& guid,
                         std::string* path);

// For the seed tool: the path a new mailbox or archive store gets (guid
// empty for the mailbox), creating the server's directory (0700).
HRESULT NewServerStorePath(const std::string& server, const std::string& mailbox, const std::string& guid,
                           std::string* path);

// For the dump tool: servers, mailboxes of a server and archive GUIDs of a
// mailbox (lower case), each sorted.
std::vector<std::string> ListServers();
std::vector<std::string> ListMailboxes(const std::string& server);
std::vector<std::string> ListArchives(const std::string& server, const std::string& mailbox);

// A server's address book; a server without one has none (S_OK, empty).
// MAPI_E_CORRUPT_DATA when the file does not read. Writing it makes the
// server's directory when needed (for the seed tool).
HRESULT ReadAddressBook(const std::string& server, std::vector<AddressContainer>* containers);
HRESULT WriteAddressBook(const std::string& server, const std::vector<AddressContainer>& containers);

}  // namespace mapi
