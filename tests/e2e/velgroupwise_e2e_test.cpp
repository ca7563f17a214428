// Whole jobs through vlrun with velgroupwise as the source: the folder list
// of a seeded post office, its address book migrated into a NAB book that
// velccmail's own reader reads back, the mailbox (nested folders, messages
// embedded three deep, an item of 600 attachments, sent items, trash) and a
// document library migrated into the HTML archive and into the test
// system's .eml folders, checked against messages Python's email package
// writes from the same seed, in more than one time zone; the mailbox also
// into an Exchange mailbox of the MAPI stand-in, read back through velmapi.
#include "archive_test_files.h"
#include "list_footer_messages.h"
#include "mapi_machine.h"
#include "nab_reader.h"
#include "run_program.h"
#include "small_file_system.h"
#include "velcore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;
const std::string kOracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";
const std::string kMailJson = VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mail.json";

struct Entry {
    std::string first, last, company, email, phone;
    int entryType;
    std::vector<std::string> members;
};

std::vector<Entry>& ReadBack() {
    static std::vector<Entry> entries;
    return entries;
}

int Collect(mdat* r, const char*, const char*, int) {
    Entry e{r->FirstName, r->LastName, r->Company, r->Email, r->BusinessPhone, r->entry_type, {}};
    for (int i = 0; i < r->nrecip; ++i) e.members.push_back(r->RecipList[i]->RecipEmail);
    ReadBack().push_back(e);
    return 0;
}

int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

class VelgroupwiseJobTest : public ::testing::Test {
protected:
    void SetUp() override { Seed("postoffice.json"); }
    void Seed(const std::string& description) {
        fs::remove_all(root_ / "po");
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        const ProgramRun seed =
            RunProgram(kProgramDir + "/gwseed",
                       {description[0] == '/' ? description
                                              : VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/" + description,
                        (root_ / "po").string()},
                       (root_ / "gwseed.log").string());
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("VELMORA_GW_POSTOFFICE", (root_ / "po").c_str(), 1);
    }
    void TearDown() override { unsetenv("VELMORA_GW_POSTOFFICE"); }

    ProgramRun RunJob(const std::string& lines, bool foldersOnly = false) {
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << lines << "workdir = " << (root_ / "work").string() << "/\n";
        std::vector<std::string> args;
        if (foldersOnly) args.push_back("--folders");
        args.push_back(job.string());
        return RunProgram(kProgramDir + "/vlrun", args, (root_ / "vlrun.log").string());
    }

    // Checks with check_gw_copies.py that what a job wrote into user To is
    // the Kind it read from user From, in a gwdump of the post office.
    void ExpectCopies(const char* Kind, const std::string& From, const std::string& To) {
        const ProgramRun dump = RunProgram(kProgramDir + "/gwdump", {(root_ / "po").string(), (root_ / "po.json").string()},
                                           (root_ / "gwdump.log").string());
        ASSERT_EQ(dump.exitCode, 0) << dump.output;
        const ProgramRun check = RunProgram("/usr/bin/env", {"python3", VELMORA_SOURCE_DIR "/tests/e2e/check_gw_copies.py",
                                                             (root_ / "po.json").string(), Kind, From, To},
                                            (root_ / "check.log").string());
        EXPECT_EQ(check.exitCode, 0) << Kind << " " << From << " -> " << To << ":\n" << check.output;
    }
    // A job migrating DataType (address book, calendar or tasks) from one
    // user's mailbox into another's, the migrated items kept in Store.
    std::string CopyJob(int DataType, const std::string& From, const std::string& To, const std::string& Store) {
        const std::string adrType = std::to_string(DataType == 2 ? ADRTYPE_CALENDAR : DataType == 3 ? ADRTYPE_TASKS : DataType);
        return "datatype = " + std::to_string(DataType) + "\nsource.system = 8\nsource.adrtype = " + adrType +
               "\nsource.tag = GROUPWISE\nsource.database = " + From + "\nsource.password = " + From +
               "-pw\ntarget.system = 8\ntarget.adrtype = " + adrType + "\ntarget.tag = GROUPWISE\n" +
               "target.database = " + To + "\ntarget.password = " + To + "-pw\nduplicates = " +
               (root_ / Store).string() + "\n";
    }

    const std::string source_ =
        "source.system = 8\nsource.adrtype = 1\nsource.tag = GROUPWISE\nsource.database = ann\n"
        "source.password = ann-pw\n";
    TestDir dir_{"velgroupwise-e2e"};
    fs::path root_ = dir_.Path();
};

