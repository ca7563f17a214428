// Switch strings as they may appear in a log: the values of the switches
// that carry secrets are masked.
#pragma once

#include <string>
#include <vector>

namespace velcore {

// The tokens joined by '^' (each one ended by it), with the token after a
// secret-carrying switch shown as "*****".
std::string MaskedSwitchString(const std::vector<std::string>& tokens);

}  // namespace velcore
