// vlrun's job files as a user writes them: each side named by its tag alone,
// the console's readers and writers of the data type, a work directory below
// directories not made yet; and a job file that cannot run is refused in its
// own words, before anything is written, and runs once it is mended.
#include "express_job_dir.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using express_e2e::kProgramDir;

class VlrunJobFileTest : public express_e2e::JobDirTest {
protected:
    void SetUp() override {
        JobDirTest::SetUp();
        fs::create_directories(root_ / "in/Inbox");
        fs::create_directories(root_ / "in/Calendar");
        Write(root_ / "in/Inbox/m1.eml", "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Hello\r\n"
                                         "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nBody.\r\n");
        Write(root_ / "in/Calendar/e1.json",
              R"({"ObjectType": 2, "ApptTitle": "Review", "Location": "Room 4",
                  "StartDate": "2024-03-01T12:00:00Z", "EndDate": "2024-03-01T13:00:00Z",
                  "recipients": [{"name": "Bob", "email": "bob@example.com", "type": "to"}],
                  "parts": [{"type": "text", "text": "Agenda"}]})");
    }
    static void Write(const fs::path& p, const std::string& text) { express_e2e::WriteAll(p, text); }
    static std::string Read(const fs::path& p) { return express_e2e::ReadAll(p); }

    ProgramRun Run(const std::string& lines) {
        Write(root_ / "job.txt", "source.database = " + (root_ / "in").string() + "\n" + lines);
        return RunProgram(kProgramDir + "/vlrun", {(root_ / "job.txt").string()}, (root_ / "vlrun.log").string());
    }
};

TEST_F(VlrunJobFileTest, AJobFileThatCannotRunIsRefusedInItsOwnWords) {
    const std::string target = "target.database = " + (root_ / "out").string() + "\n";
    const std::string work = "workdir = " + (root_ / "work").string() + "\n";
    const struct {
        std::string lines;
        const char* message;
    } cases[] = {
        {"source.tag = DUMMMY\ntarget.tag = DUMMY\n",
         "source.tag \"DUMMMY\" is no system's tag (did you mean DUMMY?)"},
        {"source.system = 39\nsource.tag = DUMYY\ntarget.tag = DUMMY\n",
         "source.tag \"DUMYY\" is no system's tag (did you mean DUMMY?)"},
        // Each near tag of a served system, VCS beside VCSG, and no unserved one.
        {"source.tag = VSC\ntarget.tag = DUMMY\n", "source.tag \"VSC\" is no system's tag (did you mean VCSG or VCS?)"},
        {"source.system = 6\nsource.tag = DUMMY\ntarget.tag = DUMMY\n",
         "source.system 6 is not the system of source.tag DUMMY, which is 39"},
        {"source.tag = DUMMY\n", "the job names no target.tag (or target.system)"},
        // A path cut short at a NUL would name another directory.
        {"source.tag = DUMMY\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string() +
             std::string(1, '\0') + "x\n",
         ":4: the line holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const ProgramRun run = Run(c.lines + target + work);
        EXPECT_EQ(run.exitCode, 64) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find((root_ / "job.txt").string()), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(root_ / "out"));
    }
    // Mended: the tags alone name the systems.
    const ProgramRun run = Run("source.tag = DUMMY\ntarget.tag = DUMMY\n" + target + work);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Folder Inbox -> Inbox: 1 items; converted 1,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; written 1, failed 0"), std::string::npos) << run.output;
}

// vlrun --help tells what the console offers apart from what only a job file
// does: the test system is a source in the console and a target of vlrun.
TEST_F(VlrunJobFileTest, TheHelpSaysWhatOnlyAJobFileWrites) {
    const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {"--help"}, (root_ / "help.txt").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("39 DUMMY      Test System\n       reads: mail, address book, calendar, tasks; "
                              "writes: -\n       writes through vlrun only (no console target): mail, address "
                              "book, calendar, tasks\n"),
              std::string::npos)
        << run.output;
    // Outlook Express takes address books into a contact file, as the README says.
    EXPECT_NE(run.output.find("16 OE         Outlook Express/Windows Mail\n       reads: mail, address book, calendar, "
                              "tasks; writes: -\n       writes through vlrun only (no console target): mail, "
                              "address book\n"),
              std::string::npos)
        << run.output;
}

