// VTIMEZONE blocks of calendar files.
#pragma once

#include "mdat.h"
#include "vcs_dates.h"
#include "vcs_line_reader.h"

#include <string>

// Reads the block's lines up to "END:VTIMEZONE" and keeps the zone under its
// TZID (a later block of the same TZID replaces it). Returns that TZID.
// A block whose end line is missing ends before the line that begins an
// entry, another block or ends the calendar (left to be read next). Damage
// (may be null) says what is wrong with a block whose end line is missing
// or that has a line that cannot be read ("" when none): such a block
// keeps the zone its name stands for and defines none of its own.
std::string VcsReadTimeZone(VcsLineReader& Reader, VcsZoneState& Zones, std::string* Damage = nullptr);
// The record's zone fields from a zone of the file.
void VcsSetRecordZone(mdat& Record, const VcsZone& Zone);
