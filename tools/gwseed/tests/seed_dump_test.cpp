// gwseed and gwdump as separate processes: the sample post office comes back
// as its golden JSON (the seed without passwords), a dump seeds an equal post
// office again, and a bad description leaves no mailbox file behind.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace gwtools::testing {
namespace {

using mapitools::testing::Program;
using mapitools::testing::RunProgram;
namespace fs = std::filesystem;

// The fixtures are read from the source tree through a build-defined prefix, so the tests find
// them from any working directory.
const std::string kFixtures = VELMORA_SOURCE_DIR "/tools/gwseed/tests/fixtures/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GwToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the Xs in place, hence the writable buffer; each test gets a fresh
        // directory, and the trailing slash lets names be appended.
        std::string pattern = (fs::temp_directory_path() / "gwtools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    // Removes every post office and JSON file the test wrote.
    void TearDown() override { fs::remove_all(dir_); }

    // The dump of a post office equals the golden file, as JSON values.
    void ExpectGolden(const std::string& postOffice) {
        ASSERT_EQ(RunProgram({Program("gwdump"), postOffice, dir_ + "dump.json"}), 0);
        cJSON* got = cJSON_Parse(ReadText(dir_ + "dump.json").c_str());
        cJSON* want = cJSON_Parse(ReadText(kFixtures + "postoffice.golden.json").c_str());
        ASSERT_NE(got, nullptr);
        ASSERT_NE(want, nullptr);
        // On a mismatch the dump text is printed so the difference can be read.
        EXPECT_TRUE(cJSON_Compare(got, want, true)) << ReadText(dir_ + "dump.json");
        cJSON_Delete(got);
        cJSON_Delete(want);
    }

    std::string dir_;
};

TEST_F(GwToolsTest, SeedThenDumpGivesTheGoldenJson) {
    ASSERT_EQ(RunProgram({Program("gwseed"), kFixtures + "postoffice.json", dir_ + "po"}), 0);
    ExpectGolden(dir_ + "po");
    // The archive moves with the post office.
    fs::rename(dir_ + "po", dir_ + "moved");
    ExpectGolden(dir_ + "moved");
}

TEST_F(GwToolsTest, ADumpSeedsAnEqualPostOffice) {
    ASSERT_EQ(RunProgram({Program("gwseed"), kFixtures + "postoffice.json", dir_ + "po"}), 0);
    ASSERT_EQ(RunProgram({Program("gwdump"), dir_ + "po", dir_ + "first.json"}), 0);
    // The dump of the first seed is fed back as a description; seeding it and dumping again must
    // reproduce the golden file.
    ASSERT_EQ(RunProgram({Program("gwseed"), dir_ + "first.json", dir_ + "again"}), 0);
    ExpectGolden(dir_ + "again");
}

// Each description fails at a different check: a date not in YYYY-MM-DD HH:MM:SS form, a text
// where a whole number belongs, ids differing only in case, a file attachment with neither text
// nor hex, a query naming an unknown folder, and a top-level array. gwseed must exit 1 and leave
// no mailbox- file behind.
TEST_F(GwToolsTest, BadDescriptionsAreRefusedWithNothingLeft) {
    struct Case {
        const char* json;
    } cases[] = {
        {R"j({"users": [{"id": "a", "mailbox": {"folders": [{"name": "F", "items": [{"delivered": "yesterday"}]}]}}]})j"},
        {R"j({"users": [{"id": "a", "mailbox": {"folders": [{"name": "F", "items": [{"box_type": "two"}]}]}}]})j"},
        {R"j({"users": [{"id": "a", "mailbox": {}}, {"id": "A", "mailbox": {}}]})j"},
        {R"j({"users": [{"id": "a", "mailbox": {"folders": [{"name": "F", "items": [{"attachments": [{"name": "x"}]}]}]}}]})j"},
        {R"j({"users": [{"id": "a", "mailbox": {"queries": [{"expression": "(Q)", "items": [{"folder": "None", "index": 1}]}]}}]})j"},
        {R"j([1, 2])j"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string in = dir_ + "bad" + std::to_string(n) + ".json", out = dir_ + "po" + std::to_string(n++);
        std::ofstream(in) << c.json;
        EXPECT_EQ(RunProgram({Program("gwseed"), in, out}), 1) << c.json;
        // The error code keeps the loop empty when the output directory was never made, as in the
        // array case.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out, ec))
            EXPECT_EQ(e.path().filename().string().rfind("mailbox-", 0), std::string::npos) << c.json;
    }
}

}  // namespace
}  // namespace gwtools::testing
