/*
 * Returns an empty string when FitsSwitchToken accepts the value; otherwise returns a message for
 * the user that names the owner and asks them to remove the '^'.
 */
#include "switch_value.h"

#include "switch_token.h"

std::string CheckSwitchValue(std::string_view owner, std::string_view value) {
    if (FitsSwitchToken(value)) return {};
    return "The value \"" + std::string(value) + "\" of " + std::string(owner) +
           " contains '^', which separates switches; remove it.";
}
