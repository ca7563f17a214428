// Global Object IDs: the identifier Outlook gives a meeting and every copy of
// it in each attendee's calendar ([MS-OXOCAL] PidLidGlobalObjectId), in the
// two forms the calendar writer makes.
#pragma once

#include <cstddef>
#include <string>

// Bytes before the data: class id, instance date, creation time, reserved
// and the data size.
inline constexpr size_t kGlobalObjectIdHeaderBytes = 40;
// The longest UID a "vCal-Uid" identifier carries; a longer one is cut.
inline constexpr size_t kVcalUidMaxChars = 128;

// A new identifier: the current time as creation time and a random GUID as
// its 16 data bytes (56 bytes in all).
std::string NewGlobalObjectId();

// The identifier of a meeting known by its UID: no creation time, the data
// "vCal-Uid", 01 00 00 00, the UID and a NUL (UID length + 53 bytes).
std::string VcalUidGlobalObjectId(const std::string& Uid);

// Whether Text is the hexadecimal text of an identifier: the class id, and
// a data size that agrees with the bytes after it.
bool IsGlobalObjectIdText(const std::string& Text);

// The UID an identifier carries, as calendar files give it: the UID of the
// "vCal-Uid" form, else the identifier's hexadecimal text (upper case) with
// its instance date cleared, the same for a series and each of its
// occurrences. Empty for bytes that are no identifier.
std::string UidOfGlobalObjectId(const std::string& Bytes);
