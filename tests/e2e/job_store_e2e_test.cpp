// A job's work directory and its store of migrated items are held by one run
// at a time: the same job started twice at once is refused, named, and
// writes nothing. A store of migrated items that cannot record an item (its
// disk full) fails the job, naming the store and the system's error, and the
// re-run gives every item once.
#include "express_job_dir.h"
#include "run_program.h"
#include "small_file_system.h"
#include "weekly_series_ics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

using express_e2e::kProgramDir;

constexpr int kMessages = 60;

class JobStoreTest : public express_e2e::JobDirTest {
protected:
    void SetUp() override {
        JobDirTest::SetUp();
        for (int n = 1; n <= kMessages; ++n) {
            const std::string number = std::to_string(n);
            express_e2e::WriteAll(root_ / "in" / "Inbox" / ("m" + number + ".eml"),
                                  "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Message " + number +
                                      "\r\nMessage-ID: <" + number +
                                      "@example.com>\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nBody.\r\n");
            express_e2e::WriteAll(root_ / "contacts" / "Contacts" / ("c" + number + ".json"),
                                  R"({"ObjectType": 1, "FirstName": "Person", "LastName": "N)" + number +
                                      R"(", "Email": "p)" + number + R"(@example.com"})");
        }
    }

    // The job file of a mail job into the test system, or (nab) of a
    // contacts job into a NAB file.
    fs::path JobFile(const fs::path& workDir, const fs::path& store, bool nab = false) {
        const fs::path job = root_ / (workDir.filename().string() + ".job");
        const std::string target = nab ? "datatype = 1\nsource.database = " + (root_ / "contacts").string() +
                                             "\ntarget.tag = NAB\ntarget.adrtype = 1\ntarget.database = " +
                                             Nab().string()
                                       : "source.database = " + (root_ / "in").string() +
                                             "\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string();
        express_e2e::WriteAll(job, "source.tag = DUMMY\n" + target + "\nworkdir = " + workDir.string() +
                                       "/\nduplicates = " + store.string() + "\n");
        return job;
    }

    fs::path Nab() const { return root_ / "nab" / "book.nab"; }

    // How often each contact is an entry of the NAB file.
    std::map<std::string, int> NabEntries() const {
        std::map<std::string, int> seen;
        const std::string text = express_e2e::ReadAll(Nab());
        const std::regex entry(R"re("U","Person (N\d+)")re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
            ++seen[(*it)[1]];
        return seen;
    }

    ProgramRun Run(const fs::path& workDir, const fs::path& store) {
        return RunProgram(kProgramDir + "/vlrun", {JobFile(workDir, store).string()}, (root_ / "vlrun.log").string());
    }

    // The messages the test system holds.
    int Held() const {
        int n = 0;
        if (fs::exists(root_ / "out"))
            for (const auto& e : fs::recursive_directory_iterator(root_ / "out")) n += e.path().extension() == ".eml";
        return n;
    }
};

// A run holds the work directory and the store: a second run of the job is
// refused before it writes, naming what is held and the process holding it.
TEST_F(JobStoreTest, TheSameJobStartedTwiceAtOnceIsRefused) {
    const fs::path work = root_ / "work", store = root_ / "migrated.db";
    fs::create_directories(work);
    const struct {
        fs::path held;
        bool directory;
        std::string named;
    } cases[] = {
        {work, true, "the work directory " + work.string() + "/ is in use by another run of a job (process "},
        {store, false, "the store of migrated items " + store.string() + " is in use by another run of a job (process "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const int fd = open(c.held.c_str(), c.directory ? O_RDONLY | O_DIRECTORY : O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        // The store held under another work directory: the same job from
        // another place.
        const ProgramRun refused = Run(c.directory ? work : root_ / "work2", store);
        close(fd);
        EXPECT_NE(refused.exitCode, 0) << refused.output;
        EXPECT_NE(refused.output.find(c.named + std::to_string(getpid()) + ")"), std::string::npos) << refused.output;
        EXPECT_EQ(Held(), 0);
    }
    const ProgramRun run = Run(work, store);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), kMessages) << run.output;
}

// The store lies on a small file system under the work directory that fills
// up while the job runs: the job fails naming the store and ENOSPC, and the
// re-run with room gives every item once. Into the test system (each item
// recorded as it is written) and into a NAB file (items recorded at each
// sync, several at once).
TEST_F(JobStoreTest, AStoreThatCannotRecordFailsTheJob) {
    for (const bool nab : {false, true}) {
        SCOPED_TRACE(nab ? "NAB file" : "test system");
        const fs::path work = root_ / (nab ? "work-nab" : "work"), mount = work / "store";
        fs::create_directories(mount);
        fs::create_directories(Nab().parent_path());
        const fs::path store = mount / "migrated.db";
        const std::string job = JobFile(work, store, nab).string();
        std::string why;
        const std::vector<ProgramRun> runs =
            small_file_system::Run(mount, {{"64k", {kProgramDir + "/vlrun", job}}, {"2m", {kProgramDir + "/vlrun", job}}},
                                   work / "kept", &why);
        if (runs.empty()) GTEST_SKIP() << why;
        EXPECT_EQ(runs[0].exitCode, 5) << runs[0].output;
        EXPECT_NE(runs[0].output.find("the store of migrated items " + store.string() + " could not record"),
                  std::string::npos)
            << runs[0].output;
        EXPECT_NE(runs[0].output.find("No space left on device (errno 28)"), std::string::npos) << runs[0].output;
        EXPECT_LT(WrittenItems(runs[0].output), kMessages) << runs[0].output;
        EXPECT_EQ(runs[1].exitCode, 0) << runs[1].output;
        if (!nab) {
            EXPECT_EQ(Held(), kMessages);
            continue;
        }
        const std::map<std::string, int> entries = NabEntries();
        EXPECT_EQ(entries.size(), static_cast<size_t>(kMessages));
        for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
    }
}

}  // namespace
