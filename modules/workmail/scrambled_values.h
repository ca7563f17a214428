// Switch values given in their scrambled form: '~' and pairs of hexadecimal
// digits. The form keeps a delegate password or a proxy text from being read
// at a glance in a configuration; it is no protection, and the values are
// hidden from logs as every secret-carrying switch is.
#pragma once

#include <string>

// Replaces a value that begins with '~' by its plain form. Each digit pair
// less the next entry of the offset table (a cycle of 26 signed numbers) is
// one character. The table is the setting "ScrambleOffsets" (26 numbers
// separated by commas) of the product's key under HKEY_LOCAL_MACHINE,
// subkey "WorkMail", when it is set, else the module's default table.
// False, the value emptied, when the digits are not pairs of hexadecimal
// digits or a character comes out as NUL or beyond a byte.
bool UnscrambleValue(std::string& value);

// The system proxy as a proxy text "host=%s;port=%d", or empty when the
// user's Internet settings have no proxy switched on.
std::string SystemProxyText();
