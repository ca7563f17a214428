// Whole jobs through vlrun with velccmail as the source: cc:Mail archives
// built by the test encoder migrated into the HTML archive, and a NAB address
// book migrated into a new NAB file.
#include "archive_test_files.h"
#include "cc_archive_builder.h"
#include "cc_sample_archive.h"
#include "nab_golden.h"
#include "run_program.h"
#include "weekly_series_ics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;
const std::string kChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VelccmailJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"in", "out", "work"}) fs::create_directories(root_ / d);
    }

    ProgramRun RunJob(const std::string& lines) {
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << lines << "workdir = " << (root_ / "work").string() << "/\n";
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    TestDir dir_{"velccmail-e2e"};
    fs::path root_ = dir_.Path();
};

struct Message {
    std::string subject;
    std::map<std::string, std::string> attachments;  // name: plain data
    bool faxPage = false;  // one all-white fax line, named "page 1"
};

// A fax image part: the image header, then one white line of 1728 pixels.
std::string FaxPage() {
    std::string page(128, '\0');
    page[0] = 10;
    page[2] = 3;
    return page + std::string("\x4D\x9A\x80", 3);
}

CcTestRecord Encode(const Message& m) {
    CcTestRecord r;
    r.headItems = {TextItem(31, "Ann Lee"), TextItem(5, m.subject)};
    r.parts = {{0, 1, false, "Text of " + m.subject + "\r\n"}};
    r.tailItems = {TextItem(3, "Bob"), TextItem(11, "Cy"), TextItem(7, "Message Text")};
    int number = 1;
    for (const auto& [name, data] : m.attachments) {
        r.parts.push_back({number++, 0, false, data});
        r.tailItems.push_back(TextItem(7, name + " 12/05/97 10:30AM"));
    }
    if (m.faxPage) {
        r.parts.push_back({number, 4, false, FaxPage()});
        r.tailItems.push_back(TextItem(7, "page 1"));
    }
    return r;
}

