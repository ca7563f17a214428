// The switches whose values carry secrets, in one list: velcore's log mask,
// the console's scrub of its own arguments and vldcat all take it from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velcore {

// Whether the value after this switch token holds a password, a key or a
// secret (compared without regard to case).
bool IsSecretSwitch(std::string_view token);

// The tokens joined by '^' (each one ended by it), with the token after a
// secret-carrying switch shown as "*****".
std::string MaskedSwitchString(const std::vector<std::string>& tokens);

}  // namespace velcore
