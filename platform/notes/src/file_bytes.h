// The whole content of a file that becomes an item value or is split in
// memory anyway (bodies, files of records, messages).
#pragma once

#include <string>

namespace notes {

// False when the file cannot be opened or read.
bool ReadFileBytes(const char* path, std::string* bytes);

}  // namespace notes
