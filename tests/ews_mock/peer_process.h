// The process at the other end of a loopback connection, so that the mock
// can kill a client at a chosen moment (a job dying after the server did
// its work and before the answer arrived).
#pragma once

#include <sys/types.h>

namespace ewsmock {

// The process (other than this one) holding the client end of the IPv4
// loopback TCP connection from ClientPort to ServerPort; 0 when none is found.
pid_t LoopbackClient(int ClientPort, int ServerPort);

}  // namespace ewsmock
