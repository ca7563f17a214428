// The tokens of a switch string, and the one rule every switch parser uses to
// tell a switch from a value. A switch string is a run of tokens, each ended by
// a caret; there is no escaping, so a caret inside a token would end it early
// and turn the rest of the text into tokens of its own.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

inline constexpr char kSwitchSeparator = '^';

// A token that begins with '/' is a switch only when it is a switch the parser
// reading it knows; any other token is a value. Paths here are absolute and
// begin with '/', so "begins with a slash" alone cannot mean "is a switch".
template <class KnowsSwitch>
bool IsSwitchToken(std::string_view token, const KnowsSwitch& knows) {
    return !token.empty() && token.front() == '/' && knows(token);
}

// Whether the token after a switch is that switch's value: it exists, is not
// empty and is not itself a switch of the parser.
template <class KnowsSwitch>
bool IsSwitchValue(std::string_view token, const KnowsSwitch& knows) {
    return !token.empty() && !IsSwitchToken(token, knows);
}

// Whether a value can travel as one token. A caret in it would inject further
// switches, so a value that holds one is refused where it is given.
inline bool FitsSwitchToken(std::string_view value) {
    return value.find(kSwitchSeparator) == std::string_view::npos;
}

// The switches one parser knows, compared exactly, as the predicate of the
// functions above.
class KnownSwitches {
public:
    KnownSwitches(std::initializer_list<std::string_view> names) : names_(names) {
        std::sort(names_.begin(), names_.end());
    }
    bool operator()(std::string_view token) const {
        return std::binary_search(names_.begin(), names_.end(), token);
    }

private:
    std::vector<std::string_view> names_;
};
