// Directory texts as the whole system keeps them, ending in '/', and the
// directory of the running program.
#pragma once

#include <string>

namespace sys {

// The directory with a '/' at its end; an empty text stays empty.
std::string WithTrailingSlash(std::string directory);

// The directory of the running program, ending in '/': from /proc/self/exe,
// else from argv0 when given. Empty when neither tells.
std::string ProgramDirectory(const char* argv0 = nullptr);

}  // namespace sys
