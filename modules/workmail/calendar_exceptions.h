// The changed and deleted occurrences of a series just created: its
// occurrences are fetched by index until every breakout's original start is
// met or passed, then deleted or changed (times, title, place) in one
// request each.
#pragma once

#include "mdat.h"

#include <string>
#include <vector>

// Applies the record's breakouts to the series MasterId. NoOccurrence gets
// the breakouts whose original start is no occurrence of the series (off
// its pattern or past its end), which change nothing in it. False, logged,
// when the occurrences could not be fetched or the server refuses a change.
bool WriteCalExceptions(const mdat* Record, const std::string& WorkDir, const std::string& MasterId,
                        const std::string& MasterChangeKey, std::vector<int>* NoOccurrence);
