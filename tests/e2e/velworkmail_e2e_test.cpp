// A WorkMail mailbox on the mock EWS server migrated by vlrun over HTTPS into
// the HTML archive and into the test system's folders of .eml files.
#include "archive_test_files.h"
#include "json_text.h"
#include "mock_program.h"
#include "program_dir.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <set>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Builds a plain-text message with CRLF line ends, whose Message-ID is made from the subject, so
// each seeded subject must be distinct to give a distinct ID.
std::string Message(const std::string& subject, const std::string& date, size_t bodyBytes = 40) {
    // The body grows one 52-byte line at a time until it reaches bodyBytes: 40 gives one line (52
    // bytes), 20000 gives 385 lines (20020 bytes), so the body is never shorter than asked.
    std::string body;
    while (body.size() < bodyBytes) body += "A line of the message body, long enough to matter.\r\n";
    return "From: Bob <bob@example.com>\r\nTo: Ann <ann@example.com>\r\nSubject: " + subject +
           "\r\nDate: " + date + "\r\nMessage-ID: <" + subject +
           "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
}

// The mailbox: Inbox with two messages (one large, flagged and unread),
// Inbox/Projects/2020 with one, a Conflicts folder the reading side hides.
// Faults is the seed's fault script (a JSON array); FirstMime, when given,
// is the first message in place of its plain text.
std::string SeedJson(const std::string& faults, const std::string& firstMime = "") {
    // The seed holds the fault script, the account's credentials and the mailbox, and is written
    // out by MockProgram::Start before the mock starts.
    cJSON* root = cJSON_CreateObject();
    // The fault text is parsed here and added as a JSON value, so each test passes a JSON array as
    // text, with "[]" meaning no faults.
    cJSON_AddItemToObject(root, "faults", cJSON_Parse(faults.c_str()));
    cJSON_AddStringToObject(root, "user", "ann@example.com");
    cJSON_AddStringToObject(root, "password", "Pw-Ann-1");
    cJSON* mailbox = cJSON_AddObjectToObject(root, "mailbox");
    cJSON* folders = cJSON_AddArrayToObject(mailbox, "folders");
    // Each row is {id, parent id, display name}; an empty parent puts the folder at the root, so
    // Inbox and Conflicts are top-level and 2020 sits two levels under Inbox.
    const char* folderRows[][3] = {{"f-inbox", "", "Inbox"},
                                   {"f-projects", "f-inbox", "Projects"},
                                   {"f-2020", "f-projects", "2020"},
                                   {"f-conflicts", "", "Conflicts"}};
    for (const auto& row : folderRows) {
        cJSON* f = cJSON_CreateObject();
        cJSON_AddStringToObject(f, "id", row[0]);
        cJSON_AddStringToObject(f, "parent", row[1]);
        cJSON_AddStringToObject(f, "name", row[2]);
        cJSON_AddItemToArray(folders, f);
    }
    // Each item gives its MIME date and its ISO sent time for the same instant; "large" gets a
    // body of 20000 bytes, the rest one line.
    struct Item {
        const char *id, *folder, *subject, *date, *sent;
        size_t bytes;
    } itemRows[] = {
        {"i-1", "f-inbox", "first", "Mon, 1 Jun 2020 10:00:00 +0000", "2020-06-01T10:00:00Z", 40},
        {"i-2", "f-inbox", "large", "Tue, 2 Jun 2020 10:00:00 +0000", "2020-06-02T10:00:00Z", 20000},
        {"i-3", "f-2020", "nested", "Mon, 6 Jan 2020 10:00:00 +0000", "2020-01-06T10:00:00Z", 40},
        {"i-4", "f-conflicts", "conflict", "Mon, 6 Jan 2020 10:00:00 +0000", "2020-01-06T10:00:00Z", 40},
    };
    cJSON* items = cJSON_AddArrayToObject(mailbox, "items");
    for (const auto& row : itemRows) {
        cJSON* i = cJSON_CreateObject();
        cJSON_AddStringToObject(i, "id", row.id);
        cJSON_AddStringToObject(i, "folder", row.folder);
        // Only item i-1 is replaced, and only when firstMime is not empty, so the default argument
        // keeps all four generated messages.
        const bool replaced = !firstMime.empty() && std::string(row.id) == "i-1";
        cJSON_AddStringToObject(i, "mime", replaced ? firstMime.c_str() : Message(row.subject, row.date, row.bytes).c_str());
        cJSON_AddStringToObject(i, "sent", row.sent);
        cJSON_AddItemToArray(items, i);
    }
    return TakeJsonText(root);
}

