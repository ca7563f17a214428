// Letting one more user into a file or directory through its access control
// list, so that a job running as another user reaches exactly the places it
// needs without opening them to everybody.
#pragma once

#include <sys/types.h>

#include <string>

namespace sys {

inline constexpr unsigned kAccessRead = 4, kAccessWrite = 2, kAccessSearch = 1;

// Gives user `uid` `permissions` (kAccess... bits) on `path`; with
// `inherited`, a directory also passes them on to what is made inside it.
// Returns 0 or an errno value.
int GrantUserAccess(const std::string& path, uid_t uid, unsigned permissions, bool inherited);

// Takes back what GrantUserAccess gave `uid` on `path`. Returns 0 or an
// errno value.
int RevokeUserAccess(const std::string& path, uid_t uid);

// Removes the named-user entries from the access list of `path` when they are
// all that opens it and none gives more than `permissions`: what a run that
// was cut short leaves behind instead of calling RevokeUserAccess. Anything
// else (a named group, more rights, group or other bits) leaves the list as
// it is and returns EACCES. Returns 0 or an errno value.
int DropLeftoverUserAccess(const std::string& path, unsigned permissions);

// Removes the default list of directory `path`, so that nothing made inside
// it from now on lets anyone else in. Returns 0 or an errno value.
int DropInheritedAccess(const std::string& path);

}  // namespace sys
