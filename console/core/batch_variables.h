// Batch variables: a configuration value refers to the values of a batch row
// as "$var1" to "$var8" and to the current date and time as "$vldate" and
// "$vltime".
#pragma once

#include "configuration.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Every occurrence of token (any letter case) in text replaced by value.
std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value);

// The value with "$vldate" ("2024-05-14") and "$vltime" ("09-30") of `now` in
// UTC, then "$var1" to "$var8" from `row` (none: the variables stay).
std::string SubstituteVariables(std::string_view text, const BatchRow* row, time_t now);

// The batch rows (counted from 1) that hold values but no $VAR1. Only a row
// with a $VAR1 is a job; such a row is none, and is named so that it is not
// passed over without a word.
std::vector<int> RowsWithoutVar1(const std::vector<BatchRow>& rows);
// "Batch row 2 holds values but no $VAR1, so it is no job."
std::string RowWithoutVar1Text(int row);