TEST_F(VelgroupwiseJobTest, ListsTheMailboxAndItsAddressBooks) {
    const ProgramRun run = RunJob("datatype = 1\n" + source_ + "target.system = 0\ntarget.adrtype = 1\n", true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"A^B^C {VL:0:FCLASS:0}\n", "Frequent Contacts {VL:5:FCLASS:1}\n",
                             "Novell GroupWise Address Book {VL:4:FCLASS:1}\n", "Trash {VL:1:FCLASS:0}\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST_F(VelgroupwiseJobTest, AnAddressBookMigratesIntoANabBook) {
    const fs::path out = root_ / "out" / "contacts.nab";
    const ProgramRun run = RunJob("datatype = 1\n" + source_ + "convert = Frequent Contacts\n" +
                                  "target.system = 0\ntarget.adrtype = 1\ntarget.tag = NAB\ntarget.database = " +
                                  out.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::FILE* nab = std::fopen(out.c_str(), "rb");
    ASSERT_NE(nab, nullptr);
    mdat record{};
    const std::string work = (root_ / "work").string() + "/";
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    NabReadRun read{&record, Collect, IgnoreStatus, work.c_str(), (root_ / "out").string() + "/", 0};
    ReadBack().clear();
    ReadNabFile(nab, read);
    std::fclose(nab);
    com_Deallocate_All(&record, work.c_str());

    ASSERT_EQ(ReadBack().size(), 3u) << run.output;
    const Entry& carl = ReadBack()[0];
    EXPECT_EQ(carl.first, "Carl");
    EXPECT_EQ(carl.last, "Copy");
    EXPECT_EQ(carl.company, "Copy & Co");
    EXPECT_EQ(carl.email, "carl@example.org");
    EXPECT_EQ(carl.phone, "555-1");
    EXPECT_EQ(ReadBack()[1].last, "Dora Only");
    EXPECT_EQ(ReadBack()[1].email, "dora@example.org");
    EXPECT_EQ(ReadBack()[2].entryType, ENTRY_DISTLIST);
    // Members keep the addresses GroupWise gives them; the type prefix goes
    // on the way into the book.
    EXPECT_EQ(ReadBack()[2].members,
              (std::vector<std::string>{"Carl Copy <carl@example.org>", "dora@example.org"}));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The received items of the mailbox folder, with their attachments and the
// messages embedded three deep, arrive in the archive once: a second run
// finds every one migrated.
TEST_F(VelgroupwiseJobTest, TheMailboxFolderMigratesIntoTheHtmlArchiveOnce) {
    Seed("mail.json");
    const std::string job = source_ + "convert = Mailbox\ntarget.system = 12\ntarget.tag = HTML\n" +
                            "target.database = " + (root_ / "out").string() + "/\nduplicates = " +
                            (root_ / "migrated.db").string() + "\n";
    const ProgramRun run = RunJob(job);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("5 items; converted 2, duplicate 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 2, failed 0"), std::string::npos) << run.output;

    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".htm") pages += ReadAll(e.path());
    for (const char* text : {"Quarterly figures", "here are the figures.", "Plain note", "nothing private",
                             "first level", "second level", "third level"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    for (const char* text : {"A copy I sent", "Team meeting", "GWOpenAccountProperties"})
        EXPECT_EQ(pages.find(text), std::string::npos) << text;
    const fs::path attachments = root_ / "out" / "HTML Attachments";
    EXPECT_EQ(ReadAll(attachments / "figures.csv"), "q1;q2\n1;2\n");
    EXPECT_EQ(ReadAll(attachments / "deep.txt"), "at the bottom");

    const ProgramRun again = RunJob(job);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("converted 0, duplicate 2"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("written 0, failed 0"), std::string::npos) << again.output;
}

// A message whose attachment is over the job's limit is passed over,
// counted as skipped and left in GroupWise; the message after it arrives.
TEST_F(VelgroupwiseJobTest, AMessageOverTheAttachmentLimitIsSkippedAndTheNextArrives) {
    std::string json = ReadAll(kMailJson);
    json.replace(json.find("q1;q2\\n1;2\\n"), 12, std::string(2000, 'q'));
    std::ofstream(root_ / "big.json") << json;
    Seed((root_ / "big.json").string());
    const ProgramRun run = RunJob(source_ + "convert = Mailbox\nmaxattach = 1\ntarget.system = 12\ntarget.tag = "
                                  "HTML\ntarget.database = " + (root_ / "out").string() + "/\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("5 items; converted 1, duplicate 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 1, failed 0"), std::string::npos) << run.output;
    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".htm") pages += ReadAll(e.path());
    EXPECT_EQ(pages.find("Quarterly figures"), std::string::npos);
    EXPECT_NE(pages.find("Plain note"), std::string::npos);
}

// The mail fixture with a folder "Projects^Bulk" whose one item carries 600
// attachments.
std::string MailboxWithBulkItem() {
    std::string json = ReadAll(kMailJson);
    std::string bulk = R"({"name": "Bulk", "items": [{"subject": "Many files", "from": "Bob Sender",
        "sender_email": "bob@example.org", "delivered": "2024-05-02 12:00:00", "body": "600 files attached",
        "recipients": [{"name": "Ann Example", "email": "ann@example.org"}], "attachments": [)";
    for (int i = 1; i <= 600; ++i)
        bulk += std::string(i > 1 ? "," : "") + R"({"name": "f)" + std::to_string(i) + R"(.txt", "text": "file )" +
                std::to_string(i) + R"("})";
    bulk += "]}]},\n";
    const std::string projects = R"({"name": "Projects", "folders": [)";
    json.insert(json.find(projects) + projects.size(), bulk);
    return json;
}

