// The recipient domains of /D294: a text file of one domain a line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline constexpr size_t kMaxDomains = 100;

// Reads lines of up to 249 characters (a longer line's rest is dropped),
// skips empty ones, puts an '@' in front of a domain without one and keeps
// at most kMaxDomains.
std::vector<std::string> ReadDomainList(std::FILE* in);
