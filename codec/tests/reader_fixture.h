// A work directory, a message file and a record for the reader's tests.
#pragma once

#include "codec_options.h"
#include "rfc822_reader.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// Each test gets a fresh directory under /tmp and a zeroed record. TearDown releases the record,
// deletes the directory and sets the reader's global options back, so a variant or option one test
// sets does not carry into the next test in the process.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/codec-reader-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place, so pattern names the new directory
        // afterwards. The trailing slash lets file names be appended directly.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir_ = std::string(pattern) + "/";
        record_ = std::make_unique<mdat>();
    }
    void TearDown() override {
        // The record is released while its work directory still exists; the directory is removed
        // only after that.
        com_Deallocate(record_.get(), workDir_.c_str());
        std::filesystem::remove_all(workDir_);
        CodecVariant = VARIANT_MAIN;
        gAttachDir[0] = '\0';
        gKeepRawRfc = gLogSubject = gSkipCalendarMsgs = gInlineTextAsFile = 0;
        gMetaCharsetScan = 1;
        gMaxRecips = MAX_RECIPS;
        SetSkipSubjectHook(nullptr);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = workDir_ + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before callers open the returned path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Parses Message as a message file of its own.
    int Parse(const std::string& message) {
        FILE* in = std::fopen(WriteFile("message.eml", message).c_str(), "rb");
        // Every parse goes into the fixture's one record. Tests that parse more than once call
        // com_Deallocate in between.
        const int result = Parse_RFC822_Msg(in, record_.get(), workDir_.c_str(), "", 1);
        std::fclose(in);
        return result;
    }

    static std::string ReadPath(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string PartText(const mdat* record, int index) const {
        char name[64];
        // The file name is built from the record's Gen and the part index with the same empty
        // prefix Parse passes. Taking a record lets tests read the parts of a nested SubMsg
        // record.
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", record->Gen, index);
        return ReadPath(workDir_ + name);
    }
    std::string PartText(int index) const { return PartText(record_.get(), index); }

    // The index of the first part of Type, or -1.
    int FindPart(int type) const {
        for (int i = 0; i < record_->nparts; ++i)
            if (record_->PartList[i]->PartType == type) return i;
        return -1;
    }

    std::string workDir_;
    std::unique_ptr<mdat> record_;
};
