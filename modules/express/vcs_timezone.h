// VTIMEZONE blocks of calendar files.
#pragma once

#include "mdat.h"
#include "vcs_dates.h"
#include "vcs_line_reader.h"

#include <string>

// Reads the block's lines up to "END:VTIMEZONE" and keeps the zone under its
// TZID (a later block of the same TZID replaces it). Returns that TZID.
std::string VcsReadTimeZone(VcsLineReader& Reader, VcsZoneState& Zones);
// The record's zone fields from a zone of the file.
void VcsSetRecordZone(mdat& Record, const VcsZone& Zone);
