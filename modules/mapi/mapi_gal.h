// The global address list: loaded once at logon (/D51) from an address-book
// container or from a file an earlier run logged, and then used to give
// senders and recipients known only by name or X.500 address their SMTP
// address.
#pragma once

#include "mapi/mapi.h"

#include <cstdio>
#include <string>
#include <vector>

inline constexpr size_t kMaxGalEntries = 10000;

// What each line of a GAL file begins with: the form of the debug log lines
// the container loader writes, so that such a log can serve as the file.
inline constexpr char kGalLinePrefix[] = "debug: GAL Entry: ";

// Loads the list from the /GAL source (a file path, or the beginning of a
// container's display name). 0 loaded (also for a file that does not open,
// which loads nothing); 1 the container did not open; 2 its contents table
// did not open; 3 it had no readable rows; 4 no container of that name.
int LoadGal();

// Adds the entries of a GAL file; a line without the prefix is passed over
// with a warning.
void ReadGalFile(std::FILE* In);

// Finds the first address-book container whose display name begins with
// Name (without regard to case) and gives its entry id. 0 found; 1 no
// address book; 2 its root did not open; 3 no hierarchy table; 4 no
// readable rows; 5 no such container.
int FindGalContainer(const std::string& Name, std::vector<mapi::BYTE>* EntryId);

// 1 when Address already holds an at sign, or when an entry of that display
// name (without regard to case; the first of equal names) gave its SMTP
// address; 0 when nothing matched (Address unchanged).
int GalLookup(const std::string& Name, std::string& Address);

// The entries held, as "name;smtp;address".
const std::vector<std::string>& GalEntries();

// Forgets the list (at logoff).
void ClearGal();