// The items written in the whole run: the sum of vlrun's "written n".
int Written(const std::string& output) {
    int n = 0;
    const std::regex written(R"(; written (\d+), failed)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), written); it != std::sregex_iterator(); ++it)
        n += std::stoi((*it)[1]);
    return n;
}

class VelgroupwiseMailboxTest : public VelgroupwiseJobTest {
protected:
    void SetUp() override {
        std::ofstream(root_ / "mailbox.json") << MailboxWithBulkItem();
        Seed((root_ / "mailbox.json").string());
    }
    // Every folder of the mailbox (or under /DOCLIB its libraries) into the
    // target of TargetLines, with the migrated items remembered.
    ProgramRun RunAll(const std::string& TargetLines, const std::string& Extra = "") {
        return RunJob(source_ + TargetLines + "duplicates = " + (root_ / "migrated.db").string() + "\n" + Extra);
    }
    std::string DummyTarget() const { return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string() + "\n"; }

    // The .eml files of a target folder, each with its text.
    std::map<std::string, std::string> Messages(const fs::path& Folder) {
        std::map<std::string, std::string> texts;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder, ec))
            if (e.path().extension() == ".eml") texts[e.path().filename().string()] = ReadAll(e.path());
        return texts;
    }
    fs::path TargetFolder(const std::string& Levels) {
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.is_directory() && e.path().string().size() >= Levels.size() &&
                e.path().string().compare(e.path().string().size() - Levels.size(), Levels.size(), Levels) == 0)
                return e.path();
        ADD_FAILURE() << "no target folder " << Levels;
        return {};
    }
    // compare_messages.py over what Python's email package writes from the
    // seed and what the job wrote into Levels (levels joined by '^' and '/').
    void ExpectSameMessages(const std::string& Folder, const std::string& Levels) {
        if (access(kOracle.c_str(), R_OK) != 0) FAIL() << "no " << kOracle;
        const fs::path expected = root_ / "expected" / Levels;
        fs::remove_all(expected);
        const ProgramRun write = RunProgram(
            "/usr/bin/env", {"python3", VELMORA_SOURCE_DIR "/tests/e2e/gw_expected_messages.py",
                             (root_ / "mailbox.json").string(), "ann", Folder, expected.string()},
            (root_ / "expected.log").string());
        ASSERT_EQ(write.exitCode, 0) << write.output;
        const ProgramRun check = RunProgram(
            "/usr/bin/env", {"python3", VELMORA_SOURCE_DIR "/tests/e2e/compare_messages.py", kOracle,
                             expected.string(), TargetFolder(Levels).string()},
            (root_ / "compare.log").string());
        EXPECT_EQ(check.exitCode, 0) << Folder << ":\n" << check.output;
    }
};

TEST_F(VelgroupwiseMailboxTest, EveryFolderMigratesIntoTheTestSystemOnce) {
    const ProgramRun run = RunAll(DummyTarget());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Mailbox 2, Projects^2024 2, Projects^Bulk 1, sent items 2, trash 2.
    EXPECT_EQ(Written(run.output), 9) << run.output;
    ExpectSameMessages("Projects^2024", "Projects/2024");
    ExpectSameMessages("Projects^Bulk", "Projects/Bulk");

    // Only the item GroupWise holds at low priority is written as low, and
    // only the urgent one as high; a priority GroupWise does not know, or
    // none, is normal.
    int low = 0, high = 0;
    for (const char* folder : {"Mailbox", "Projects/2024", "Trash"})
        for (const auto& [name, text] : Messages(TargetFolder(folder))) {
            const bool lowPriority = text.find("Priority: Low") != std::string::npos;
            EXPECT_EQ(lowPriority, text.find("Importance: Low") != std::string::npos) << name;
            if (lowPriority) {
                ++low;
                EXPECT_NE(text.find("Subject: Thrown away"), std::string::npos) << name;
            }
            if (text.find("Importance: High") != std::string::npos) {
                ++high;
                EXPECT_NE(text.find("Subject: Quarterly figures"), std::string::npos) << name;
            }
        }
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 1);

    const ProgramRun again = RunAll(DummyTarget());
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Written(again.output), 0) << again.output;
}

// GroupWise dates are local: under any zone each message keeps its instant,
// in two-second steps.
TEST_F(VelgroupwiseMailboxTest, DatesKeepTheirInstantInEveryZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        fs::remove_all(root_ / "out");
        fs::remove(root_ / "migrated.db");
        const ProgramRun run = RunAll(DummyTarget(), "convert = Projects^2024\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectSameMessages("Projects^2024", "Projects/2024");
    }
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
}