TEST_F(VelccmailJobTest, AnArchiveMigratesIntoTheHtmlArchiveWithEveryItemAndAttachment) {
    const std::map<std::string, std::vector<Message>> folders = {
        {"Inbox.CCA",
         {{"Quarterly figures", {{"figures.xls", std::string(3000, '\x11')}}},
          {"Lunch", {}},
          {"Fax from the branch", {}, true},
          {"Two files", {{"a.txt", "alpha"}, {"b.bin", std::string(700, '\0')}}}}},
        {"Projects.cca", {{"Plan", {{"plan.doc", "the plan"}}}, {"Status", {}}}},
    };
    std::map<std::string, std::string> attachments;
    for (const auto& [file, messages] : folders) {
        std::string bytes;
        for (const Message& m : messages) {
            bytes += EncodeCcRecord(Encode(m));
            attachments.insert(m.attachments.begin(), m.attachments.end());
        }
        std::ofstream(root_ / "in" / file, std::ios::binary) << bytes;
    }
    const std::string out = (root_ / "out").string() + "/";
    const ProgramRun run = RunJob("source.system = 0\nsource.tag = CCARCHIVE\nsource.database = " +
                                  (root_ / "in").string() + "\ntarget.system = 12\n" +
                                  "target.tag = HTML\ntarget.database = " + out + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".htm") pages += ReadFile(e.path());
    for (const auto& [file, messages] : folders)
        for (const Message& m : messages) {
            EXPECT_NE(pages.find(m.subject), std::string::npos) << m.subject;
            EXPECT_NE(pages.find("Text of " + m.subject), std::string::npos) << m.subject;
        }
    const fs::path attachDir = root_ / "out" / "HTML Attachments";
    for (const auto& [name, data] : attachments)
        EXPECT_EQ(ReadFile(attachDir / name), data) << name;
    // The fax page arrives as a PCX image: its header, then the line twice.
    const std::string pcx = ReadFile(attachDir / "page-1.PCX");
    ASSERT_EQ(pcx.size(), 128u + 16u);
    EXPECT_EQ(pcx[0], 10);
    EXPECT_EQ(pcx[2], 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(attachDir), fs::directory_iterator()),
              static_cast<long>(attachments.size() + 1));

    const ProgramRun check = RunProgram("/usr/bin/env", {"python3", kChecker, out},
                                        (root_ / "check.log").string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// A message whose attachment is over the job's limit is passed over and
// counted as skipped; the messages after it arrive.
TEST_F(VelccmailJobTest, AMessageOverTheAttachmentLimitIsSkippedAndTheOthersArrive) {
    std::string bytes;
    for (const Message& m : std::vector<Message>{{"Quarterly figures", {{"figures.xls", std::string(3000, '\x11')}}},
                                                 {"Lunch", {}},
                                                 {"Two files", {{"a.txt", "alpha"}, {"b.bin", std::string(700, '\0')}}}})
        bytes += EncodeCcRecord(Encode(m));
    std::ofstream(root_ / "in" / "Inbox.CCA", std::ios::binary) << bytes;
    const ProgramRun run = RunJob("source.system = 0\nsource.tag = CCARCHIVE\nsource.database = " +
                                  (root_ / "in").string() + "\ntarget.system = 12\ntarget.tag = HTML\n" +
                                  "target.database = " + (root_ / "out").string() + "/\nmaxattach = 2\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Inbox -> Inbox: 3 items; converted 2,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("skipped 1, unreadable 0; written 2"), std::string::npos) << run.output;
    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".htm") pages += ReadFile(e.path());
    EXPECT_EQ(pages.find("Quarterly figures"), std::string::npos);
    EXPECT_NE(pages.find("Lunch"), std::string::npos);
    EXPECT_NE(pages.find("Two files"), std::string::npos);
}

// A damaged archive: the records the damage left whole arrive, and the job
// that lost one is not reported completed.
TEST_F(VelccmailJobTest, ADamagedArchiveHandsOnItsWholeRecordsAndTheJobFails) {
    const std::vector<std::string> records = cc_sample::InboxRecords();
    const std::string sound = cc_sample::Joined(records);
    const std::vector<std::string> subjects = {"Quarterly figures", "Fax from the branch office",
                                               "Fw: Lunch on Friday"};
    struct Damage {
        const char* name;
        std::string bytes;
        std::vector<bool> arrives;
    };
    const auto flipped = [&](size_t at) {
        std::string bytes = sound;
        bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
        return bytes;
    };
    const size_t second = records[0].size();
    for (const Damage& d : {Damage{"first record's length", flipped(12), {false, true, true}},
                            Damage{"second record's length", flipped(second + 20), {true, false, true}},
                            Damage{"cut inside the second record", sound.substr(0, second + 100), {true, false, false}}}) {
        SCOPED_TRACE(d.name);
        fs::remove_all(root_ / "in");
        fs::remove_all(root_ / "out");
        SetUp();
        std::ofstream(root_ / "in" / "Inbox.CCA", std::ios::binary) << d.bytes;
        const ProgramRun run = RunJob("source.system = 0\nsource.tag = CCARCHIVE\nsource.database = " +
                                      (root_ / "in").string() + "\ntarget.system = 12\n" +
                                      "target.tag = HTML\ntarget.database = " + (root_ / "out").string() + "/\n");
        EXPECT_EQ(run.exitCode, 5) << run.output;
        const std::string log = ReadFile(root_ / "work" / "vlmaster.log");
        EXPECT_NE(log.find("VL Error: record"), std::string::npos) << log;
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.path().extension() == ".htm") pages += ReadFile(e.path());
        for (size_t k = 0; k < subjects.size(); ++k)
            EXPECT_EQ(pages.find(subjects[k]) != std::string::npos, d.arrives[k]) << subjects[k];
    }
}

