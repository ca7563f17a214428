// The zone a calendar entry's record hands on to the writers.
#pragma once

#include "mdat.h"
#include "vcs_dates.h"

// For an entry in a zone the file defines with rules of its own (Zone, set
// on the record before its dates were read): the name of the zone its name
// stands for when that zone keeps the same clock over the entry's
// occurrences; else the name of the one yearly rule that does, a name any
// process knows; else the file's zone itself, known in this process only.
// The record's zone fields then hold that zone's changes in the entry's
// first year, the form the writers of Windows zones take.
void VcsSettleRecordZone(mdat& Record, const VcsZone& Zone);
