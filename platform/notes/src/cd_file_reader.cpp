#include "cd_file_reader.h"

#include <algorithm>

namespace notes {

CdFileReader::Result CdFileReader::Next(CdRecordHeader* header, std::string* record) {
    unsigned char head[8];
    size_t got = std::fread(head, 1, 2, in_);
    if (got == 0 && !std::ferror(in_)) return Result::End;
    if (got != 2) return Result::Broken;
    size_t more = head[1] == 0xFF ? 2 : head[1] == 0x00 ? 6 : 0;
    if (more && std::fread(head + 2, 1, more, in_) != more) return Result::Broken;
    if (!ReadCdHeader(head, 2 + more, header) || header->length < 2 + more) return Result::Broken;
    record->assign(reinterpret_cast<const char*>(head), 2 + more);
    // Grown as bytes arrive: a length past the end of the file allocates
    // nothing beyond what the file holds.
    for (size_t rest = header->length - (2 + more); rest > 0;) {
        size_t chunk = std::min<size_t>(rest, 64 * 1024), at = record->size();
        record->resize(at + chunk);
        if (std::fread(record->data() + at, 1, chunk, in_) != chunk) return Result::Broken;
        rest -= chunk;
    }
    // The pad byte after a record of odd length; the file may end without it.
    if ((header->length & 1) && std::fgetc(in_) == EOF && std::ferror(in_)) return Result::Broken;
    return Result::Record;
}

}  // namespace notes
