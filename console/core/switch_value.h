// Checks a value before it enters a switch string, wherever it comes from:
// typed into an option, read from a configuration, substituted from batch
// variables or given on the command line.
#pragma once

#include <string>
#include <string_view>

// Empty when value can be passed as the value of the switch named by owner;
// otherwise the message that tells the user why not.
std::string CheckSwitchValue(std::string_view owner, std::string_view value);
