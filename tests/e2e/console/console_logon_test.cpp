// velmain /CMDL run as root with /LOGON: the job runs as another user and
// still reports to the monitor, leaves its result, and writes its log. A
// GroupWise target set up as the configuration docs say.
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

// Mail into a GroupWise mailbox as docs/configuration-file.md sets it up: the
// database field holds the user, the password field the password, and
// VELMORA_GW_POSTOFFICE names the post office. Without the variable the run
// fails, naming it.
TEST_F(ConsoleRunTest, AGroupWiseTargetSetUpAsTheDocsSay) {
    fs::copy_file(kProgramDir + "velgroupwise.so", program_ / "velgroupwise.so");
    const fs::path postOffice = root_ / "po";
    std::ofstream(root_ / "po.json")
        << R"({"users": [{"id": "ann", "name": "Ann", "email": "ann@example.org", "password": "ann-pw",)"
           R"( "mailbox": {"folders": [{"name": "Mailbox", "type": 1}]}}]})";
    const ProgramRun seed = RunProgram(kProgramDir + "gwseed", {(root_ / "po.json").string(), postOffice.string()},
                                       (root_ / "gwseed.txt").string());
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    std::string text = ReadAll(WriteConfiguration(0));
    const std::string archive = (root_ / "archive" / "single").string();
    const std::string target = "\r\nHTML\r\n" + archive + "\r\n\r\n\r\n";
    const size_t at = text.find(target);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, target.size(), "\r\nGROUPWISE\r\nann\r\n\r\nann-pw\r\n");
    std::ofstream(root_ / "gw.vld", std::ios::binary) << text;

    unsetenv("VELMORA_GW_POSTOFFICE");
    ProgramRun run = Velmain({"/CMDL", "8", "/F", (root_ / "gw.vld").string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Unable to find GroupWise on this system: the environment variable "
                              "VELMORA_GW_POSTOFFICE is not set; set it to the post-office directory"),
              std::string::npos)
        << run.output;

    setenv("VELMORA_GW_POSTOFFICE", postOffice.c_str(), 1);
    run = Velmain({"/CMDL", "8", "/F", (root_ / "gw.vld").string()});
    unsetenv("VELMORA_GW_POSTOFFICE");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1 of 1 jobs migrated in"), std::string::npos) << run.output;
    const ProgramRun dump = RunProgram(kProgramDir + "gwdump", {postOffice.string(), (root_ / "dump.json").string()},
                                       (root_ / "gwdump.txt").string());
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const std::string mailbox = ReadAll(root_ / "dump.json");
    for (const char* subject : {"Note 1", "Note 2"}) EXPECT_NE(mailbox.find(subject), std::string::npos) << mailbox;
}

}  // namespace
