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

// A source text as logs, reports and progress records show it: an HTTP
// source "URL|user|password" becomes the URL alone; any other text is kept.
std::string MaskedSourceText(std::string_view source);

}  // namespace velcore
