// Occurrences of a calendar file's entry that its record's one repeat rule
// cannot hold: its RDATE values and the occurrences of its RRULEs after the
// first. They are handed on as entries of their own rather than dropped.
#pragma once

#include "mdat.h"
#include "vcs_dates.h"
#include "vcs_entry.h"
#include "vcs_settings.h"

#include <vector>

// Their starts (UTC) in order, each once, less the occurrences the record
// already has (its start or rule) and its deleted ones. The record is left
// as it was.
std::vector<FILETIME> ExtraOccurrences(mdat& Record, const VcsEntry& Entry, const VcsSettings& Settings,
                                       const VcsZoneState& Zones);

// Moves the changed occurrences of Extra's dates behind the series' own
// breakouts (they go with their dates, not with the rule, which has no
// such instance) and returns how many breakouts the series keeps.
int SetApartChangesOf(mdat& Record, const std::vector<FILETIME>& Extra);
