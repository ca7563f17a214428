// Decodes encoded records the way the archive reader does: header, then body.
#pragma once

#include "cc_record.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class CcRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("ccrec-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        work_ = dir_.string() + "/";
        record_ = NewRecord(work_);
    }
    void TearDown() override {
        record_.reset();
        if (!HasFailure()) std::filesystem::remove_all(dir_);
    }

    int Decode(const std::string& bytes, const CcSettings& settings = {}, int limit = 5000) {
        const std::string path = work_ + "archive.cca";
        std::ofstream(path, std::ios::binary) << bytes;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        unsigned char stored[kCcHeaderSize];
        EXPECT_EQ(std::fread(stored, 1, sizeof stored, f), sizeof stored);
        const CcRecordHeader h = ParseCcRecordHeader(stored);
        const CcReadContext context{settings, limit, work_.c_str()};
        const int rc = DecodeCcRecord(f, std::min<int64_t>(h.length, static_cast<int64_t>(bytes.size())),
                                      h, record_.get(), context);
        std::fclose(f);
        return rc;
    }

    std::string PartFile(int index) const {
        char name[64];
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", record_->Gen, index);
        std::ifstream in(work_ + name, std::ios::binary);
        if (!in) return "<none>";
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
    std::string work_;
    RecordPtr record_;
};
