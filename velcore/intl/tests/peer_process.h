// Runs an independent checker program for the peer tests.
#pragma once

#include <string>
#include <vector>

// Runs program with arguments (no shell), feeding input on its standard input
// and returning its standard output; ok is false when it could not run or
// exited with a failure.
std::string RunPeer(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& input, bool& ok);
