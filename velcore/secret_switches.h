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

// A URL as logs show it: a password in its user part
// ("http://ann:pw@host/x.ics", which libcurl takes as the logon) becomes
// "*****"; any other text is kept.
std::string MaskedUrlPassword(std::string_view url);

// A source text as logs, reports and progress records show it: an HTTP
// source "URL|user|password" becomes the URL alone, with MaskedUrlPassword;
// any other text is kept.
std::string MaskedSourceText(std::string_view source);

}  // namespace velcore
