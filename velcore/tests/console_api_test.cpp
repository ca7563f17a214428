/*
 * Tests the console C API against a per-test work directory: com_Initialize's directories and
 * switch list, each call's failure value when no module serves the system, and the desktop
 * hand-offs that start outside programs. DesktopTest puts a bin directory of shell-script fakes
 * first on PATH and sets DISPLAY, so the code under test finds the fakes instead of real programs.
 * Each fake writes its arguments to a file, and ArgumentsOf waits for that file to appear. The
 * tests also check that no child process is left unreaped, and they read the archives back with
 * the real tar.
 */
#include "velcore_console.h"

#include "process.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

namespace {

class ConsoleApiTest : public TempDirTest {};

TEST_F(ConsoleApiTest, InitializeSetsDirectoriesAndSwitches) {
    // The arguments are the work directory, the temp directory, the '^'-ended switch tokens and
    // the program directory; the program directory comes back with a '/' appended ("/opt/velmora"
    // gives "/opt/velmora/").
    com_Initialize(Dir().c_str(), (Dir() + "tmp").c_str(), "/DEBUG^/VLGUI^", "/opt/velmora");
    char text[256];
    com_GetGlobal(GLOBAL_WORKDIR, text, sizeof text);
    EXPECT_EQ(text, Dir());
    com_GetGlobal(GLOBAL_EXEDIR, text, sizeof text);
    EXPECT_STREQ(text, "/opt/velmora/");
    // Parameters are indexed from 0, so index 1 is the second token, "/VLGUI", after "/DEBUG".
    ASSERT_TRUE(com_GetParm(1, text, sizeof text));
    EXPECT_STREQ(text, "/VLGUI");
}

TEST_F(ConsoleApiTest, WithoutModulesEveryCallFailsCleanly) {
    // Empty switch and directory strings leave no module loaded, so each call below must return
    // its own failure value without crashing.
    com_Initialize(Dir().c_str(), "", "", "");
    // No module of this system serves system 1.
    EXPECT_NE(com_LoadLibraries(1, -1), 0);
    EXPECT_NE(ReadFile(Dir() + "vlmaster.log").find("VL Error: system 1 is not served"), std::string::npos);
    // Judging by this test, -1 asks for no system and succeeds with 0.
    EXPECT_EQ(com_LoadLibraries(-1, -1), 0);
    char database[LOGON_DATABASE_CAP] = "", info[LOGON_INFO_CAP] = "";
    EXPECT_EQ(com_Logon(1, "u", "p", database, "", "", "", "", "", "", "", info, 0, 1, 0, "X", nullptr),
              LOGON_NOT_DONE);
    EXPECT_EQ(com_GetFolderNames("", [](const char*) { return 0; }), -1);
    EXPECT_EQ(com_InitWrite(nullptr, "Inbox", 0, 0), -1);
    EXPECT_EQ(com_Logoff(0), 0);
    EXPECT_EQ(com_Terminate(), 0);
    // A log file that does not exist yields 0, the same value as a failed launch.
    EXPECT_EQ(com_DisplayLog((Dir() + "missing.log").c_str()), 0);
}

// Desktop programs found on a PATH of the test's own: each fake records its
// arguments in "<name>.args".
class DesktopTest : public ConsoleApiTest {
protected:
    // The test's bin directory goes ahead of the saved PATH so the fakes shadow any installed xdg
    // tools; DISPLAY ":99" only has to be set for the code to act as if a desktop is present.
    void SetUp() override {
        ConsoleApiTest::SetUp();
        std::filesystem::create_directories(Dir() + "bin");
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (Dir() + "bin:" + savedPath_).c_str(), 1);
        setenv("DISPLAY", ":99", 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("DISPLAY");
        ConsoleApiTest::TearDown();
    }
    void FakeProgram(const std::string& name) {
        const std::string program = Dir() + "bin/" + name;
        // The fake writes to ".args.part" and then renames it, so "<name>.args" shows up whole and
        // ArgumentsOf never reads a half-written list.
        WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.part\" && mv \"$0.args.part\" \"$0.args\"\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // The fake's arguments, once it has run.
    std::string ArgumentsOf(const std::string& name) {
        const std::string file = Dir() + "bin/" + name + ".args";
        // Polls up to 500 times at 10 ms, about five seconds, because the program is started
        // without the caller waiting for it.
        for (int i = 0; i < 500 && !Exists(file); ++i) usleep(10000);
        return ReadFile(file);
    }
    // waitpid with -1 and WNOHANG fails with ECHILD only when this process has no children at all,
    // exited ones included, so a launched program that was left unreaped makes this false.
    static bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }
    // The names in a .tar.gz, one a line.
    std::string ArchiveNames(const std::string& archive) {
        const std::string list = Dir() + "names.txt";
        const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // tar -tzf prints one member name per line to fd, which points at names.txt; that file is
        // then read back.
        EXPECT_EQ(sys::RunAndWait(sys::FindProgramOnPath("tar"), {"-tzf", archive}, fd, nullptr), 0);
        close(fd);
        return ReadFile(list);
    }

