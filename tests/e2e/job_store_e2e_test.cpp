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

    enum class Target { kTestSystem, kNab, kHtml, kHtmlFiles };

    // The job file of a mail job into the test system or an HTML archive, or
    // of a contacts job into a NAB file.
    fs::path JobFile(const fs::path& workDir, const fs::path& store, Target into = Target::kTestSystem) {
        const fs::path job = root_ / (workDir.filename().string() + ".job");
        const std::string mail = "source.database = " + (root_ / "in").string() + "\ntarget.tag = ";
        const std::string target =
            into == Target::kNab ? "datatype = 1\nsource.database = " + (root_ / "contacts").string() +
                                       "\ntarget.tag = NAB\ntarget.adrtype = 1\ntarget.database = " + Nab().string()
            : into == Target::kHtml ? mail + "HTML\ntarget.database = " + Archive().string() + "/"
            : into == Target::kHtmlFiles
                ? mail + "HTML\ntarget.database = " + Archive().string() + "-files/\nswitches = /SINGLEHTML^"
                : mail + "DUMMY\ntarget.database = " + (root_ / "out").string();
        express_e2e::WriteAll(job, "source.tag = DUMMY\n" + target + "\nworkdir = " + workDir.string() +
                                       "/\nduplicates = " + store.string() + "\n");
        return job;
    }

    fs::path Nab() const { return root_ / "nab" / "book.nab"; }
    fs::path Archive() const { return root_ / "archive"; }

    // How often each message stands in the HTML archive's pages and folder
    // files, or (files) in its message files.
    std::map<std::string, int> ArchivedMessages(bool files = false) const {
        std::map<std::string, int> seen;
        const std::regex subject(R"re(Subject: (Message \d+)<BR>)re");
        for (const auto& e : fs::recursive_directory_iterator(fs::path(Archive().string() + (files ? "-files" : "")))) {
            if (e.path().extension() != ".htm") continue;
            const std::string text = express_e2e::ReadAll(e.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), subject); it != std::sregex_iterator(); ++it)
                ++seen[(*it)[1]];
        }
        return seen;
    }

    // How often each contact is an entry of the NAB file.
    std::map<std::string, int> NabEntries() const {
        std::map<std::string, int> seen;
        const std::string text = express_e2e::ReadAll(Nab());
        const std::regex entry(R"re("U","Person (N\d+)")re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
            ++seen[(*it)[1]];
        return seen;
    }

    ProgramRun Run(const fs::path& workDir, const fs::path& store, Target into = Target::kTestSystem) {
        return RunProgram(kProgramDir + "/vlrun", {JobFile(workDir, store, into).string()},
                          (root_ / "vlrun.log").string());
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

// An HTML archive takes one job at a time, like a target file: a job of
// another mailbox into a directory another job writes is refused at its
// logon, naming the directory and the process, and writes nothing there.
TEST_F(JobStoreTest, AnHtmlArchiveTakesOneJobAtATime) {
    fs::create_directories(Archive());
    const int fd = open(Archive().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const ProgramRun refused = Run(root_ / "work", root_ / "migrated.db", Target::kHtml);
    close(fd);
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("the HTML directory " + Archive().string() +
                                  "/ is being written by another job (process " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(fs::is_empty(Archive()));
    const ProgramRun run = Run(root_ / "work", root_ / "migrated.db", Target::kHtml);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ArchivedMessages().size(), static_cast<size_t>(kMessages));
}

// The store lies on a small file system under the work directory that fills
// up while the job runs: the job fails naming the store and ENOSPC, and the
// re-run with room gives every item once. Into the test system (each item
// recorded as it is written), into a NAB file and an HTML archive (items
// recorded at each sync, several at once: the archive's pages tell the
// re-run what they hold), and into an archive of one file per message.
TEST_F(JobStoreTest, AStoreThatCannotRecordFailsTheJob) {
    for (const Target into : {Target::kTestSystem, Target::kNab, Target::kHtml, Target::kHtmlFiles}) {
        const bool nab = into == Target::kNab;
        const char* name = nab                          ? "nab"
                           : into == Target::kHtml      ? "html"
                           : into == Target::kHtmlFiles ? "html-files"
                                                        : "test-system";
        SCOPED_TRACE(name);
        const fs::path work = root_ / ("work-" + std::string(name)), mount = work / "store";
        fs::create_directories(mount);
        fs::create_directories(Nab().parent_path());
        fs::create_directories(Archive());
        fs::create_directories(Archive().string() + "-files");
        const fs::path store = mount / "migrated.db";
        const std::string job = JobFile(work, store, into).string();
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
        if (into == Target::kTestSystem) {
            EXPECT_EQ(Held(), kMessages);
            continue;
        }
        const std::map<std::string, int> entries = nab ? NabEntries() : ArchivedMessages(into == Target::kHtmlFiles);
        EXPECT_EQ(entries.size(), static_cast<size_t>(kMessages));
        for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
    }
}

}  // namespace
