// Whole jobs through vlrun with velccmail as the source: cc:Mail archives
// built by the test encoder migrated into the HTML archive, and a NAB address
// book migrated into a new NAB file.
#include "archive_test_files.h"
#include "cc_archive_builder.h"
#include "cc_sample_archive.h"
#include "nab_golden.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// The module's own rows: the reader takes neither the E-Mail Addresses
// column nor a row's last field, so those come back as Email alone and
// empty; an organisation is written as an entry named by its address (the
// writer's name falls back to the address before the company); everything
// else arrives as written.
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
                  "\"62701\",\"USA\",\"ann@example.com\",\"ann@example.com\",\"Likes tea\","
                  "\"2 Home Rd\",\"Shelbyville\",\"IL\",\"62565\", \"\"\r\n"
                  "\"U\",\"info@acme.example\",\"\",\"\",\"SMTP\",\"555-0\",\"\",\"\",\"\",\"ACME Ltd\",\"\","
                  "\"\",\"\",\"\",\"\",\"\",\"\",\"info@acme.example\",\"info@acme.example\",\"\","
                  "\"\",\"\",\"\",\"\", \"\"\r\n" +
                  kGoldenListRows);
}

}  // namespace
