// The frame of the tests that run vlrun jobs in each of several process
// zones (TZ), each in a fresh directory: UTC, a zone east and one west of
// it across the date line. GroupWise jobs get a seeded post office.
#pragma once

#include "archive_test_files.h"
#include "run_program.h"
#include "wall_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zone_jobs {

inline constexpr const char* kZones[] = {"UTC", "Asia/Tokyo", "America/Los_Angeles"};
inline const std::string kProgramDir = VELMORA_PROGRAM_DIR;

class ZoneJobTest : public ::testing::TestWithParam<const char*> {
protected:
    explicit ZoneJobTest(const std::string& Prefix) : dir_(Prefix), root_(dir_.Path()) {}
    void SetUp() override { setenv("TZ", GetParam(), 1); }
    void TearDown() override { unsetenv("TZ"); }

    // Runs the job of Lines with a work directory and a store of migrated
    // items of its own, named after Name.
    ProgramRun Run(const std::string& Name, const std::string& Lines) {
        const std::filesystem::path job = root_ / (Name + ".txt");
        std::ofstream(job) << Lines << "workdir = " << (root_ / ("work-" + Name)).string()
                           << "/\nduplicates = " << (root_ / (Name + ".db")).string() << "\n";
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / (Name + ".log")).string());
    }

    TestDir dir_;
    std::filesystem::path root_;
};

// The same with a post office seeded from mailboxes.json, Bob's mailbox
// empty.
class GwZoneJobTest : public ZoneJobTest {
protected:
    explicit GwZoneJobTest(const std::string& Prefix) : ZoneJobTest(Prefix) {}
    void SetUp() override {
        ZoneJobTest::SetUp();
        const ProgramRun seed =
            RunProgram(kProgramDir + "/gwseed",
                       {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mailboxes.json", (root_ / "po").string()},
                       (root_ / "gwseed.log").string());
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("VELMORA_GW_POSTOFFICE", (root_ / "po").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMORA_GW_POSTOFFICE");
        ZoneJobTest::TearDown();
    }
};

}  // namespace zone_jobs
