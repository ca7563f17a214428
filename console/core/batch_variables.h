// Batch variables: a configuration value refers to the values of a batch row
// as "$var1" to "$var8" and to the current date and time as "$vldate" and
// "$vltime".
#pragma once

#include "configuration.h"

#include <ctime>
#include <string>
#include <string_view>

// Every occurrence of token (any letter case) in text replaced by value.
std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value);

// The value with "$vldate" ("2024-05-14") and "$vltime" ("09-30") of `now` in
// UTC, then "$var1" to "$var8" from `row` (none: the variables stay).
std::string SubstituteVariables(std::string_view text, const BatchRow* row, time_t now);
