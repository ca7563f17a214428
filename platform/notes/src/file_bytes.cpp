#include "file_bytes.h"

#include <fstream>
#include <sstream>

namespace notes {

bool ReadFileBytes(const char* path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    *bytes = all.str();
    return true;
}

}  // namespace notes
