// Finding the records of a cc:Mail archive, damaged ones included. An
// archive has no index: each record's header gives its length, and so the
// start of the next record. One damaged header would hide every record after
// it, so a length is trusted only where it leads to another sound header or
// to the end of the file; where it does not, the walk looks byte by byte for
// the next sound record, and what lies between is one damaged record.
#pragma once

#include "cc_record_header.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct CcRecordSpan {
    int64_t start = 0;
    int64_t end = 0;  // where the next record starts, at most the file's size
    CcRecordHeader header;
    // Why the bytes [start, end) do not give a record; null for a sound one.
    const char* damage = nullptr;
};

class CcRecordWalk {
public:
    // Walks Archive from its start; the walk reads the file where it pleases.
    explicit CcRecordWalk(std::FILE* Archive);

    // The next record, false at the end of the file.
    bool Next(CcRecordSpan& Span);
    // Whether the file's first bytes are a record header, or any record can
    // be found in it: false for a file that is no archive at all.
    bool LooksLikeArchive();

private:
    bool HeaderAt(int64_t at, CcRecordHeader& h);
    bool Sound(int64_t at, const CcRecordHeader& h, int depth);
    int64_t FindRecordAfter(int64_t at, const std::vector<int64_t>& passOver);
    std::vector<int64_t> NestedStarts(int64_t at, const CcRecordHeader& h);

    std::FILE* file_;
    int64_t size_ = 0;
    int64_t at_ = 0;
    // A window of the file for the byte-by-byte search.
    std::vector<unsigned char> window_;
    int64_t windowStart_ = -1;
};
