// Reads the hand-laid .hex fixtures (fixtures/README.txt tells the format).
#pragma once

#include <string>

namespace oefixture::testing {

// The file's bytes; throws std::runtime_error naming the line for text that
// is not in the format or bytes laid past the size.
std::string ReadHexFixture(const std::string& path);

}  // namespace oefixture::testing