    std::string savedPath_;
};

TEST_F(DesktopTest, ViewerIsLeftNoZombie) {
    FakeProgram("xdg-open");
    WriteFile(Dir() + "shown.log", "x");
    // A nonzero return means the viewer was started; the fake received the log path as its only
    // argument.
    EXPECT_NE(com_DisplayLog((Dir() + "shown.log").c_str()), 0);
    EXPECT_EQ(ArgumentsOf("xdg-open"), Dir() + "shown.log\n");
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(DesktopTest, LogFilesAreGatheredAndHandedToTheMailComposer) {
    com_Initialize(Dir().c_str(), "", "", "");
    com_Logit("a master-log line");
    const std::string logs = Dir() + "Mail Move/";
    std::filesystem::create_directories(logs);
    // Only dup-store.db is expected to stay out of the archive; the directory is named after the
    // stem of the .vld path passed below.
    for (const char* name : {"vllog-1.html", "vllog-2.txt", "Migration Report 1.xml", "dup-store.db"})
        WriteFile(logs + name, name);
    FakeProgram("xdg-email");

    ASSERT_EQ(com_EmailLogFiles("/home/ann/Mail Move.vld"), 1);
    const std::string archive = Dir() + "Mail Move log files.tar.gz";
    EXPECT_EQ(ArgumentsOf("xdg-email"),
              "--subject\nVelmora Migrator log files: Mail Move\n--attach\n" + archive + "\n");
    EXPECT_TRUE(NoChildLeft());
    // The master log comes first, then the job's files in byte order ('M' sorts before 'v'); the
    // archive is expected to have mode 0600.
    EXPECT_EQ(ArchiveNames(archive), "vlmaster.log\nMigration Report 1.xml\nvllog-1.html\nvllog-2.txt\n");
    EXPECT_EQ(std::filesystem::status(archive).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DesktopTest, WithoutAComposerTheArchiveIsNamedInTheLog) {
    // With DISPLAY unset, the composer is not started whether or not one is installed, and the
    // archive path is written to vlmaster.log instead.
    unsetenv("DISPLAY");  // no desktop, whatever is installed
    // The /LD directory holds the logs and reports.
    const std::string logs = Dir() + "ld/";
    std::filesystem::create_directories(logs);
    WriteFile(logs + "vllog-1.html", "x");
    // The /LD switch names the directory that is searched for logs; the archive is still written
    // to the work directory, named from the stem "b".
    com_Initialize(Dir().c_str(), "", ("/LD^" + logs + "^").c_str(), "");
    ASSERT_EQ(com_EmailLogFiles("b.vld"), 1);
    const std::string archive = Dir() + "b log files.tar.gz";
    EXPECT_EQ(ArchiveNames(archive), "vllog-1.html\n");
    EXPECT_NE(ReadFile(Dir() + "vlmaster.log").find("VL Info: Log files of b gathered in " + archive),
              std::string::npos);

    // Nothing to gather: said so, and no archive.
    com_Initialize((Dir() + "empty/").c_str(), "", "", "");
    // 0 is returned when there is nothing to gather, and no archive file is created.
    EXPECT_EQ(com_EmailLogFiles("c.vld"), 0);
    EXPECT_FALSE(Exists(Dir() + "empty/c log files.tar.gz"));
}

}  // namespace