TEST_F(VelgroupwiseMailboxTest, TheMailboxAndALibraryMigrateIntoTheHtmlArchiveOnce) {
    const std::string html = "target.system = 12\ntarget.tag = HTML\ntarget.database = " + (root_ / "out").string() + "/\n";
    const ProgramRun run = RunAll(html);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 9) << run.output;
    const ProgramRun library = RunAll(html, "switches = /DOCLIB^\n");
    ASSERT_EQ(library.exitCode, 0) << library.output;
    EXPECT_EQ(Written(library.output), 2) << library.output;

    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".htm") pages += ReadAll(e.path());
    for (const char* text : {"Kick-off notes", "chain three", "Report sent", "Thrown away", "Many files",
                             "The plan for the first two quarters"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    const fs::path attachments = root_ / "out" / "HTML Attachments";
    EXPECT_EQ(ReadAll(attachments / "deep.csv"), "a;b\n1;2\n");
    EXPECT_EQ(ReadAll(attachments / "f499.txt"), "file 499");
    EXPECT_FALSE(fs::exists(attachments / "f500.txt"));
    // The latest of three versions, named by the document's subject.
    EXPECT_EQ(ReadAll(attachments / "Plan_ Q1_Q2.csv"), "quarter;amount\nQ1;10\nQ2;12\n");

    EXPECT_EQ(Written(RunAll(html).output), 0);
    EXPECT_EQ(Written(RunAll(html, "switches = /DOCLIB^\n").output), 0);
}

// The mailbox migrates into an Exchange mailbox of the MAPI stand-in: the
// store holds every item with all its attachments and the messages embedded
// three deep; read back through velmapi, the messages agree with those
// Python's email package writes from the seed; a second run writes nothing.
TEST_F(VelgroupwiseMailboxTest, TheMailboxMigratesIntoAMapiMailboxOnce) {
    mapi_testing::Machine machine;
    const std::string mapi = "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
    const ProgramRun run = RunAll(mapi);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 9) << run.output;

    const fs::path dump = root_ / "mapi.json";
    const ProgramRun dumped = RunProgram(kProgramDir + "/mapidump", {"--setup", dump.string()},
                                         (root_ / "mapidump.log").string());
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    const std::string store = ReadAll(dump);
    for (const char* text : {"Quarterly figures", "Plain note", "Kick-off notes", "Forwarded chain", "Many files",
                             "Report sent", "Thrown away", "Also gone", "first level", "second level",
                             "third level", "chain three", "deep.csv"})
        EXPECT_NE(store.find(text), std::string::npos) << text;
    for (const char* text : {"Team meeting", "GWOpenAccountProperties", "f500.txt"})
        EXPECT_EQ(store.find(text), std::string::npos) << text;
    // GroupWise's priority becomes the importance: the urgent item high, the
    // low one low, every other item normal.
    std::map<std::string, int> importance;
    const std::regex importanceOf(
        R"re("0x00170003":\s*(\d),\s*"0x001A001E":\s*"[^"]*",\s*(?:"0x00260003":\s*-?\d+,\s*)?"0x0037001F":\s*"([^"]*)")re");
    for (auto it = std::sregex_iterator(store.begin(), store.end(), importanceOf); it != std::sregex_iterator(); ++it)
        importance[(*it)[2]] = std::stoi((*it)[1]);
    EXPECT_EQ(importance, (std::map<std::string, int>{
                              {"Quarterly figures", 2}, {"Level 1", 1}, {"Level 2", 1}, {"Level 3", 1},
                              {"Plain note", 1}, {"Kick-off notes", 1}, {"Forwarded chain", 1}, {"Chain 1", 1},
                              {"Chain 2", 1}, {"Chain 3", 1}, {"Many files", 1}, {"A copy I sent", 1},
                              {"Report sent", 1}, {"Thrown away", 0}, {"Also gone", 1}}));
    // The 600 files of the bulk item as far as a record holds them, each
    // with its bytes (velmapi's reader reads fewer back, so the store is
    // checked itself).
    const std::regex bulkFile(R"re("0x3707001F":\s*"f\d+\.txt")re");
    EXPECT_EQ(std::distance(std::sregex_iterator(store.begin(), store.end(), bulkFile), std::sregex_iterator()), 499);
    EXPECT_TRUE(std::regex_search(store, std::regex(R"re("0x37010102":\s*")re" + mapi_testing::HexBytes("file 499") +
                                                    R"re(",\s*"0x3704001F":\s*"f499\.txt")re")));

    const ProgramRun back = RunJob(
        "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
        "convert = Mailbox - Ann Example^Projects^2024\n" + DummyTarget() +
        "duplicates = " + (root_ / "back.db").string() + "\n");
    ASSERT_EQ(back.exitCode, 0) << back.output;
    ExpectSameMessages("Projects^2024", "Projects/2024");

    const ProgramRun again = RunAll(mapi);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Written(again.output), 0) << again.output;
}

// /LSUB logs a summary line per item and holds it against the subjects to
// skip: a priority in the line skips the urgent item.
TEST_F(VelgroupwiseMailboxTest, SummaryLinesGoThroughTheSubjectExclusion) {
    const ProgramRun run =
        RunAll(DummyTarget(), "convert = Mailbox\nswitches = /LSUB^\nskipsubject = priority=2, boxtype=1\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 1) << run.output;
    std::string logs;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "work"))
        if (e.path().extension() == ".log") logs += ReadAll(e.path());
    EXPECT_NE(logs.find("GW: sender=Bob Sender, senderemail=bob@example.org, subject=Quarterly figures, "
                        "date=7/1/2024 10:15, priority=2, boxtype=1, class=GW.MESSAGE.MAIL"),
              std::string::npos);
    EXPECT_NE(logs.find("VL Info: message skipped due to /SKIPSUBS"), std::string::npos);
}

