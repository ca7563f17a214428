#include "cd_writer.h"

namespace notes {

bool CdWriter::Put(const std::string& record) {
    if (!ok_) return false;
    ok_ = std::fwrite(record.data(), 1, record.size(), out_) == record.size() &&
          (record.size() % 2 == 0 || std::fputc(0, out_) != EOF);
    return ok_;
}

}  // namespace notes