// The module's own rows arrive as written, every column; an organisation is
// written as an entry named by its address (the writer's name falls back to
// the address before the company).
TEST_F(VelccmailJobTest, ANabBookMigratesIntoANewNabBookAsTheGoldenRows) {
    const fs::path in = root_ / "in" / "book.nab", out = root_ / "out" / "copy.nab";
    std::ofstream(in, std::ios::binary)
        << kGoldenNabHeader
        << "\"U\",\"Ann Lee\",\"Ann\",\"Lee\",\"SMTP\",\"555-1\",\"555-9\",\"555-3\",\"555-2\","
           "\"Say \"\"Hi\"\" Inc\",\"Sales\",\"Boss\",\"1 Main St\",\"Springfield\",\"IL\","
           "\"62701\",\"USA\",\"ann@example.com\",\"ann@example.com a2@example.com\","
           "\"Likes tea\",\"2 Home Rd\",\"Shelbyville\",\"IL\",\"62565\", \"NZ\"\r\n"
        << "\"C\",\"ACME Ltd\",\"\",\"\",\"SMTP\",\"555-0\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
           "\"\",\"\",\"\",\"\",\"info@acme.example\",\"\",\"\",\"\",\"\",\"\",\"\", \"\"\r\n"
        << kGoldenListRows;
    const ProgramRun run = RunJob(
        "datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\nsource.database = " +
        in.string() + "\ntarget.system = 0\ntarget.adrtype = 1\ntarget.tag = NAB\n" +
        "target.database = " + out.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(out),
              kGoldenNabHeader +
                  "\"U\",\"Ann Lee\",\"Ann\",\"Lee\",\"SMTP\",\"555-1\",\"555-9\",\"555-3\",\"555-2\","
                  "\"Say \"\"Hi\"\" Inc\",\"Sales\",\"Boss\",\"1 Main St\",\"Springfield\",\"IL\","
                  "\"62701\",\"USA\",\"ann@example.com\",\"ann@example.com a2@example.com\","
                  "\"Likes tea\",\"2 Home Rd\",\"Shelbyville\",\"IL\",\"62565\", \"NZ\"\r\n"
                  "\"U\",\"info@acme.example\",\"\",\"\",\"SMTP\",\"555-0\",\"\",\"\",\"\",\"ACME Ltd\",\"\","
                  "\"\",\"\",\"\",\"\",\"\",\"\",\"info@acme.example\",\"info@acme.example\",\"\","
                  "\"\",\"\",\"\",\"\", \"\"\r\n" +
                  kGoldenListRows);
}

// The entries of the test system's contacts folders "A" and "B": people
// with names in other scripts and every column the NAB file has, and a list.
const std::vector<std::pair<std::string, std::string>> kNabSource = {
    {"A/1.json", R"({"ObjectType": 1, "FirstName": "Zoë", "LastName": "Ångström", "Email": "zoe@example.com",
      "Email2": "zoe2@example.com", "Email3": "zoe3@example.com", "Company": "Müller & Söhne",
      "Department": "Forschung", "ApptTitle": "Leiterin", "BusinessPhone": "+49 30 1", "BusinessFax": "+49 30 2",
      "MobilePhone": "+49 170 3", "HomePhone": "+49 30 4", "BusinessStreet": "Straße 1", "BusinessCity": "Köln",
      "BusinessState": "NRW", "BusinessPostalCode": "50667", "BusinessCountry": "Deutschland",
      "HomeStreet": "Gasse 2", "HomeCity": "Wien", "HomeState": "W", "HomePostalCode": "1010",
      "HomeCountry": "Österreich", "parts": [{"type": "text", "text": "Notiz — »zwei« Zeilen\r\nZweite"}]})"},
    {"A/2.json", R"({"ObjectType": 1, "FirstName": "太郎", "LastName": "山田", "DisplayName": "山田 太郎",
      "Email": "taro@example.jp"})"},
    {"A/3.json", R"({"ObjectType": 1, "entry_type": 1, "ApptTitle": "Team Ångström", "LastName": "Team Ångström",
      "recipients": [{"name": "Zoë Ångström", "email": "zoe@example.com"},
                     {"name": "山田 太郎", "email": "taro@example.jp"},
                     {"name": "Ola Nordmann", "email": "ola@example.no"}]})"},
    {"B/1.json", R"({"ObjectType": 1, "FirstName": "B1", "LastName": "Person", "Email": "b1@example.com"})"},
    {"B/2.json", R"({"ObjectType": 1, "FirstName": "B2", "LastName": "Person", "Email": "b2@example.com"})"},
    {"B/3.json", R"({"ObjectType": 1, "FirstName": "B3", "LastName": "Person", "Email": "b3@example.com"})"},
    {"B/4.json", R"({"ObjectType": 1, "FirstName": "B4", "LastName": "Person", "Email": "b4@example.com"})"},
};

