// Decodes encoded records the way the archive reader does: header, then body.
#pragma once

#include "archive_test_files.h"
#include "cc_fields.h"
#include "cc_record.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// The Decode helper writes the given bytes to a file in the test's own directory, reads the
// fixed-size header, and hands the open file to DecodeCcRecord with a body length that never
// exceeds the bytes written. A truncated record therefore reaches the reader short rather than
// padded. The limit is carried in the read context; RecipientsBeyondTheLimitAreDropped passes 2 to
// cap the recipients.
class CcRecordTest : public ::testing::Test {
protected:

    int Decode(const std::string& bytes, const CcSettings& settings = {}, int limit = 5000,
               const char** damage = nullptr) {
        const std::string path = work_ + "archive.cca";
        std::ofstream(path, std::ios::binary) << bytes;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        unsigned char stored[kCcHeaderSize];
        EXPECT_EQ(std::fread(stored, 1, sizeof stored, f), sizeof stored);
        const CcRecordHeader h = ParseCcRecordHeader(stored);
        const CcReadContext context{settings, limit, work_.c_str()};
        const int rc = DecodeCcRecord(f, std::min<int64_t>(h.length, static_cast<int64_t>(bytes.size())),
                                      h, record_.get(), context, damage);
        std::fclose(f);
        return rc;
    }

    std::string PartFile(int index) const {
        std::ifstream in(CcPartFile(work_.c_str(), record_.get(), index), std::ios::binary);
        if (!in) return "<none>";
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declaration order matters: work_ is initialised from dir_, and record_ from work_.
    TestDir dir_{"ccrec"};
    std::string work_ = dir_.Text();
    RecordPtr record_ = NewRecord(work_);
};