// The ews-mock program serving the mailbox; its throwaway CA is the bundle.
class MockProgram {
public:
    // The seed is written before the program starts, because the mock is given the seed's path on
    // its command line; the CA bundle path is recorded here, under the pki directory handed to the
    // mock.
    bool Start(const fs::path& dir, const std::string& faults, const std::string& firstMime = "") {
        std::ofstream(dir / "seed.json") << SeedJson(faults, firstMime);
        fs::create_directories(dir / "pki");
        caBundle_ = (dir / "pki/ca.pem").string();
        return program_.Start(kProgramDir + "/ews-mock", (dir / "seed.json").string(), (dir / "pki").string(),
                              (dir / "dump.json").string());
    }
    // Stop is called both by TearDown and by tests that restart the mock between cases.
    void Stop() { program_.Stop(); }
    std::string Url() const {
        // The URL is built from the port the running program reports, so it is only valid after a
        // successful Start.
        return "https://ews.us-east-1.localhost:" + std::to_string(program_.port()) + "/EWS/Exchange.asmx";
    }
    const std::string& CaBundle() const { return caBundle_; }

private:
    ewsmock::MockProgram program_;
    std::string caBundle_;
};

// vlrun's folder lines: path -> {items, then the count of each status}.
std::map<std::string, std::vector<int>> FolderCounts(const std::string& output) {
    std::map<std::string, std::vector<int>> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Only lines starting with "Folder " are read; every other output line is ignored.
        if (line.rfind("Folder ", 0) != 0) continue;
        const size_t arrow = line.find(" -> ");
        std::vector<int> numbers;
        // The search for ": " starts at the arrow, so a colon in the folder path itself does not
        // cut the numbers short.
        const size_t colon = line.find(": ", arrow);
        for (size_t at = colon; at < line.size();) {
            // Each run of digits is one number; the text between numbers (status names, commas) is
            // skipped.
            at = line.find_first_of("0123456789", at);
            if (at == std::string::npos) break;
            size_t used = 0;
            numbers.push_back(std::stoi(line.substr(at), &used));
            at += used;
        }
        // Index 0 is the folder's item count and indexes 1 to 8 are the statuses, so callers read
        // a status as [1 + n]; numbers after the ninth are dropped.
        if (numbers.size() >= 9) numbers.resize(9);  // items and eight statuses
        // The key starts at 7, the length of "Folder ", and ends at the arrow.
        out[line.substr(7, arrow - 7)] = numbers;
    }
    return out;
}

class VelworkmailMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = FreshTestDir("velworkmail-e2e");
        work_ = TestSubDir(root_, "work");
    }
    void TearDown() override {
        mock_.Stop();
        // The test directory is kept when the test failed, so its job file, logs and seed can be
        // inspected.
        if (!HasFailure()) fs::remove_all(root_);
    }

    // Each call starts the mock with the given fault script and optional first message; a failed
    // start aborts the calling test.
    void Serve(const std::string& faults = "[]", const std::string& firstMime = "") {
        ASSERT_TRUE(mock_.Start(root_, faults, firstMime));
    }

    // Writes a job file that reads Ann's mailbox through the mock's URL and CA bundle and writes
    // to the given target; extra is appended as further job lines and switches follows the CA
    // bundle switch.
    ProgramRun Migrate(int targetSystem, const std::string& tag, const std::string& target,
                       const std::string& extra = "", const std::string& switches = "") {
        const fs::path job = root_ / "job.txt";
        // The duplicates database lives in the test root, so two Migrate calls in one test share
        // it, which is what lets a second run recognise the messages already written.
        std::ofstream(job) << "source.system = 49\nsource.tag = EWSAMZ\nsource.user = ann@example.com\n"
                           << "source.password = Pw-Ann-1\nsource.database = " << mock_.Url()
                           << "\nswitches = /CABUNDLE^" << mock_.CaBundle() << "^" << switches << "\ntarget.system = "
                           << targetSystem << "\ntarget.tag = " << tag << "\ntarget.database = " << target
                           << "\nworkdir = " << work_ << "\nduplicates = " << (root_ / "dups.db").string()
                           << "\n" << extra;
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    // Returns the files with the extension as paths relative to dir, sorted, so two listings can
    // be compared with EXPECT_EQ regardless of iteration order.
    static std::vector<fs::path> Files(const fs::path& dir, const std::string& extension) {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().extension() == extension) out.push_back(fs::relative(e.path(), dir));
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root_;
    std::string work_;
    MockProgram mock_;
};

