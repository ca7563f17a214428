// What the archive modules' logon panels and Logon share.
#pragma once

#include <cstddef>

// Copies Text into the caller's field Out of Cap bytes; a null Out, a field
// the caller did not pass, is left alone.
void ArchiveSetText(char* Out, size_t Cap, const char* Text);

// Logon's answer for an address-book file: as a source (Reader nonzero) the
// file must open for reading, as a target velcore must find its place
// usable. LOGON_OK or LOGON_BAD_DATABASE.
int ArchiveAddressFileLogon(const char* Path, int Reader);
