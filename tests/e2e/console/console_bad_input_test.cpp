// velmain /CMDL given input it cannot use: it stops before any job with the
// reason on standard error and in the master log, and a non-zero exit code.
#include "console_run_fixture.h"

namespace {

class ConsoleBadInputTest : public ConsoleRunTest {
protected:
    // Runs with /F path and checks the message, the exit code and that no
    // job was started.
    void ExpectRefused(const std::string& path, const std::string& message) {
        SCOPED_TRACE(path);
        const ProgramRun run = Velmain({"/CMDL", "/F", path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        const std::string log = ReadAll(root_ / "Velmora" / "vlmaster.log");
        EXPECT_EQ(log.find("Created process"), std::string::npos) << log;
        EXPECT_TRUE(fs::is_empty(root_ / "archive" / "single"));
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = (root_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(ConsoleBadInputTest, ConfigurationThatCannotBeReadStopsTheRun) {
    const std::string good = ReadAll(WriteConfiguration(0));
    std::string wide;
    for (char c : good) wide += {c, '\0'};

    const std::string missing = (root_ / "typo.vld").string();
    ExpectRefused(missing, "Cannot open configuration file " + missing);
    const std::string log = ReadAll(root_ / "Velmora" / "vlmaster.log");
    EXPECT_NE(log.find("VL Error: Cannot open configuration file " + missing), std::string::npos);

    const std::string unreadable = WriteFile("unreadable.vld", good);
    fs::permissions(unreadable, fs::perms::none);
    if (!std::ifstream(unreadable))  // root reads it anyway
        ExpectRefused(unreadable, "Cannot open configuration file " + unreadable);

    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty.vld", "", "is not a configuration file"},
        {"garbage.vld", "\x7f" "ELF\x02\x01 not text at all", "is not a configuration file"},
        {"wide.vld", wide, "it looks like UTF-16 text"},
        {"short.vld", good.substr(0, good.find("[BatchData]")), "is cut short"},
    };
    for (const auto& c : cases) ExpectRefused(WriteFile(c.name, c.bytes), c.message);
}

TEST_F(ConsoleBadInputTest, NothingToMigrateStopsTheRun) {
    const ProgramRun run = Velmain({"/CMDL"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Nothing to migrate: there is no configuration file " +
                              (root_ / "Velmora" / "default_v12.vld").string()),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadAll(root_ / "Velmora" / "vlmaster.log").find("Created process"), std::string::npos);

    std::string text = ReadAll(WriteConfiguration(0));
    text[text.find_first_of('1', text.find("[Migrating]"))] = '0';  // mail off: nothing is on
    ExpectRefused(WriteFile("idle.vld", text), "enables no data type");
}

// A configuration naming a system no module here serves (Outlook MSG, a
// system of the tables whose module is not part of this installation), or a
// tag no system has, is refused before any job, with the page and the system
// named, and for a mistyped tag the tags it may have meant.
TEST_F(ConsoleBadInputTest, AnUnservedOrUnknownSystemStopsTheRunBeforeAnyJob) {
    const std::string good = ReadAll(WriteConfiguration(0));
    const size_t source = good.find("\r\nDUMMY\r\n");
    ASSERT_NE(source, std::string::npos);
    const struct {
        const char* tag;
        const char* message;
    } cases[] = {
        {"MSG", "No module of this system serves the e-mail source Outlook MSG (MSG, system 24). "
                "No job was started"},
        {"DUMMMY", "The e-mail source names the system tag \"DUMMMY\", which no system has (did you mean "
                   "DUMMY (Test System)?); vlrun --help lists the systems this installation serves."},
        {"NOSUCHTHING", "The e-mail source names the system tag \"NOSUCHTHING\", which no system has; vlrun "
                        "--help lists the systems this installation serves."},
    };
    for (const auto& c : cases) {
        std::string text = good;
        text.replace(source, 9, std::string("\r\n") + c.tag + "\r\n");
        ExpectRefused(WriteFile(std::string(c.tag) + ".vld", text), c.message);
        EXPECT_NE(ReadAll(root_ / "Velmora" / "vlmaster.log").find(std::string("VL Error: ") + c.message),
                  std::string::npos);
    }
    // The test system is a real system, offered only as a source: the
    // refusal says so instead of denying it exists.
    std::string target = good;
    const size_t html = target.find("\r\nHTML\r\n");
    ASSERT_NE(html, std::string::npos);
    target.replace(html, 8, "\r\nDUMMY\r\n");
    ExpectRefused(WriteFile("dummy-target.vld", target),
                  "The e-mail target names the system tag \"DUMMY\" (Test System), which the console offers only "
                  "as an e-mail source; vlrun --help lists what each system reads and writes.");
}

// A section header that is not the expected one is named: a run goes on when
// its lines land where they belong, and stops before any job when they
// would land in another section.
TEST_F(ConsoleBadInputTest, HeadersThatAreNotTheExpectedOnesAreNamed) {
    const std::string good = ReadAll(WriteConfiguration(0));
    std::string extra = good;
    extra.insert(extra.find("[FolderMap]"), "[Bogus]\r\nInbox\r\n");
    ExpectRefused(WriteFile("extra.vld", extra),
                  "\"[Bogus]\" is not [FolderMap], the header expected after the [FolderExclude] lines");
    // A NUL byte would cut the target's path short, to another directory.
    std::string nul = good;
    nul.insert(nul.find("/archive/single") + 8, 1, '\0');
    ExpectRefused(WriteFile("nul.vld", nul), "holds a NUL byte, which no line of a configuration may hold");

    std::string misspelled = good;
    misspelled.replace(misspelled.find("[FolderExclude]"), 15, "[FolderExlude]");
    const std::string path = WriteFile("misspelled.vld", misspelled);
    const ProgramRun run = Velmain({"/CMDL", "/F", path});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"[FolderExlude]\" stands where [FolderExclude] belongs"), std::string::npos)
        << run.output;
    EXPECT_NE(ReadAll(root_ / "Velmora" / "vlmaster.log").find("VL Warning: " + path + " line "), std::string::npos);
}

// A filter value that cannot be used is refused before any job.
TEST_F(ConsoleBadInputTest, AFilterValueThatCannotBeUsedStopsTheRun) {
    const ProgramRun run = Velmain({"/CMDL", "/F", WriteConfiguration(0), "/MAILDATES", "May"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("The value \"May\" of /MAILDATES is not a date range FROM,TO (YYYY-MM-DD). "
                              "No job was started."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadAll(root_ / "Velmora" / "vlmaster.log").find("Created process"), std::string::npos);
}

// A job that fails says why on the error stream, naming what it could not
// use, and a run without the completion report still says how it went.
TEST_F(ConsoleBadInputTest, AFailedJobNamesItsCauseAndTheLogs) {
    const std::string config = WriteConfiguration(0);
    const ProgramRun good = Velmain({"/CMDL", "/F", config});
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_NE(good.output.find("1 of 1 jobs migrated in"), std::string::npos) << good.output;

    fs::remove_all(root_ / "data" / "single");
    const ProgramRun run = Velmain({"/CMDL", "/F", config});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string cause = "unable to log on to the source system DUMMY with the database " +
                              (root_ / "data" / "single").string();
    EXPECT_NE(run.output.find(cause), std::string::npos) << run.output;
    // The last line repeats the cause, which a long batch scrolls away.
    EXPECT_NE(run.output.find("1 job(s) failed or ended with errors (the first: " + cause),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("; the logs are in " + (root_ / "Velmora").string()), std::string::npos)
        << run.output;
    EXPECT_NE(ReadAll(root_ / "Velmora" / "vlmaster.log").find(cause), std::string::npos);
}

// A job that runs to its end with failed items names the first error, with
// its path: here the archive's folder file is a directory.
TEST_F(ConsoleBadInputTest, AJobWithFailedItemsNamesItsFirstError) {
    const std::string config = WriteConfiguration(0);
    const fs::path folderFile = root_ / "archive" / "single" / "Inbox.htm";
    fs::create_directories(folderFile);
    const ProgramRun run = Velmain({"/CMDL", "/F", config});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("(the first: the job logged errors; the first: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(folderFile.string()), std::string::npos) << run.output;
}

TEST_F(ConsoleBadInputTest, DamagedCatalogueStopsTheStart) {
    const std::string config = WriteConfiguration(0);
    const std::string catalogue = ReadAll(program_ / "vlod.dat");
    std::ofstream(program_ / "vlod.dat", std::ios::binary | std::ios::trunc)
        << catalogue.substr(0, catalogue.size() / 2 + 1);
    ExpectRefused(config, "Options data file " + (program_ / "vlod.dat").string() + " is damaged");

    // An empty catalogue is read without complaint, but the configuration's
    // option lines then find no row.
    std::ofstream(program_ / "vlod.dat", std::ios::binary | std::ios::trunc);
    ExpectRefused(config, "matches no option and is left out");
}

}  // namespace
