// The changed and deleted occurrences of a series just created: its
// occurrences are fetched by index until every breakout's original start is
// met or passed, then deleted or changed (times, title, place) in one
// request each.
#pragma once

#include "mdat.h"

#include <string>

// Applies the record's breakouts to the series MasterId. False, logged, when
// an occurrence they change is not found or the server refuses a change.
bool WriteCalExceptions(const mdat* Record, const std::string& WorkDir, const std::string& MasterId,
                        const std::string& MasterChangeKey);
