// What the archive modules' logon panels and Logon share.
#pragma once

#include <cstddef>

// Logon's answer for an address-book file: as a source (Reader nonzero) the
// file must open for reading, as a target velcore must find its place
// usable. LOGON_OK or LOGON_BAD_DATABASE.
int ArchiveAddressFileLogon(const char* Path, int Reader);
