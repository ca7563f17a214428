/*
 * Checks how ReadJobResult fills a JobResult from a job's result text file. Lines are read by
 * their position and prefix, and date lines are cut to the minute. An empty or missing file gives
 * false and leaves the fields as they were. The fixture writes each text to a temporary file named
 * after the process id. It sets `from` to "from grid" beforehand, so a test can see whether the
 * reader replaced it.
 */
#include "job_result_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class JobResultReaderTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = (fs::temp_directory_path() / ("velmora-jobresult-" + std::to_string(getpid()))).string();
    }
    void TearDown() override { fs::remove(path_); }
    // The value set in `from` beforehand shows whether the file overrode it. `expectRead` is false
    // for files the reader must reject.
    JobResult Read(const std::string& text, bool expectRead = true) {
        std::ofstream(path_, std::ios::binary) << text;
        JobResult result;
        result.from = "from grid";
        EXPECT_EQ(ReadJobResult(path_, result), expectRead);
        return result;
    }
    std::string path_;
};

TEST_F(JobResultReaderTest, EveryFigureFromItsPosition) {
    // Here "\r\n" endings are accepted and the "noise" line is ignored. "Folder:" lines without
    // "{{" ("odd {brace", "none") make no folder entry. The date line after "Folders:" gives the
    // end time.
    const JobResult r = Read(
        "10/02/2026 14:05:09\r\nTodb:/archive\nFromdb:ann\nnoise\n"
        "Folder: Inbox{{120,4,2\nFolder: Mail/Old^Sub{{7\nFolder: odd {brace\nFolder: none\n"
        "Object 0: 11\nObject 1: 12\nObject 2: 13\nObject 3: 14\nErrors: 9\nWarnings: 9\n"
        "Atts: 15\nSkipped: 16\nFolders: 17\n10/02/2026 15:06:07\nRuntime: 91\n"
        "Datarate: 12.3456\nFlags: 3\nData KB: 42.5\n");
    EXPECT_EQ(r.started, "10/02/2026 14:05");
    EXPECT_EQ(r.ended, "10/02/2026 15:06");
    EXPECT_EQ(r.from, "ann");
    EXPECT_EQ(r.to, "/archive");
    EXPECT_TRUE(r.folderSection);
    ASSERT_EQ(r.folders.size(), 2u);
    EXPECT_EQ(r.folders[0].name, "Inbox");
    EXPECT_EQ(r.folders[0].migrated, 120);
    EXPECT_EQ(r.folders[0].skippedByDate, 4);
    EXPECT_EQ(r.folders[0].skippedAsDuplicates, 2);
    EXPECT_EQ(r.folders[1].name, "Mail/Old^Sub");
    EXPECT_EQ(r.folders[1].migrated, 7);
    // Figures missing after "{{" come out as 0.
    EXPECT_EQ(r.folders[1].skippedByDate, 0);
    // The four "Object n:" lines fill mail, address book, calendar and tasks, in that order.
    EXPECT_EQ(std::vector<int>({r.mail, r.addressBook, r.calendar, r.tasks, r.attachments,
                                r.skipped, r.folderCount, r.runSeconds, r.flags}),
              std::vector<int>({11, 12, 13, 14, 15, 16, 17, 91, 3}));
    // Rate and amount stay as the text written, not rounded.
    EXPECT_EQ(r.rate, "12.3456");
    EXPECT_EQ(r.amount, "42.5");
}

TEST_F(JobResultReaderTest, ShortAndOddFiles) {
    // A first line longer than 31 characters goes on as the second line.
    JobResult r = Read("0123456789012345678901234567890Fromdb:x\nTodb:y\nObject 0: 3\n");
    EXPECT_EQ(r.started, "0123456789012345678901234567890");
    EXPECT_EQ(r.from, "x");
    EXPECT_EQ(r.to, "y");
    EXPECT_EQ(r.mail, 3);

    // A figure that is not a number reads as 0. Without a second date line the end time stays
    // empty.
    r = Read("t\nFromdb:a\nObject 0: 5\nObject 1: x\n");
    EXPECT_EQ(r.mail, 5);
    EXPECT_EQ(r.addressBook, 0);
    EXPECT_EQ(r.ended, "");

    // An empty file reads as false and keeps the value set beforehand.
    r = Read("", false);
    EXPECT_EQ(r.from, "from grid");
    JobResult untouched;
    // A missing file reads as false as well.
    EXPECT_FALSE(ReadJobResult(path_ + ".missing", untouched));
}

}  // namespace
