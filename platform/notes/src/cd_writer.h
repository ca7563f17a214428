// Writes records to a file, each at an even offset, checking every write.
#pragma once

#include <cstdio>
#include <string>

namespace notes {

class CdWriter {
public:
    explicit CdWriter(std::FILE* out) : out_(out) {}
    // Writes one record (with its pad byte when its length is odd); false
    // once any write failed.
    bool Put(const std::string& record);
    bool ok() const { return ok_; }

private:
    std::FILE* out_;
    bool ok_ = true;
};

}  // namespace notes
