// velmain /CMDL run as root with /LOGON: the job runs as another user and
// still reports to the monitor, leaves its result, and writes its log.
#include "console_run_fixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <regex>

namespace {

TEST_F(ConsoleRunTest, JobRunsAsTheLogonUserToItsEnd) {
    if (geteuid() != 0) GTEST_SKIP() << "starting jobs as another user (/LOGON) needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody) << "no user \"nobody\" on this machine";
    const uid_t jobUser = nobody->pw_uid;
    const std::string config = WriteConfiguration(1);
    // The job user may read the mail and write the archive; nothing else of
    // the test's tree is opened to it here.
    const fs::path archive = root_ / "archive" / "user <1> & co";
    ASSERT_EQ(chown(archive.c_str(), jobUser, nobody->pw_gid), 0);

    const ProgramRun run = Velmain({"/CMDL", "8", "/F", config, "/LOGON", "nobody:WORKGROUP:secret word"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1 of 1 jobs migrated in"), std::string::npos)
        << run.output << ReadAll(root_ / "Velmora" / "vlmaster.log");

    const fs::path work = root_ / "Velmora";
    const std::string log = ReadAll(work / "vlmaster.log");
    EXPECT_NE(log.find("Starting process for user nobody, domain WORKGROUP"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Process [0-9]+ completed"))) << log;
    EXPECT_EQ(log.find("secret word"), std::string::npos);

    // The job's own log, the report and the archive it wrote.
    const std::string jobLog = ReadAll(work / "batch" / "vllog-1.html");
    EXPECT_FALSE(jobLog.empty());
    EXPECT_EQ(jobLog.find("secret word"), std::string::npos);
    bool report = false;
    for (const auto& entry : fs::directory_iterator(work / "batch"))
        report = report || entry.path().extension() == ".xml";
    EXPECT_TRUE(report) << "no migration report in " << work / "batch";
    bool archived = false;
    for (const auto& entry : fs::recursive_directory_iterator(archive)) {
        struct stat st {};
        archived = archived || (lstat(entry.path().c_str(), &st) == 0 && st.st_uid == jobUser);
    }
    EXPECT_TRUE(archived) << "the job wrote nothing into " << archive << " as nobody";

    // The job directory was the job user's for the run only; the others stay
    // closed to it.
    const fs::path jobs = root_ / ("velmora-" + std::to_string(geteuid()));
    struct stat st {};
    ASSERT_EQ(stat((jobs / "VLProc1").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07, 0u);
}

}  // namespace