TEST_F(VelworkmailMigrationTest, NestedFoldersIntoTheTestSystemAndASecondRunWritesNothing) {
    if (access((kProgramDir + "/veldummy.so").c_str(), R_OK) != 0)
        FAIL() << "the test system's module is not built";
    Serve();
    const std::string out = TestSubDir(root_, "out");
    const ProgramRun first = Migrate(39, "DUMMY", out);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto written = Files(out, ".eml");
    std::multiset<fs::path> folders;
    // A multiset of parent directories counts files per folder: two in Inbox and one in
    // Inbox/Projects/2020 is what the seed's three visible messages give.
    for (const fs::path& f : written) folders.insert(f.parent_path());
    EXPECT_EQ(folders, (std::multiset<fs::path>{"Inbox", "Inbox", "Inbox/Projects/2020"}));
    // The Conflicts folder holds item i-4 in the seed, but no directory for it may appear in the
    // output.
    EXPECT_FALSE(fs::exists(fs::path(out) / "Conflicts"));

    // The same job against the same output and duplicates database: Inbox's two messages must be
    // counted at status 1, duplicates, and the set of .eml files must be unchanged.
    const ProgramRun second = Migrate(39, "DUMMY", out);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(FolderCounts(second.output).at("Inbox")[1 + 1], 2) << second.output;  // duplicates
    EXPECT_EQ(Files(out, ".eml"), written) << second.output;
}

// With a date range the server lists only the messages sent inside it; the
// others are reported out of range, so each folder's counts add up.
TEST_F(VelworkmailMigrationTest, DateRangeCountsAddUp) {
    if (access((kProgramDir + "/veldummy.so").c_str(), R_OK) != 0)
        FAIL() << "the test system's module is not built";
    Serve();
    const std::string out = TestSubDir(root_, "out");
    // The range from 2020-05-01 to 2020-12-31 keeps i-1 and i-2 (June 2020) and leaves i-3
    // (January 2020) outside it, giving the two expected files.
    const ProgramRun run = Migrate(39, "DUMMY", out, "mail.from = 2020-05-01\nmail.to = 2020-12-31\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Files(out, ".eml").size(), 2u) << run.output;
    const auto counts = FolderCounts(run.output);
    // For every folder the statuses from index 1 on must sum to the item count at index 0, so no
    // item is left unaccounted.
    for (const auto& [folder, c] : counts) {
        int reported = 0;
        for (size_t s = 1; s < c.size(); ++s) reported += c[s];
        EXPECT_EQ(reported, c[0]) << folder;
    }
    ASSERT_EQ(counts.count("Inbox^Projects^2020"), 1u) << run.output;
    // The nested folder's one message from January falls outside the range and is counted at
    // status 2, out of range.
    EXPECT_EQ(counts.at("Inbox^Projects^2020")[1 + 2], 1);  // out of range
    EXPECT_EQ(counts.at("Inbox")[1 + 0], 2);                // converted
}

// A listing the server does not give, or a message it does not give, is no
// completed job: the folder's counts show what is missing and vlrun fails.
TEST_F(VelworkmailMigrationTest, ItemsTheServerDoesNotGiveFailTheJob) {
    if (access((kProgramDir + "/veldummy.so").c_str(), R_OK) != 0)
        FAIL() << "the test system's module is not built";
    // Each case names a fault script, the expected Inbox counts of converted and unreadable
    // messages, and a text that must appear in vlmaster.log.
    const struct {
        const char* name;
        const char* faults;
        int converted, unreadable;
        const char* log;
    } cases[] = {
        {"the first listing page answers 503", R"([{"operation": "FindItem", "call": 1, "kind": "status", "status": 503}])",
         0, 0, "VL Error: folder Inbox listed 2 items, but 2 of them were neither read nor passed over"},
        {"the listing page is no EWS answer",
         R"([{"operation": "FindItem", "call": 1, "kind": "body", "body": "<html><body>Maintenance</body></html>"}])", 0,
         0, "is not an EWS answer"},
        {"GetItem fails three times",
         R"([{"operation": "GetItem", "call": 1, "kind": "status", "status": 503},
             {"operation": "GetItem", "call": 2, "kind": "status", "status": 503},
             {"operation": "GetItem", "call": 3, "kind": "status", "status": 503}])",
         1, 1, "VL Error: EWS server is unavailable (http error 503), message not read"},
        {"GetItem answers with no EWS answer",
         R"([{"operation": "GetItem", "call": 1, "kind": "body", "body": "<html><body>Maintenance</body></html>"}])", 1,
         1, "VL Error: the GetItem answer is not an EWS answer, message not read"},
    };
    // Every case starts its own mock with its fault script and expects exit code 5 and "Job
    // failed" in the output.
    for (const auto& c : cases) {
        Serve(c.faults);
        const std::string out = TestSubDir(root_, "out");
        const ProgramRun run = Migrate(39, "DUMMY", out, "", "/POSTTO^5:0:3^");
        EXPECT_EQ(run.exitCode, 5) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("Job failed"), std::string::npos) << c.name << "\n" << run.output;
        const auto counts = FolderCounts(run.output);
        ASSERT_EQ(counts.count("Inbox"), 1u) << c.name << "\n" << run.output;
        EXPECT_EQ(counts.at("Inbox")[1 + 0], c.converted) << c.name;
        EXPECT_EQ(counts.at("Inbox")[1 + 7], c.unreadable) << c.name;
        std::ifstream logFile(fs::path(work_) / "vlmaster.log");
        const std::string log((std::istreambuf_iterator<char>(logFile)), {});
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << "\n" << log;
        // The mock, the output, the duplicates database and the master log are removed after each
        // case, so the next case starts with nothing already written or logged.
        mock_.Stop();
        fs::remove_all(out);
        fs::remove(root_ / "dups.db");
        fs::remove(fs::path(work_) / "vlmaster.log");
    }
}