class NabTargetJobTest : public VelccmailJobTest {
protected:
    void SetUp() override {
        VelccmailJobTest::SetUp();
        for (const auto& [file, json] : kNabSource) {
            fs::create_directories((root_ / "in" / file).parent_path());
            std::ofstream(root_ / "in" / file, std::ios::binary) << json;
        }
    }

    ProgramRun ToNab(const std::string& switches) {
        return RunJob("datatype = 1\nsource.system = 39\nsource.tag = DUMMY\nsource.database = " +
                      (root_ / "in").string() + "\ntarget.system = 0\ntarget.adrtype = 1\ntarget.tag = NAB\n"
                      "target.database = " + Nab().string() + "\nswitches = " + switches + "\nduplicates = " +
                      (root_ / "migrated.db").string() + "\n");
    }

    fs::path Nab() const { return root_ / "out" / "book.nab"; }
};

// The job run again with its store of migrated items, and a job killed
// half-way (a torn row and key line left behind) and run again: the file
// keeps every row already there and gains only the entries still missing,
// each once.
TEST_F(NabTargetJobTest, ARerunKeepsTheRowsAndAddsOnlyWhatIsNew) {
    ProgramRun run = ToNab("");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 7) << run.output;
    const std::string complete = ReadFile(Nab());
    ASSERT_NE(complete.find("\"G<\""), std::string::npos) << complete;

    run = ToNab("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 0) << run.output;
    EXPECT_EQ(ReadFile(Nab()), complete) << "a run whose items are all duplicates changes nothing";

    fs::remove(root_ / "migrated.db");
    fs::remove(Nab());
    fs::remove(Nab().string() + ".velmora-keys");
    const ProgramRun killed = ToNab("/DUMMYKILLAFTER^5^");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    const std::string partial = ReadFile(Nab());
    EXPECT_EQ(partial.find("B3"), std::string::npos) << partial;
    std::ofstream(Nab(), std::ios::binary | std::ios::app) << "\"U\",\"Torn";
    std::ofstream(Nab().string() + ".velmora-keys", std::ios::binary | std::ios::app) << "0123456789abcdef";

    run = ToNab("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 4) << run.output;
    EXPECT_EQ(ReadFile(Nab()), complete);
}

// A NAB file that is there keeps what it holds: a user's own rows, a row
// added by hand after a job's, another job's entries (jobs A, B, A, each with
// its store), and the file stays byte for byte when its key file went. A
// file that is no NAB file, and one another job is writing, are refused,
// named, untouched.
TEST_F(NabTargetJobTest, AFileThatIsThereKeepsWhatItHolds) {
    const std::string mine = kGoldenNabHeader +
        "\"U\",\"My Dentist\",\"My\",\"Dentist\",\"SMTP\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"\",\"dentist@example.com\",\"dentist@example.com\",\"\",\"\",\"\",\"\",\"\", \"\"";  // no line end
    fs::create_directories(Nab().parent_path());
    std::ofstream(Nab(), std::ios::binary) << mine;
    ProgramRun run = ToNab("");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 7) << run.output;
    const std::string first = ReadFile(Nab());
    ASSERT_TRUE(first.starts_with(mine + "\r\n\"U\",\"Zoë Ångström\"")) << first;

    // Another job (its own store, its own entries), then the first again.
    const std::string other = "datatype = 1\nsource.system = 39\nsource.tag = DUMMY\nsource.database = " +
                              (root_ / "other").string() + "\ntarget.system = 0\ntarget.adrtype = 1\n"
                              "target.tag = NAB\ntarget.database = " + Nab().string() + "\nduplicates = " +
                              (root_ / "other.db").string() + "\n";
    fs::create_directories(root_ / "other" / "C");
    std::ofstream(root_ / "other" / "C" / "1.json")
        << R"({"ObjectType": 1, "FirstName": "Other", "LastName": "Job", "Email": "other@example.com"})";
    run = RunJob(other);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 1) << run.output;
    const std::string hand = "\"U\",\"By Hand\",\"By\",\"Hand\",\"SMTP\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                             "\"\",\"\",\"\",\"hand@example.com\",\"hand@example.com\",\"\",\"\",\"\",\"\",\"\", \"\"\r\n";
    std::ofstream(Nab(), std::ios::binary | std::ios::app) << hand;
    const std::string held = ReadFile(Nab());
    run = ToNab("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 0) << run.output;
    EXPECT_EQ(ReadFile(Nab()), held) << "the hand-added row stays";
    fs::remove(Nab().string() + ".velmora-keys");
    run = ToNab("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(Nab()), held) << "a file without its key file is kept too";
    for (const char* name : {"My Dentist", "Zoë Ångström", "Other Job", "By Hand", "B4 Person"})
        EXPECT_NE(held.find(std::string("\"") + name + "\""), std::string::npos) << name;

    // Read back by the NAB reader: every entry once.
    const std::string back = "datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\n"
                             "source.database = " + Nab().string() + "\ntarget.system = 39\n"
                             "target.tag = DUMMY\ntarget.database = " + (root_ / "back").string() + "\n";
    run = RunJob(back);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 10) << run.output;

    // Not a NAB file; a file another job writes: refused, named, untouched.
    const fs::path text = root_ / "out" / "notes.txt";
    std::ofstream(text, std::ios::binary) << "my own notes\n";
    run = RunJob(std::regex_replace(other, std::regex("book\\.nab"), "notes.txt"));
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(text.string()), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(text), "my own notes\n");
    const int lock = open((Nab().string() + ".velmora-keys").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    run = ToNab("");
    close(lock);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(Nab().string() + " is being written by another job (process " +
                              std::to_string(getpid()) + ")"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(Nab()), held);
}

