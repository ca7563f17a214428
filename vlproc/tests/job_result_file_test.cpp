// The result file read back the way the console's report reads it: line by
// line, each number taken from its fixed character position.
#include "job_result_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A decimal number from `at` on: leading blanks, a sign, digits; else 0.
long NumberAt(const std::string& line, size_t at) {
    // strtol stops at the first character that is not part of the number, so text after the figure
    // is ignored; a position at or past the end of the line yields 0 instead of reading past the
    // string.
    return at < line.size() ? std::strtol(line.c_str() + at, nullptr, 10) : 0;
}

// Drops the seconds: "12/12/2026 13:07:41" becomes "12/12/2026 13:07", and text with no colon
// comes back whole.
std::string CutAtLastColon(const std::string& text) {
    const size_t colon = text.rfind(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}

TEST(JobResultFile, EachFigureStandsWhereTheReportReadsIt) {
    JobResultSummary s;
    s.startTime = "12/12/2026 13:05:09";
    s.endTime = "12/12/2026 13:07:41";
    s.sourceDatabase = "/data/in";
    s.targetDatabase = "/data/out";
    s.folders = {{"Inbox", 120, 4, 2}, {"A^B", 3, 0, 0}};
    s.migrated = {123, 7, 5, 1};
    s.attachments = 42;
    s.skipped = 6;
    s.folderCount = 2;
    s.runSeconds = 152;
    s.rateMbPerHour = 12.5;
    s.flags = 2;
    s.dataKilobytes = 2048;
    // The process id in the name keeps test runs going on at the same time from sharing one file.
    const std::string path = ::testing::TempDir() + "job" + std::to_string(getpid()) + ".dat";
    ASSERT_TRUE(WriteJobResultFile(path, s));

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());

    ASSERT_GE(lines.size(), 3u);
    // The start time is checked only within the first 31 characters and only to the minute.
    EXPECT_EQ(CutAtLastColon(lines[0].substr(0, 31)), "12/12/2026 13:05");
    EXPECT_EQ(lines[1], "Fromdb:/data/in");
    EXPECT_EQ(lines[2], "Todb:/data/out");
    size_t i = 3;
    std::vector<std::string> folders;
    // Folder lines sit between the three header lines and the first line that begins with "Object
    // 0:"; rfind(x, 0) == 0 is a prefix test.
    while (i < lines.size() && lines[i].rfind("Object 0:", 0) != 0) {
        if (lines[i].rfind("Folder:", 0) == 0) folders.push_back(lines[i]);
        ++i;
    }
    ASSERT_EQ(folders.size(), 2u);
    // The name starts at character 8 and runs up to "{{". The counts follow it comma-separated, so
    // {"Inbox", 120, 4, 2} gives "120,4,2".
    EXPECT_EQ(folders[0].substr(8, folders[0].find("{{") - 8), "Inbox");
    EXPECT_EQ(folders[0].substr(folders[0].find("{{") + 2), "120,4,2");
    // i now points at the "Object 0:" line, and exactly 13 lines must follow it.
    ASSERT_EQ(lines.size(), i + 14) << "the lines after \"Object 0:\" are fixed";
    EXPECT_EQ(NumberAt(lines[i + 0], 10), 123);
    EXPECT_EQ(NumberAt(lines[i + 1], 10), 7);
    EXPECT_EQ(NumberAt(lines[i + 2], 10), 5);
    EXPECT_EQ(NumberAt(lines[i + 3], 10), 1);
    EXPECT_EQ(NumberAt(lines[i + 6], 5), 42);
    EXPECT_EQ(NumberAt(lines[i + 7], 9), 6);
    EXPECT_EQ(NumberAt(lines[i + 8], 8), 2);
    EXPECT_EQ(CutAtLastColon(lines[i + 9]), "12/12/2026 13:07");
    EXPECT_EQ(NumberAt(lines[i + 10], 9), 152);
    // The rate is written with two decimals, so 12.5 reads back as "12.50".
    EXPECT_EQ(lines[i + 11].substr(10), "12.50");
    EXPECT_EQ(NumberAt(lines[i + 12], 7), 2);
    EXPECT_EQ(lines[i + 13].substr(9), "2048");
}

TEST(JobResultFile, TextsNeverBreakTheLineStructure) {
    JobResultSummary s;
    // Written raw, the CR LF would start a forged "Object 0:" line.
    s.sourceDatabase = "evil\r\nObject 0: 999";
    s.folders = {{std::string(600, 'x'), 1, 0, 0}};
    const std::string path = ::testing::TempDir() + "job-odd" + std::to_string(getpid()) + ".dat";
    ASSERT_TRUE(WriteJobResultFile(path, s));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    EXPECT_EQ(lines[1].rfind("Fromdb:evil", 0), 0u);
    // The 600-character folder name must be shortened to keep its line within 499 characters.
    EXPECT_LE(lines[3].size(), 499u);
    // The injected 999 added no line, and an unset count is written as 0.
    EXPECT_EQ(lines[4], "Object 0: 0");
    // Writing fails when the directory does not exist.
    EXPECT_FALSE(WriteJobResultFile("/nonexistent-dir/job1.dat", s));
}

}  // namespace
