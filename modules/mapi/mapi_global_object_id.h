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
