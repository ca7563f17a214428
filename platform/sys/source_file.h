// Whether a path a reader is given names a file it can open. A FIFO, socket
// or device would make the open wait for a writer that never comes, or read
// what is no file at all, so the path is looked at before it is opened.
#pragma once

#include <string>

namespace sys {

// Empty when `path` is a regular file (or a link to one). Otherwise why it
// cannot be read as a file: the system's words when it is not there ("No
// such file or directory"), or what it is instead ("a directory, not a
// file", "a FIFO, not a file", "a socket, ...", "a device, ...").
std::string NotARegularFile(const std::string& path);

}  // namespace sys