// Messages of the test system's .eml folders migrate into a GroupWise
// mailbox: the folder map names the target folder, made once; gwdump shows
// every subject and attachment; a second run writes nothing.
class VelgroupwiseMailTargetTest : public VelgroupwiseJobTest {
protected:
    void SetUp() override {
        const fs::path corpus = VELMORA_SOURCE_DIR "/tests/data/python-email";
        if (!fs::exists(corpus)) FAIL() << "no " << corpus;
        Seed("mail.json");
        fs::create_directories(root_ / "in" / "Inbox");
        for (const char* name : {"msg_01", "msg_04", "msg_05", "msg_13"})
            fs::copy_file(corpus / (std::string(name) + ".txt"), root_ / "in" / "Inbox" / (std::string(name) + ".eml"));
    }
    void TearDown() override {
        unsetenv("VELMORA_GW_FAULTS");
        VelgroupwiseJobTest::TearDown();
    }
    std::string Dump() {
        const ProgramRun dump = RunProgram(kProgramDir + "/gwdump", {(root_ / "po").string(), (root_ / "po.json").string()},
                                           (root_ / "gwdump.log").string());
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        return ReadAll(root_ / "po.json");
    }
    // Every message once in the mailbox, and as Python's email package reads
    // its file: body, attachments and their file dates (check_gw_imported_mail.py).
    void ExpectEachMessageOnce() {
        const std::string mailbox = Dump();
        for (const std::string& subject : subjects_) {
            const std::regex field("\"subject\":\\s*\"" + subject + "\"");
            EXPECT_EQ(std::distance(std::sregex_iterator(mailbox.begin(), mailbox.end(), field), std::sregex_iterator()), 1)
                << subject;
        }
        std::vector<std::string> args{"python3", VELMORA_SOURCE_DIR "/tests/e2e/check_gw_imported_mail.py",
                                      (root_ / "po.json").string(), "ann", "Imported Mail"};
        for (const fs::directory_entry& file : fs::directory_iterator(root_ / "in" / "Inbox"))
            args.push_back(file.path().string());
        const ProgramRun check = RunProgram("/usr/bin/env", args, (root_ / "check.log").string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    // The job's first run into a fresh mailbox under the stand-in's fault knobs.
    ProgramRun RunFresh(const char* Faults) {
        Seed("mail.json");
        fs::remove(root_ / "migrated.db");
        setenv("VELMORA_GW_FAULTS", Faults, 1);
        ProgramRun run = RunJob(job_);
        unsetenv("VELMORA_GW_FAULTS");
        return run;
    }
    std::string Job(const std::string& Folder) const {
        return "source.system = 39\nsource.tag = DUMMY\nsource.database = " + (root_ / "in").string() +
               "\ntarget.system = 8\ntarget.tag = GROUPWISE\ntarget.database = ann\n"
               "target.password = ann-pw\nmap = Inbox => " + Folder + "\nduplicates = " +
               (root_ / "migrated.db").string() + "\n";
    }

    const std::string job_ = Job("Imported Mail");
    std::vector<std::string> subjects_{"This is a test message", "a simple multipart", "bar",
                                             "Here is your dingus fish"};
};

TEST_F(VelgroupwiseMailTargetTest, TestSystemFoldersMigrateIntoAMailbox) {
    std::ofstream(root_ / "in" / "Inbox" / "unread.eml", std::ios::binary)
        << "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: Not read yet\r\n"
           "Date: Tue, 05 Mar 2024 08:00:00 +0000\r\nX-Mozilla-Status: 0000\r\nImportance: Low\r\nX-Priority: 1\r\n\r\n"
           "Still new.\r\n";
    subjects_.push_back("Not read yet");
    const ProgramRun run = RunJob(job_);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 5) << run.output;

    const std::string mailbox = Dump();
    size_t folders = 0;
    for (size_t at = mailbox.find("\"Imported Mail\""); at != std::string::npos;
         at = mailbox.find("\"Imported Mail\"", at + 1))
        ++folders;
    EXPECT_EQ(folders, 1u);
    EXPECT_NE(mailbox.find("Imported by Velmora Migrator"), std::string::npos);
    ExpectEachMessageOnce();
    // Read mail arrives read, unread mail unread, in the mailbox and read
    // back out of it.
    const std::string states = VELMORA_SOURCE_DIR "/tests/e2e/print_read_states.py";
    ProgramRun read = RunProgram("/usr/bin/env", {"python3", states, "gw", (root_ / "po.json").string()},
                                 (root_ / "states.log").string());
    for (const char* line : {"\nNot read yet unread\n", "\nbar read\n"})
        EXPECT_NE(("\n" + read.output).find(line), std::string::npos) << line << read.output;
    const ProgramRun out = RunJob(source_ + "convert = Imported Mail\ntarget.system = 39\ntarget.tag = DUMMY\n"
                                  "target.database = " + (root_ / "out").string() + "/\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    read = RunProgram("/usr/bin/env", {"python3", states, "eml", (root_ / "out").string()}, (root_ / "states.log").string());
    for (const char* line : {"\nNot read yet unread\n", "\nbar read\n"})
        EXPECT_NE(("\n" + read.output).find(line), std::string::npos) << line << read.output;
    // GroupWise keeps one priority, which the importance decides: the
    // X-Priority that said otherwise comes back agreeing with it.
    size_t found = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (const std::string m = e.is_regular_file() ? ReadAll(e.path()) : "";
            m.find("Subject: Not read yet") != std::string::npos) {
            ++found;
            EXPECT_NE(m.find("Importance: Low\r\n"), std::string::npos) << m;
            EXPECT_NE(m.find("X-Priority: 5\r\n"), std::string::npos) << m;
            EXPECT_EQ(m.find("X-Priority: 1"), std::string::npos) << m;
        }
    EXPECT_EQ(found, 1u);

    const ProgramRun again = RunJob(job_);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Written(again.output), 0) << again.output;

    // Mapped to the folder's name in other letters, with velcore's record
    // gone: the folder is found, and its messages by their keys.
    fs::remove(root_ / "migrated.db");
    const ProgramRun otherCase = RunJob(Job("IMPORTED mail"));
    ASSERT_EQ(otherCase.exitCode, 0) << otherCase.output;
    const std::string after = Dump();
    EXPECT_EQ(std::regex_search(after, std::regex("\"name\":\\s*\"IMPORTED mail\"")), false);
    ExpectEachMessageOnce();
}

// A second text of a message, after an attachment or in a multipart of its
// own (a list's footer), reaches the mailbox beside the first, as gwdump
// shows it.
TEST_F(VelgroupwiseMailTargetTest, AListFooterAfterTheBodyReachesTheMailbox) {
    std::ofstream(root_ / "in" / "Inbox" / "after.eml", std::ios::binary) << FooterAfterTheFileMessage();
    std::ofstream(root_ / "in" / "Inbox" / "nested.eml", std::ios::binary) << FooterInItsOwnMultipartMessage();
    const ProgramRun run = RunJob(job_);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Dump();
    const ProgramRun count = RunProgram("/usr/bin/env",
                                        {"python3", VELMORA_SOURCE_DIR "/tests/e2e/count_items_holding.py",
                                         (root_ / "po.json").string(), "subject", kFooterAfterTheFile,
                                         kFooterInItsOwnMultipart},
                                        (root_ / "count.log").string());
    ASSERT_EQ(count.exitCode, 0) << count.output;
    EXPECT_EQ(count.output, std::string(kFooterAfterTheFile) + " 1\n" + kFooterInItsOwnMultipart + " 1\n");
}

// A list message whose signed part has a footer beside it goes into the
// mailbox and back out with the signed part's bytes as they came: openssl
// still verifies it.
TEST_F(VelgroupwiseMailTargetTest, TheSignedPartOfAListMessageStillVerifiesAfterTheMailbox) {
    const std::string check = VELMORA_SOURCE_DIR "/tests/peers/smime_check.py";
    const ProgramRun made = RunProgram("/usr/bin/env", {"python3", check, "make-list", root_.string()},
                                       (root_ / "make.log").string());
    ASSERT_EQ(made.exitCode, 0) << "openssl (apt install openssl): " << made.output;
    fs::rename(root_ / "list-signed.eml", root_ / "in" / "Inbox" / "list-signed.eml");
    const ProgramRun in = RunJob(job_);
    ASSERT_EQ(in.exitCode, 0) << in.output;
    const ProgramRun out = RunJob(source_ + "convert = Imported Mail\ntarget.system = 39\ntarget.tag = DUMMY\n"
                                  "target.database = " + (root_ / "out").string() + "/\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    std::vector<std::string> args{"python3", check, "check", root_.string()};
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".eml" && ReadAll(e.path()).find("Subject: S/MIME list-signed") != std::string::npos)
            args.push_back(e.path().string());
    ASSERT_EQ(args.size(), 5u) << out.output;
    const ProgramRun verified = RunProgram("/usr/bin/env", args, (root_ / "verify.log").string());
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// A message without a date or a Message-ID, known by its content alone,
// arrives with no delivery or creation date (check_gw_imported_mail.py); the
// job run again a second later, also with velcore's record gone, finds it
// and writes nothing.
TEST_F(VelgroupwiseMailTargetTest, AMessageWithoutADateIsWrittenUndatedAndOnce) {
    std::ofstream(root_ / "in" / "Inbox" / "undated.eml", std::ios::binary)
        << "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: Undated\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
           "Content-Type: text/plain\r\n\r\nNo date on this one.\r\n--b1\r\n"
           "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nbytes\r\n--b1--\r\n";
    const ProgramRun run = RunJob(job_);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 5) << run.output;
    ExpectEachMessageOnce();
    sleep(1);  // a time of reading that went into an identity would differ now
    const ProgramRun again = RunJob(job_);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Written(again.output), 0) << again.output;
    fs::remove(root_ / "migrated.db");
    const ProgramRun unrecorded = RunJob(job_);
    ASSERT_EQ(unrecorded.exitCode, 0) << unrecorded.output;
    ExpectEachMessageOnce();
}

