// Repeat rules of calendar files that a record's pattern cannot hold. A
// pattern places the n-th (1 to 4) or last weekday of a month and clips a
// day past a month's end to its last day, where a rule may ask for the
// second to last Friday, or day 31 only in months that have one (RFC 5545
// 3.3.10 skips the others).
#pragma once

#include "mdat.h"

#include <string>

// What the record's pattern (decoded from Rule) makes of the rule where it
// does not hold it ("monthly on the last FR"); empty when it holds it.
std::string PatternReadingOfRule(const char* Rule, const mdat& Record);

// The rule as read, with the end (COUNT or UNTIL) of Generated, the record's
// own rule in the form its dates are written in.
std::string KeptRule(const std::string& Rule, const std::string& Generated);