// A NAB file saved with LF line ends (an editor's) and a distribution list
// in it: the NAB reader reads every entry, the list with its members, and a
// job adds its entries there with LF line ends too.
TEST_F(NabTargetJobTest, AFileWithLfLineEndsReadsWholeAndTakesLfRows) {
    ASSERT_EQ(ToNab("").exitCode, 0);
    const std::string crlf = ReadFile(Nab());
    const std::string lf = std::regex_replace(crlf, std::regex("\r\n"), "\n");
    ASSERT_NE(lf.find("\"G>\""), std::string::npos) << lf;
    std::ofstream(Nab(), std::ios::binary | std::ios::trunc) << lf;
    fs::remove(Nab().string() + ".velmora-keys");
    const auto back = [&](const std::string& name) {
        fs::remove(root_ / (name + ".db"));
        return RunJob("datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\nsource.database = " +
                      Nab().string() + "\ntarget.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                      (root_ / name).string() + "\nduplicates = " + (root_ / (name + ".db")).string() + "\n");
    };
    ProgramRun run = back("back");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 7) << run.output;

    fs::remove(root_ / "migrated.db");
    run = ToNab("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string added = ReadFile(Nab());
    EXPECT_TRUE(added.starts_with(lf));
    // Rows end with LF; a line end inside a quoted field (the notes) is the
    // value's own.
    EXPECT_EQ(added.find("\"\r\n"), std::string::npos) << added;
    run = back("again");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("14 items; converted 7, duplicate 7"), std::string::npos) << run.output;
}