// A message the mailbox refuses (its Add, or its attachments on a message
// with parts) answers that it was not written: the job fails, the item stays
// unmarked, and the re-run writes it and only it.
TEST_F(VelgroupwiseMailTargetTest, RefusedMessagesAreWrittenOnceByTheReRun) {
    for (const char* fault : {"add.message=1", "qi.attachments=1"}) {
        SCOPED_TRACE(fault);
        const ProgramRun run = RunFresh(fault);
        EXPECT_EQ(run.exitCode, 5) << run.output;
        EXPECT_NE(run.output.find("failed 1"), std::string::npos) << run.output;
        const ProgramRun again = RunJob(job_);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(Written(again.output), 1) << again.output;
        ExpectEachMessageOnce();
    }
}

// A post office on a disk that fills up: the job fails, the log names the
// post office and the system's error, and the re-run with room writes each
// message once.
TEST_F(VelgroupwiseMailTargetTest, AFullDiskNamesThePostOfficeAndTheRerunWritesEachOnce) {
    for (int n = 1; n <= 6; ++n) {
        const std::string subject = "scan " + std::to_string(n);
        std::ofstream(root_ / "in" / "Inbox" / ("scan" + std::to_string(n) + ".eml"), std::ios::binary)
            << "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: " << subject
            << "\r\nDate: Mon, 6 Jan 2020 10:00:0" << n << " +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
               "The scan.\r\n--b1\r\nContent-Type: application/octet-stream; name=\"scan.bin\"\r\n"
               "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"scan.bin\"\r\n\r\n";
        std::ofstream out(root_ / "in" / "Inbox" / ("scan" + std::to_string(n) + ".eml"), std::ios::binary | std::ios::app);
        for (int line = 0; line < 2000; ++line) out << std::string(76, "ABCDEFGHIJKLMNOP"[(line + n) % 16]) << "\r\n";
        out << "--b1--\r\n";
        out.close();
        subjects_.push_back(subject);
    }
    uintmax_t seeded = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(root_ / "po")) seeded += file.file_size();
    const fs::path seededPo = root_ / "seeded-po";
    fs::rename(root_ / "po", seededPo);
    fs::create_directories(root_ / "po");
    const fs::path job = root_ / "job.txt";
    std::ofstream(job) << job_ << "workdir = " << (root_ / "work").string() << "/\n";
    const std::string vlrun = kProgramDir + "/vlrun";
    std::string why;
    const std::vector<ProgramRun> runs = small_file_system::Run(
        root_ / "po",
        {{std::to_string((seeded + 400 * 1024) / 1024) + "k",
          {"/bin/sh", "-c", "cp -a \"$0\"/. \"$1\" && exec \"$2\" \"$3\"", seededPo.string(),
           (root_ / "po").string(), vlrun, job.string()}},
         {"64m", {vlrun, job.string()}}},
        root_ / "kept", &why);
    if (runs.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(runs[0].exitCode, 5) << runs[0].output;
    const std::string log = ReadAll(root_ / "work" / "vlmaster.log");
    EXPECT_NE(log.find("VL Error: the GroupWise post office " + (root_ / "po").string()), std::string::npos) << log;
    EXPECT_NE(log.find("No space left on device (errno 28)"), std::string::npos) << log;
    ASSERT_EQ(runs[1].exitCode, 0) << runs[1].output;
    fs::remove_all(root_ / "po");
    fs::rename(root_ / "kept" / "2", root_ / "po");
    ExpectEachMessageOnce();
}

