// Runs an independent checker program for the peer tests.
#pragma once

#include <string>
#include <vector>

// Runs Program with Arguments (no shell), feeding Input on its standard input
// and returning its standard output; Ok is false when it could not run or
// exited with a failure.
std::string RunPeer(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& input, bool& ok);
