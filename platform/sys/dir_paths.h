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

// A job's database text with a relative path made absolute from the current
// directory, so a module never takes a relative file for a profile or server
// name ("mail/ann.pst"). A text is taken for such a path when it names
// something here, or holds a '/' and its directory is here (a file the job
// creates). Other texts stay as they are: a server mailbox ("EXCH01!!ann"), a
// Notes path below the client's data directory, a profile, a URL.
std::string AnchoredDatabasePath(const std::string& database);

}  // namespace sys