// A job killed right after the n-th item was stored in GroupWise, before
// velcore recorded it: the re-run finds that item by its source key; killed
// right after the n-th item was added, before its content and key: the
// re-run deletes the half-written item and writes it again. Either way every
// message is in the mailbox once.
TEST_F(VelgroupwiseMailTargetTest, AJobKilledAfterAWriteLeavesEachMessageOnce) {
    for (const char* fault : {"killafterwrite=1", "killafterwrite=3", "killafteradd=1", "killafteradd=3"}) {
        SCOPED_TRACE(fault);
        const ProgramRun crashed = RunFresh(fault);
        ASSERT_EQ(crashed.signal, SIGKILL) << crashed.output;
        const ProgramRun rerun = RunJob(job_);
        ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
        ExpectEachMessageOnce();
    }
}

// Calendars, task lists and address books of one GroupWise mailbox migrate
// into a second one and from there into a third: gwdump shows each copy
// equal to what was read (check_gw_copies.py), at the same local times in
// every zone; a second run writes nothing; a write the stand-in refuses is
// counted failed, and the re-run writes that item once.
class VelgroupwiseCopyTest : public VelgroupwiseJobTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        Seed("mailboxes.json");
        setenv("TZ", GetParam(), 1);
    }
    void TearDown() override {
        unsetenv("TZ");
        unsetenv("VELMORA_GW_FAULTS");
        VelgroupwiseJobTest::TearDown();
    }
    ProgramRun Migrate(int DataType, const std::string& From, const std::string& To) {
        return RunJob(CopyJob(DataType, From, To, From + "-" + To + ".db"));
    }
    // Migrates DataType from ann into bob and from bob into carol, each once.
    void CopyTwice(int DataType, const char* Kind, int Items) {
        for (const auto& [from, to] : {std::pair{"ann", "bob"}, std::pair{"bob", "carol"}}) {
            const ProgramRun run = Migrate(DataType, from, to);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(Written(run.output), Items) << run.output;
            ExpectCopies(Kind, from, to);
            const ProgramRun again = Migrate(DataType, from, to);
            ASSERT_EQ(again.exitCode, 0) << again.output;
            EXPECT_EQ(Written(again.output), 0) << again.output;
        }
    }
};

