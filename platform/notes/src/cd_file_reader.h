// Reads a file of records one record at a time, so a large body never sits
// in memory whole.
#pragma once

#include <cstdio>
#include <string>

#include "rich_text_records.h"

namespace notes {

class CdFileReader {
public:
    explicit CdFileReader(std::FILE* in) : in_(in) {}
    enum class Result { Record, End, Broken };
    // The next record (header included) and its header; End at the end of
    // the file, Broken at a record cut short or below its header, or on a
    // read error.
    Result Next(CdRecordHeader* header, std::string* record);

private:
    std::FILE* in_;
};

}  // namespace notes