// A failed logon, or a target folder that cannot be made, says what the job
// log says first: the path and the system's reason.
TEST_F(VlrunJobFileTest, AFailedLogonNamesItsCause) {
    Write(root_ / "a-file", "not a directory");
    const std::string underFile = (root_ / "a-file" / "below").string();
    const std::string missing = (root_ / "missing").string();
    // A FIFO named as a source is refused at once: its open would wait for
    // a writer.
    const std::string fifo = (root_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string toDummy = "target.tag = DUMMY\ntarget.database = " + (root_ / "out").string() + "\n";
    const std::string calendar = "datatype = 2\nsource.tag = VCS\nsource.database = ";
    const std::string book =
        "datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\nsource.database = ";
    const std::string directory = (root_ / "in").string();
    const struct {
        std::string lines;
        int exitCode;
        std::string cause;
    } cases[] = {
        {"source.tag = DUMMY\ntarget.tag = HTML\ntarget.database = " + underFile + "\n", 2,
         "the HTML directory " + underFile + "/ cannot be written in: Not a directory"},
        {"source.tag = DUMMY\nsource.database = " + missing + "\ntarget.tag = DUMMY\ntarget.database = " +
             (root_ / "out").string() + "\n",
         1, "the test system's folder " + missing + " cannot be read: No such file or directory"},
        {"source.tag = DUMMY\ntarget.tag = DUMMY\ntarget.database = " + underFile + "\n", 2,
         "the test system's folder " + underFile + " cannot be made: Not a directory"},
        {"source.tag = OE\nsource.database = " + missing + "\nswitches = /OED^\ntarget.tag = DUMMY\n"
             "target.database = " + (root_ / "out").string() + "\n",
         1, "the Outlook Express store directory " + missing + "/ cannot be read: No such file or directory"},
        // A directory that holds nothing the reader reads, or is missing.
        {"source.tag = CCARCHIVE\nsource.database = " + (root_ / "in").string() + "\ntarget.tag = DUMMY\n"
             "target.database = " + (root_ / "out").string() + "\n",
         1, "the cc:Mail archive directory " + (root_ / "in").string() + "/ holds no cc:Mail archive (.CCA file)"},
        {"source.tag = EINATIVE\nsource.database = " + (root_ / "in").string() + "\ntarget.tag = DUMMY\n"
             "target.database = " + (root_ / "out").string() + "\n",
         1, "the ExpressIT folder directory " + (root_ / "in").string() +
                "/ holds no ExpressIT folder (mail.dat or a .FLD file)"},
        {"source.tag = EINATIVE\nsource.database = " + missing + "\ntarget.tag = DUMMY\n"
             "target.database = " + (root_ / "out").string() + "\n",
         1, "the ExpressIT folder directory " + missing + "/ cannot be read: No such file or directory"},
        {calendar + missing + ".ics\n" + toDummy, 1,
         "the source " + missing + ".ics cannot be read: No such file or directory"},
        {calendar + directory + "\n" + toDummy, 1,
         "the source " + directory + " cannot be read: a directory, not a file"},
        {calendar + fifo + "\n" + toDummy, 1, "the source " + fifo + " cannot be read: a FIFO, not a file"},
        {book + directory + "\n" + toDummy, 1,
         "the address book file " + directory + " cannot be read: a directory, not a file"},
        {book + fifo + "\n" + toDummy, 1, "the address book file " + fifo + " cannot be read: a FIFO, not a file"},
        {"source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + fifo + "\n" + toDummy, 1,
         "the PST file " + fifo + " cannot be read: a FIFO, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const ProgramRun run = Run(c.lines + "workdir = " + (root_ / "work").string() + "\n");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find("the job log says: " + c.cause), std::string::npos) << run.output;
    }
}

// A FIFO among a test-system folder's messages fails as one item, named, at
// once; the other messages are migrated.
TEST_F(VlrunJobFileTest, AFifoAmongTheMessagesFailsAtOnce) {
    const fs::path fifo = root_ / "in/Inbox/m0.eml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun run = Run("source.tag = DUMMY\nconvert = Inbox\ntarget.tag = DUMMY\ntarget.database = " +
                               (root_ / "out").string() + "\nworkdir = " + (root_ / "work").string() + "\n");
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_NE(run.output.find("item " + fifo.string() + " not read: a FIFO, not a file"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("; written 1, failed 0"), std::string::npos) << run.output;
}

// A subject to skip takes effect for the test system's reader, without
// switches added by hand.
TEST_F(VlrunJobFileTest, SubjectsToSkipAreSkipped) {
    Write(root_ / "in/Inbox/m2.eml", "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Weekly digest\r\n"
                                     "Date: Mon, 6 Jan 2020 11:00:00 +0000\r\n\r\nNews.\r\n");
    const ProgramRun run = Run("source.tag = DUMMY\ntarget.tag = DUMMY\nconvert = Inbox\nskipsubject = digest\n"
                               "target.database = " + (root_ / "out").string() + "\nworkdir = " +
                               (root_ / "work").string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("subject filtered 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; written 1, failed 0"), std::string::npos) << run.output;
}

// A convert list that names no folder of the job's kind stops the job,
// named, where it would otherwise end "completed" having written nothing.
TEST_F(VlrunJobFileTest, AConvertListThatMatchesNoFolderFails) {
    for (const char* list : {"convert = Contacts\n", "convert = Calendar\nconvert = Sent\n"}) {
        SCOPED_TRACE(list);
        const ProgramRun run = Run(std::string("source.tag = DUMMY\ntarget.tag = DUMMY\n") + list +
                                   "target.database = " + (root_ / "out").string() + "\nworkdir = " +
                                   (root_ / "work").string() + "\n");
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find("Job failed: the convert list (\""), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(") names no mail folder of the source; its folders are \"Inbox\""),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(root_ / "out/Inbox"));
    }
}

// The work directory is made with the directories above it.
TEST_F(VlrunJobFileTest, TheWorkDirectoryIsMadeWithItsParents) {
    const fs::path work = root_ / "not/made/yet/work";
    const ProgramRun run = Run("source.tag = DUMMY\ntarget.tag = DUMMY\ntarget.database = " +
                               (root_ / "out").string() + "\nworkdir = " + work.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_directory(work));
}

// A calendar job takes the console's calendar reader and writer: into a
// calendar file, and into the test system as a JSON record with the whole
// entry.
TEST_F(VlrunJobFileTest, ACalendarJobTakesTheConsolesReaderAndWriter) {
    const std::string common = "datatype = 2\nsource.tag = DUMMY\nconvert = Calendar\nworkdir = " +
                               (root_ / "work").string() + "\n";
    const fs::path ics = root_ / "calendar.ics";
    const ProgramRun file = Run(common + "target.tag = VCS\ntarget.database = " + ics.string() + "\n");
    ASSERT_EQ(file.exitCode, 0) << file.output;
    EXPECT_NE(file.output.find("; written 1, failed 0"), std::string::npos) << file.output;
    EXPECT_NE(Read(ics).find("SUMMARY:Review"), std::string::npos) << Read(ics);

    const ProgramRun dummy = Run(common + "target.tag = DUMMY\ntarget.database = " + (root_ / "out").string() + "\n");
    ASSERT_EQ(dummy.exitCode, 0) << dummy.output;
    EXPECT_NE(dummy.output.find("; written 1, failed 0"), std::string::npos) << dummy.output;
    std::string record;
    for (const auto& e : fs::directory_iterator(root_ / "out/Calendar"))
        if (e.path().extension() == ".json") record += Read(e.path());
    for (const char* member : {"\"ApptTitle\":\t\"Review\"", "\"Location\":\t\"Room 4\"",
                               "\"StartDate\":\t\"2024-03-01T12:00:00Z\"", "\"EndDate\":\t\"2024-03-01T13:00:00Z\"",
                               "\"email\":\t\"bob@example.com\""})
        EXPECT_NE(record.find(member), std::string::npos) << member << "\n" << record;
}

}  // namespace