TEST_P(VelgroupwiseCopyTest, CalendarsKeepTheirEntries) {
    CopyTwice(2, "calendar", 3);
    EXPECT_TRUE(std::regex_search(ReadAll(root_ / "po.json"), std::regex(R"("alarm":\s*"1899-12-30 00:00:00")")));
}

TEST_P(VelgroupwiseCopyTest, TaskListsKeepTheirTasks) { CopyTwice(3, "tasks", 3); }

TEST_P(VelgroupwiseCopyTest, AddressBooksKeepTheirPeopleAndGroups) { CopyTwice(1, "book", 3); }

INSTANTIATE_TEST_SUITE_P(Zones, VelgroupwiseCopyTest, ::testing::Values("America/New_York", "Asia/Kolkata"));

// A write the target refuses leaves the item unmarked and the job failed;
// the re-run writes it, and only it.
TEST_F(VelgroupwiseJobTest, RefusedWritesAreWrittenOnceByTheReRun) {
    Seed("mailboxes.json");
    struct Case {
        int dataType;
        const char* kind;
        const char* fault;
    };
    for (const Case& c : {Case{2, "calendar", "add.message=1"}, Case{3, "tasks", "add.message=1"},
                          Case{1, "book", "add.member=1"}}) {
        SCOPED_TRACE(c.kind);
        const std::string job = CopyJob(c.dataType, "ann", "bob", "refused.db");
        setenv("VELMORA_GW_FAULTS", c.fault, 1);
        const ProgramRun run = RunJob(job);
        unsetenv("VELMORA_GW_FAULTS");
        EXPECT_EQ(run.exitCode, 5) << run.output;
        EXPECT_NE(run.output.find("failed 1"), std::string::npos) << run.output;
        const ProgramRun again = RunJob(job);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(Written(again.output), 1) << again.output;
        ExpectCopies(c.kind, "ann", "bob");
    }
}

// A job killed right after the second appointment or task was stored, before
// velcore recorded it, or right after it was added, before its content: the
// re-run writes that item no second time.
TEST_F(VelgroupwiseJobTest, AJobKilledAfterAWriteLeavesEachCalendarItemOnce) {
    for (const auto& [dataType, kind, fault] :
         {std::tuple{2, "calendar", "killafterwrite=2"}, std::tuple{3, "tasks", "killafterwrite=2"},
          std::tuple{2, "calendar", "killafteradd=2"}, std::tuple{3, "tasks", "killafteradd=2"}}) {
        SCOPED_TRACE(std::string(kind) + " " + fault);
        Seed("mailboxes.json");
        const std::string job = CopyJob(dataType, "ann", "bob", std::string(kind) + "-" + fault + ".db");
        setenv("VELMORA_GW_FAULTS", fault, 1);
        const ProgramRun crashed = RunJob(job);
        unsetenv("VELMORA_GW_FAULTS");
        ASSERT_EQ(crashed.signal, SIGKILL) << crashed.output;
        const ProgramRun rerun = RunJob(job);
        ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
        ExpectCopies(kind, "ann", "bob");
    }
}

// A job killed right after a contact was stored in the address book, before
// velcore recorded it: the re-run finds the entry by its source key and
// writes it no second time; killed right after a contact was added, before
// its fields and key: the re-run deletes it and writes it again. The group is
// added with its key, before its members: killed there (the third add), the
// re-run finds it without members and adds them, linking the contacts the
// first run wrote.
TEST_F(VelgroupwiseJobTest, AJobKilledAfterAWriteLeavesEachBookEntryOnce) {
    for (const char* fault : {"killafterwrite=1", "killafterwrite=2", "killafteradd=1", "killafteradd=3"}) {
        SCOPED_TRACE(fault);
        Seed("mailboxes.json");
        const std::string job = CopyJob(1, "ann", "bob", std::string("book-") + fault + ".db");
        setenv("VELMORA_GW_FAULTS", fault, 1);
        const ProgramRun crashed = RunJob(job);
        unsetenv("VELMORA_GW_FAULTS");
        ASSERT_EQ(crashed.signal, SIGKILL) << crashed.output;
        const ProgramRun rerun = RunJob(job);
        ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
        ExpectCopies("book", "ann", "bob");
    }
}

// A GroupWise book migrated into a NAB book becomes a GroupWise book again,
// its group linking the people written before it.
TEST_F(VelgroupwiseJobTest, ANabBookBecomesAGroupWiseBook) {
    Seed("mailboxes.json");
    const fs::path nab = root_ / "out" / "contacts.nab";
    ProgramRun run = RunJob("datatype = 1\n" + source_ + "convert = Frequent Contacts\n" +
                            "target.system = 0\ntarget.adrtype = 1\ntarget.tag = NAB\ntarget.database = " + nab.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = RunJob("datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\nsource.database = " + nab.string() +
                 "\ntarget.system = 8\ntarget.adrtype = 1\ntarget.tag = GROUPWISE\ntarget.database = bob\n"
                 "target.password = bob-pw\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 3) << run.output;
    ExpectCopies("book", "ann", "bob");
}

}  // namespace