// A message the target does not take was read whole but is not migrated: it
// counts as failed on the reading side too, never as skipped, and the job
// fails; the re-run writes it.
TEST_F(VelworkmailMigrationTest, AMessageTheTargetRefusesCountsAsFailed) {
    if (access((kProgramDir + "/veldummy.so").c_str(), R_OK) != 0)
        FAIL() << "the test system's module is not built";
    Serve();
    const std::string out = TestSubDir(root_, "out");
    // With this switch one Inbox message is refused by the target: the counts expected are one
    // converted, none skipped and one failed, with two .eml files written.
    const ProgramRun run = Migrate(39, "DUMMY", out, "", "/DUMMYREFUSE^2^");
    EXPECT_EQ(run.exitCode, 5) << run.output;
    const auto counts = FolderCounts(run.output);
    ASSERT_EQ(counts.count("Inbox"), 1u) << run.output;
    EXPECT_EQ(counts.at("Inbox")[1 + 0], 1) << run.output;  // converted
    EXPECT_EQ(counts.at("Inbox")[1 + 6], 0) << run.output;  // skipped
    EXPECT_EQ(counts.at("Inbox")[1 + 7], 1) << run.output;  // failed
    EXPECT_NE(run.output.find("written 1, failed 1"), std::string::npos) << run.output;
    EXPECT_EQ(Files(out, ".eml").size(), 2u) << run.output;

    // The re-run leaves out the refusing switch and uses the same duplicates database; the refused
    // message was not recorded as written, so it arrives now and the count of files rises to
    // three.
    const ProgramRun rerun = Migrate(39, "DUMMY", out);
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    EXPECT_EQ(Files(out, ".eml").size(), 3u) << rerun.output;
}

// A message whose attachment is over the job's limit is passed over and
// counted as skipped; the message after it arrives.
TEST_F(VelworkmailMigrationTest, AMessageOverTheAttachmentLimitIsSkippedAndTheNextArrives) {
    // The first message is replaced by a multipart one whose attachment big.bin has a body of 2000
    // bytes, which the maxattach line below must reject.
    Serve("[]", "From: Bob <bob@example.com>\r\nTo: Ann <ann@example.com>\r\nSubject: first\r\n"
                "Date: Mon, 1 Jun 2020 10:00:00 +0000\r\nMessage-ID: <first@example.com>\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
                "Too big.\r\n--b1\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
                "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" + std::string(2000, 'b') +
                    "\r\n--b1--\r\n");
    const std::string out = TestSubDir(root_, "out");
    const ProgramRun run = Migrate(39, "DUMMY", out, "maxattach = 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto counts = FolderCounts(run.output);
    ASSERT_EQ(counts.count("Inbox"), 1u) << run.output;
    EXPECT_EQ(counts.at("Inbox")[1 + 0], 1) << run.output;  // converted
    EXPECT_EQ(counts.at("Inbox")[1 + 6], 1) << run.output;  // skipped
    // The skipped first message writes no file, so only the large Inbox message and the nested one
    // are on disk.
    EXPECT_EQ(Files(out, ".eml").size(), 2u) << run.output;  // the large one and the nested one
}

TEST_F(VelworkmailMigrationTest, MailboxIntoTheHtmlArchive) {
    Serve();
    const std::string out = TestSubDir(root_, "html");
    const ProgramRun run = Migrate(12, "HTML", out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The archive must have its index page, and the Python checker must then find its links in
    // order, exiting with 0.
    EXPECT_TRUE(fs::exists(fs::path(out) / "kxindex.htm")) << run.output;
    const ProgramRun check = RunProgram(
        "/usr/bin/env", {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py", out},
        (root_ / "check.log").string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
