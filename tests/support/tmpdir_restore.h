// A test case that points TMPDIR into its own tree removes that tree when it
// ends; the next case of the same process must not inherit a TMPDIR that no
// longer exists, so the case puts back the one the process began with.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::testing {

// The TMPDIR the process began with: call before the first case changes it.
inline const std::optional<std::string>& OriginalTmpdir() {
    static const std::optional<std::string> original = [] {
        const char* value = std::getenv("TMPDIR");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
    return original;
}

inline void RestoreTmpdir() {
    if (const std::optional<std::string>& original = OriginalTmpdir()) setenv("TMPDIR", original->c_str(), 1);
    else unsetenv("TMPDIR");
}

}  // namespace velmora::testing