// The file read back into the test system gives every value as it was
// written, in every script: names (a display name with the family name
// first too), every column, both further addresses, the notes, the list with
// each member under its own name. The same job run
// again with its store of migrated items hands nothing on twice.
TEST_F(NabTargetJobTest, EntriesComeBackFromTheNabFileAsTheyWent) {
    ASSERT_EQ(ToNab("").exitCode, 0);
    const std::string back = "datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\n"
                             "source.database = " + Nab().string() + "\ntarget.system = 39\n"
                             "target.tag = DUMMY\ntarget.database = " + (root_ / "back").string() +
                             "\nduplicates = " + (root_ / "back.db").string() + "\n";
    ProgramRun run = RunJob(back);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 7) << run.output;
    const ProgramRun again = RunJob(back);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(WrittenItems(again.output), 0) << again.output;
    std::string records;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "back"))
        if (e.path().extension() == ".json") records += ReadFile(e.path());
    for (const char* value :
         {"\"Zoë\"", "\"Ångström\"", "\"zoe2@example.com\"", "\"zoe3@example.com\"", "\"Müller & Söhne\"",
          "\"Forschung\"", "\"Leiterin\"", "\"+49 30 1\"", "\"+49 30 2\"", "\"+49 170 3\"", "\"+49 30 4\"", "\"Straße 1\"", "\"Köln\"", "\"NRW\"",
          "\"50667\"", "\"Deutschland\"", "\"Gasse 2\"", "\"Wien\"", "\"W\"", "\"1010\"", "\"Österreich\"", "\"太郎\"",
          "\"山田\"", "\"DisplayName\":\t\"山田 太郎\"", "\"Team Ångström\"", "\"Zoë Ångström\"", "\"山田 太郎\"", "\"Ola Nordmann\"",
          "\"ola@example.no\""})
        EXPECT_NE(records.find(value), std::string::npos) << value << "\n" << records;
    std::string notes;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "back"))
        if (e.is_regular_file() && e.path().extension() != ".json") notes += ReadFile(e.path());
    EXPECT_NE(notes.find("Notiz — »zwei« Zeilen\r\nZweite"), std::string::npos) << notes;
}

// Notes of 21,500 characters (a two-byte character where a NAB field ends)
// are longer than a NAB field holds: the row keeps 16,383 bytes, cut
// between characters, and the log names the contact. Python's csv module
// reads the row's notes as that prefix, and so does the NAB reader, with no
// further word.
TEST_F(NabTargetJobTest, NotesLongerThanAFieldAreCutBetweenCharactersAndNamed) {
    std::string notes;
    for (int line = 1; notes.size() < 16370; ++line) notes += "Line " + std::to_string(line) + " of the notes; ";
    notes.resize(16370);
    for (int i = 0; i < 21500 - 16370; ++i) notes += "ä";
    std::ofstream(root_ / "in" / "B" / "long.json", std::ios::binary)
        << R"({"ObjectType": 1, "FirstName": "Lena", "LastName": "Long", "Email": "lena@example.com", )"
        << R"("parts": [{"type": "text", "text": ")" << notes << R"("}]})";
    const ProgramRun run = ToNab("");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(root_ / "work" / "vlmaster.log");
    EXPECT_NE(log.find("VL Warning: the notes of NAB entry \"Lena Long\" cut from"), std::string::npos) << log;
    const char* script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), skipinitialspace=True))\n"
        "notes = [r[19] for r in rows if len(r) > 19 and r[2] == 'Lena'][0]\n"
        "print(len(notes.encode('utf-8')), notes.endswith('\u00e4'), notes.startswith('Line 1 of the notes; Line 2'))\n";
    const ProgramRun check =
        RunProgram("/usr/bin/env", {"python3", "-c", script, Nab().string()}, (root_ / "csv.log").string());
    EXPECT_EQ(check.output, "16382 True True\n") << check.output;
    const ProgramRun back = RunJob("datatype = 1\nsource.system = 0\nsource.adrtype = 1\nsource.tag = NAB\n"
                                   "source.database = " + Nab().string() + "\ntarget.system = 39\n"
                                   "target.tag = DUMMY\ntarget.database = " + (root_ / "back").string() +
                                   "\nduplicates = " + (root_ / "back.db").string() + "\n");
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_EQ(ReadFile(root_ / "work" / "vlmaster.log").find("was cut"), std::string::npos);
    bool found = false;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "back"))
        if (e.is_regular_file() && e.path().extension() != ".json" && ReadFile(e.path()).size() == 16382) found = true;
    EXPECT_TRUE(found) << "the NAB reader gives the notes as the row holds them";
}

}  // namespace
