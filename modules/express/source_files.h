// The files a calendar or task source names: one path, or a pattern with
// '*' or '?' in its last component.
#pragma once

#include <string>
#include <vector>

// The matching regular files in name order; names beginning '.' are left
// out. Empty when nothing matches.
std::vector<std::string> ListSourceFiles(const std::string& path);
