// Jobs killed midway or starved of disk space, then run again: every source
// message ends up in the target exactly once, the HTML archive's links all
// resolve, and the store of migrated items agrees. Through vlrun (into the
// HTML archive and into the test system) and through velmain /CMDL. Some
// messages have neither a date nor a Message-ID, as mail without them
// arrives: the time they are read is no part of what they are.
#include "base64_text.h"
#include "cc_archive_builder.h"
#include "console/console_run_fixture.h"
#include "migrated_store.h"
#include "run_program.h"
#include "small_file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBin = std::string(VELMORA_PROGRAM_DIR) + "/";
const std::string kLinkChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py";
const fs::path kData = fs::path(VELMORA_SOURCE_DIR) / "tests/data";
// Taken before any test points TMPDIR into its own directory.
const std::string kTempDir = fs::temp_directory_path().string();

// The source mailbox: folder name and message count.
const std::map<std::string, int> kFolders = {{"Inbox", 40}, {"Sent", 8}};

std::string Subject(const std::string& folder, int n) {
    return folder + " message " + std::to_string(n);
}

// Every fourth message has neither a Date header nor a Message-ID.
bool Undated(int n) { return n % 4 == 0; }

// About `lines` * 50 bytes of text.
std::string BodyText(int lines) {
    std::string text;
    for (int line = 0; line < lines; ++line)
        text += "Line " + std::to_string(line) + " of the message, to give it some weight.\r\n";
    return text;
}

// The header lines of message n of a folder, with or without its date and
// Message-ID.
std::string MessageHeaders(const std::string& folder, int n, bool dated) {
    std::string m = "From: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " +
                    Subject(folder, n) + "\r\n";
    if (dated)
        m += "Date: Mon, 6 Jan 2020 10:" + std::string(n < 10 ? "0" : "") + std::to_string(n % 60) +
             ":00 +0000\r\nMessage-ID: <" + folder + "-" + std::to_string(n) + "@example.com>\r\n";
    return m;
}

// A message of about `bodyLines` * 50 bytes of text.
std::string Message(const std::string& folder, int n, int bodyLines = 30) {
    return MessageHeaders(folder, n, !Undated(n)) + "\r\n" + BodyText(bodyLines);
}

std::string MessageFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "m%03d.eml", n);
    return name;
}

void WriteSource(const fs::path& in) {
    for (const auto& [folder, count] : kFolders) {
        fs::create_directories(in / folder);
        for (int n = 1; n <= count; ++n)
            std::ofstream(in / folder / MessageFileName(n), std::ios::binary) << Message(folder, n);
    }
}

// Runs a program from an argument vector with extra environment variables
// and, when `fileSizeLimit` is set, a limit on the size of every file it
// writes (SIGXFSZ ignored, so writes beyond it fail with EFBIG).
ProgramRun RunLimited(const std::string& program, const std::vector<std::string>& args,
                      const std::string& outputFile,
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      rlim_t fileSizeLimit = 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (fileSizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.output = ReadAll(outputFile);
    return run;
}

// The messages the archive's pages hold, one per message anchor, in the
// output directory (not below it): each one's subject with the date it shows.
std::multimap<std::string, std::string> ArchivedDates(const fs::path& out) {
    std::multimap<std::string, std::string> dates;
    const std::regex subject("^Subject: (.*)<BR>$");
    const std::regex date("^Date: (.*)<BR>$");
    for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "kxindex.htm" || e.path().extension() != ".htm")
            continue;
        std::ifstream in(e.path());
        bool anchor = false;
        std::string shown;  // the subject of the message whose date comes next
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (anchor && std::regex_match(line, m, subject)) shown = m[1];
            else if (!shown.empty() && std::regex_match(line, m, date)) dates.emplace(std::exchange(shown, ""), m[1]);
            anchor = line.rfind("<A NAME=\"MSG", 0) == 0;
        }
    }
    return dates;
}

std::multiset<std::string> ArchivedSubjects(const fs::path& out) {
    std::multiset<std::string> subjects;
    for (const auto& [subject, date] : ArchivedDates(out)) subjects.insert(subject);
    return subjects;
}

std::multiset<std::string> ExpectedSubjects() {
    std::multiset<std::string> all;
    for (const auto& [folder, count] : kFolders)
        for (int n = 1; n <= count; ++n) all.insert(Subject(folder, n));
    return all;
}

// The subjects of the .eml files the test system wrote into one folder.
std::multiset<std::string> WrittenSubjects(const fs::path& folder, size_t* otherFiles) {
    std::multiset<std::string> subjects;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".eml") {
            ++*otherFiles;
            continue;
        }
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Subject: ", 0) == 0) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                subjects.insert(line.substr(9));
                break;
            }
    }
    return subjects;
}

int Total(const std::map<std::string, int>& counts) {
    int n = 0;
    for (const auto& [folder, count] : counts) n += count;
    return n;
}

// The archive holds every source message once, nothing is left unpaged, its
// links and anchors resolve, and the store records every message.
void ExpectCompleteArchive(const fs::path& out, const fs::path& store, const fs::path& logDir) {
    const std::multiset<std::string> archived = ArchivedSubjects(out);
    EXPECT_EQ(archived, ExpectedSubjects());
    for (const auto& [folder, count] : kFolders) {
        EXPECT_FALSE(fs::exists(out / (folder + ".htm"))) << "an unpaged folder file of " << folder;
        EXPECT_FALSE(fs::exists(out / (folder + ".htm.paging")));
    }
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    const ProgramRun links = RunProgram("/usr/bin/env", {"python3", kLinkChecker, out.string()},
                                        (logDir / "links.log").string());
    EXPECT_EQ(links.exitCode, 0) << links.output;
    const std::map<std::string, int> marked = MarkedItems(store);
    for (const auto& [folder, count] : kFolders) EXPECT_EQ(marked.count(folder) ? marked.at(folder) : 0, count) << folder;
}

// The test system's target holds every source message once, as .eml files
// and nothing else, and the store records every message.
void ExpectEveryItemWrittenOnce(const fs::path& out, const fs::path& store) {
    for (const auto& [folder, count] : kFolders) {
        size_t others = 0;
        std::multiset<std::string> expected;
        for (int n = 1; n <= count; ++n) expected.insert(Subject(folder, n));
        EXPECT_EQ(WrittenSubjects(out / folder, &others), expected) << folder;
        EXPECT_EQ(others, 0u) << "temporary or empty files left in " << folder;
    }
    EXPECT_EQ(Total(MarkedItems(store)), Total(kFolders));
}

class VlrunDurability : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        root_ = fs::path(kTempDir) / ("durability-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root_);
        WriteSource(root_ / "in");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root_);
    }

    // vlrun over the source into the HTML archive (system 12) or the test
    // system (39), ten messages per archive page.
    ProgramRun Run(int target, const std::string& switches,
                   const std::vector<std::pair<std::string, std::string>>& env = {},
                   rlim_t fileSizeLimit = 0) {
        return RunLimited(kBin + "vlrun", {WriteJob(target, switches).string()},
                          (root_ / "vlrun.log").string(), env, fileSizeLimit);
    }

    // The job file of Run, and the output directory it names.
    fs::path WriteJob(int target, const std::string& switches) {
        fs::create_directories(Out());
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << "source.system = 39\nsource.tag = DUMMY\nsource.database = "
                           << (root_ / "in").string() << "\ntarget.system = " << target
                           << "\ntarget.database = " << Out().string()
                           << "\nworkdir = " << (root_ / "work").string()
                           << "\nduplicates = " << Store().string()
                           << "\nswitches = /D78^10^" << switches << "\n";
        return job;
    }

    fs::path Out() const { return root_ / "out"; }
    fs::path Store() const { return root_ / "migrated.db"; }
    std::string Log() const { return ReadAll(root_ / "work/vlmaster.log"); }

    fs::path root_;
};

struct KillPoint {
    const char* name;
    const char* switches;  // caret tokens for the job
    const char* faults;    // VELMORA_FILE_FAULTS, or ""
};

// After n items handed on (a sync point is every 16 messages), and at the
// file replacements of the paging: Inbox's 40 messages make the marker (1),
// pages 0 to 3 (2 to 5) and the index line (6); Sent's marker comes next (7).
const KillPoint kHtmlKillPoints[] = {
    {"AfterTheFirstItem", "/DUMMYKILLAFTER^1^", ""},
    {"RightAfterASync", "/DUMMYKILLAFTER^16^", ""},
    {"MidFolder", "/DUMMYKILLAFTER^30^", ""},
    {"InTheSecondFolder", "/DUMMYKILLAFTER^44^", ""},
    {"BeforeThePagingMarker", "", "kill-at-replace:1"},
    {"WhilePagesArePutInPlace", "", "kill-at-replace:3"},
    {"BeforeTheIndexLine", "", "kill-at-replace:6"},
    {"WhileTheSecondFolderIsPaged", "", "kill-at-replace:8"},
};

class VlrunKill : public VlrunDurability, public ::testing::WithParamInterface<KillPoint> {
protected:
    // Kills the job at the kill point, then runs it again to its end.
    void CrashAndRerun(int target) {
        const KillPoint& k = GetParam();
        std::vector<std::pair<std::string, std::string>> env;
        if (*k.faults) env.emplace_back("VELMORA_FILE_FAULTS", k.faults);
        const ProgramRun crashed = Run(target, k.switches, env);
        ASSERT_EQ(crashed.signal, SIGKILL) << crashed.output;
        const ProgramRun rerun = Run(target, "");
        ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    }
};

std::string KillPointName(const ::testing::TestParamInfo<KillPoint>& info) {
    return info.param.name;
}

class VlrunArchiveKill : public VlrunKill {};

TEST_P(VlrunArchiveKill, TheRerunHoldsEveryMessageOnce) {
    CrashAndRerun(12);
    ExpectCompleteArchive(Out(), Store(), root_);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, VlrunArchiveKill, ::testing::ValuesIn(kHtmlKillPoints),
                         KillPointName);

class VlrunTestSystemKill : public VlrunKill {};

TEST_P(VlrunTestSystemKill, TheRerunGivesEachItemOnce) {
    CrashAndRerun(39);
    ExpectEveryItemWrittenOnce(Out(), Store());
}

const KillPoint kTestSystemKillPoints[] = {
    {"AfterTheFirstItem", "/DUMMYKILLAFTER^1^", ""},
    {"MidFolder", "/DUMMYKILLAFTER^17^", ""},
    {"InTheSecondFolder", "/DUMMYKILLAFTER^44^", ""},
    {"WhenGivenAnItem", "/DUMMYKILL^5^", ""},
    {"BeforeAnItemIsRenamed", "", "kill-at-replace:5"},
};

INSTANTIATE_TEST_SUITE_P(KillPoints, VlrunTestSystemKill, ::testing::ValuesIn(kTestSystemKillPoints),
                         KillPointName);

// The folder file outgrows the file-size limit a third of the way into Inbox.
TEST_F(VlrunDurability, AFullDiskFailsTheJobAndASecondRunCompletesTheArchive) {
    const ProgramRun full = Run(12, "", {}, 48 * 1024);
    EXPECT_EQ(full.exitCode, 5) << full.output;
    EXPECT_NE(full.output.find("Job failed"), std::string::npos) << full.output;
    EXPECT_TRUE(std::regex_search(full.output, std::regex("Folder Inbox .*failed [1-9]")))
        << full.output;
    EXPECT_TRUE(std::regex_search(Log(), std::regex("VL Error: Unable to write .*/out/Inbox.htm: "
                                                    "File too large \\(errno 27\\)")))
        << Log();
    // Every message is in the archive or unrecorded, none twice.
    const std::multiset<std::string> archived = ArchivedSubjects(Out());
    EXPECT_EQ(std::set<std::string>(archived.begin(), archived.end()).size(), archived.size());
    EXPECT_LT(archived.size(), ExpectedSubjects().size());
    EXPECT_EQ(static_cast<size_t>(Total(MarkedItems(Store()))), archived.size());

    const ProgramRun rerun = Run(12, "");
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    ExpectCompleteArchive(Out(), Store(), root_);
}

// Copies the public messages that have no date into `folder`: no Date
// header, and no Received header to take one from.
void CopyPublicUndatedMessages(const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& [corpus, prefix, extension] : {std::tuple{"python-email", "msg_", ".txt"},
                                                   std::tuple{"mime-tools", "", ".msg"}})
        for (const auto& e : fs::directory_iterator(kData / corpus)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != extension || !name.starts_with(prefix)) continue;
            const std::string text = ReadAll(e.path());
            const auto has = [&](const char* header) {
                return text.starts_with(header) || text.find(std::string("\n") + header) != std::string::npos;
            };
            if (has("Date:") || has("Received:")) continue;
            fs::copy_file(e.path(), folder / (std::string(corpus) + "-" + name + ".eml"));
        }
}

// Each subject of the .eml files in `folder` with whether Python's email
// package finds a Date header.
std::multimap<std::string, bool> SubjectsDatedAsPythonReadsThem(const fs::path& folder, const fs::path& log) {
    const ProgramRun python = RunProgram(
        "/usr/bin/env",
        {"python3", "-c",
         "import email, email.policy, glob, sys\n"
         "for f in sorted(glob.glob(sys.argv[1] + '/*.eml')):\n"
         "    m = email.message_from_binary_file(open(f, 'rb'), policy=email.policy.compat32)\n"
         "    print('%d %s' % (m['Date'] is not None, m['Subject']))\n",
         folder.string()},
        log.string());
    EXPECT_EQ(python.exitCode, 0) << python.output;
    std::multimap<std::string, bool> dated;
    std::istringstream lines(python.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2) dated.emplace(line.substr(2), line[0] == '1');
    return dated;
}

// A finished job run again finds every message migrated, those without a
// date among them, and adds nothing. A message without a date shows none:
// the archive's date line is empty, the test system's message has no Date
// header.
class VlrunRunAgain : public VlrunDurability, public ::testing::WithParamInterface<int> {};

TEST_P(VlrunRunAgain, AddsNoCopyAndAnUndatedMessageShowsNoDate) {
    const int target = GetParam();
    CopyPublicUndatedMessages(root_ / "in/Public");
    const ProgramRun first = Run(target, "");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::multiset<std::string> archived = ArchivedSubjects(Out());
    size_t others = 0;
    const std::multiset<std::string> written = target == 39 ? WrittenSubjects(Out() / "Public", &others)
                                                            : std::multiset<std::string>{};
    sleep(1);  // a time of reading that went into an identity would differ now
    const ProgramRun again = Run(target, "");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_FALSE(std::regex_search(again.output, std::regex("written [1-9]"))) << again.output;
    EXPECT_NE(again.output.find("Folder Public -> Public: "), std::string::npos) << again.output;
    EXPECT_EQ(ArchivedSubjects(Out()), archived);

    std::multimap<std::string, bool> dated;
    int datedMessages = 0;
    for (const auto& [folder, count] : kFolders)
        for (int n = 1; n <= count; ++n) datedMessages += Undated(n) ? 0 : 1;
    if (target == 12) {
        for (const auto& [subject, date] : ArchivedDates(Out())) dated.emplace(subject, !date.empty());
        EXPECT_EQ(std::count_if(dated.begin(), dated.end(), [](const auto& d) { return d.second; }), datedMessages)
            << "a public message without a date shows one";
    } else {
        EXPECT_EQ(WrittenSubjects(Out() / "Public", &others), written);
        for (const auto& [folder, count] : kFolders)
            dated.merge(SubjectsDatedAsPythonReadsThem(Out() / folder, root_ / "python.log"));
        for (const auto& [subject, hasDate] : SubjectsDatedAsPythonReadsThem(Out() / "Public", root_ / "python.log"))
            EXPECT_FALSE(hasDate) << subject;
    }
    for (const auto& [folder, count] : kFolders)
        for (int n = 1; n <= count; ++n) {
            const auto shown = dated.find(Subject(folder, n));
            ASSERT_NE(shown, dated.end()) << Subject(folder, n);
            EXPECT_EQ(shown->second, !Undated(n)) << Subject(folder, n);
        }
}

INSTANTIATE_TEST_SUITE_P(Targets, VlrunRunAgain, ::testing::Values(12, 39),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 12 ? std::string("HtmlArchive") : std::string("TestSystem");
                         });

// The disk fills up after nine items: the rest fail and leave no file (read,
// and failed by the target: none is counted as skipped); the second run
// writes them.
TEST_F(VlrunDurability, ItemsFailingOnAFullDiskLeaveNoFileAndConvertLater) {
    const ProgramRun full = Run(39, "", {{"VELMORA_FILE_FAULTS", "nospace-from-sync:10"}});
    EXPECT_EQ(full.exitCode, 5) << full.output;
    EXPECT_NE(full.output.find("Folder Inbox -> Inbox: 40 items; converted 40,"), std::string::npos)
        << full.output;
    EXPECT_NE(full.output.find("skipped 0, unreadable 0; written 9, failed 31"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("written 9, failed 31"), std::string::npos) << full.output;
    EXPECT_TRUE(std::regex_search(Log(), std::regex("VL Error: Unable to sync .*/out/Inbox/item-"
                                                    ".*: No space left on device \\(errno 28\\)")))
        << Log();
    size_t others = 0;
    EXPECT_EQ(WrittenSubjects(Out() / "Inbox", &others).size(), 9u);
    EXPECT_EQ(others, 0u) << "a failed write leaves no file";
    EXPECT_EQ(Total(MarkedItems(Store())), 9);

    const ProgramRun rerun = Run(39, "");
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    ExpectEveryItemWrittenOnce(Out(), Store());
}

// An archive source numbers its items: a re-run after a job that failed
// midway must skip exactly the items recorded, by their place in the archive.
TEST_F(VlrunDurability, AnArchiveSourceRerunAfterAFullDiskCompletesTheArchive) {
    std::string archive;
    for (int n = 1; n <= kFolders.at("Inbox"); ++n) {
        CcTestRecord r;
        r.headItems = {TextItem(31, "Ann Lee"), TextItem(5, Subject("Inbox", n))};
        r.parts = {{0, 1, false, "Text of message " + std::to_string(n) + "\r\n"}};
        r.tailItems = {TextItem(3, "Bob"), TextItem(7, "Message Text")};
        archive += EncodeCcRecord(r);
    }
    fs::create_directories(root_ / "cc");
    std::ofstream(root_ / "cc/Inbox.CCA", std::ios::binary) << archive;
    fs::create_directories(Out());
    const fs::path job = root_ / "cc-job.txt";
    std::ofstream(job) << "source.system = 0\nsource.tag = CCARCHIVE\nsource.database = "
                       << (root_ / "cc").string() << "\ntarget.system = 12\ntarget.database = "
                       << Out().string() << "\nworkdir = " << (root_ / "work").string()
                       << "\nduplicates = " << Store().string() << "\nswitches = /D78^10^\n";
    // The second sync, after 32 messages, finds the disk full.
    const ProgramRun full = RunLimited(kBin + "vlrun", {job.string()}, (root_ / "cc.log").string(),
                                       {{"VELMORA_FILE_FAULTS", "nospace-from-sync:2"}});
    EXPECT_EQ(full.exitCode, 5) << full.output;
    EXPECT_EQ(Total(MarkedItems(Store())), 16);

    const ProgramRun rerun =
        RunLimited(kBin + "vlrun", {job.string()}, (root_ / "cc.log").string());
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    std::multiset<std::string> expected;
    for (int n = 1; n <= kFolders.at("Inbox"); ++n) expected.insert(Subject("Inbox", n));
    EXPECT_EQ(ArchivedSubjects(Out()), expected);
}

// Mails each with an attachment of 120,000 bytes: 30 of them fill 2 MB
// about halfway.
constexpr int kAttachedMails = 30;
constexpr int kAttachmentSize = 120000;

std::string Base64Lines(const std::string& data) {
    const std::string encoded = velcore::Base64Encode(data);
    std::string lines;
    for (size_t at = 0; at < encoded.size(); at += 76) lines += encoded.substr(at, 76) + "\r\n";
    return lines;
}

// A dated mail with a text body and the attachments (name, bytes) given.
std::string AttachedMessage(const std::string& folder, int n, const std::string& text,
                            const std::vector<std::pair<std::string, std::string>>& attachments) {
    std::string m = MessageHeaders(folder, n, true) +
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                    "--B\r\nContent-Type: text/plain\r\n\r\n" + text;
    for (const auto& [name, data] : attachments)
        m += "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
             "filename=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(data);
    return m + "--B--\r\n";
}

// Bytes that differ from mail to mail.
std::string AttachmentBytes(int n, int size) {
    std::string data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>((n * 7 + i) % 251);
    return data;
}

void WriteAttachedSource(const fs::path& in) {
    fs::remove_all(in);
    fs::create_directories(in / "Inbox");
    for (int n = 1; n <= kAttachedMails; ++n)
        std::ofstream(in / "Inbox" / MessageFileName(n), std::ios::binary)
            << AttachedMessage("Inbox", n, "Text of the message.\r\n",
                               {{"a" + std::to_string(n) + ".bin", AttachmentBytes(n, kAttachmentSize)}});
}

// The files an archive's attachment directory holds.
int StoredAttachments(const fs::path& directory) {
    std::error_code ec;
    int files = 0;
    for (const auto& e : fs::directory_iterator(directory, ec)) files += e.is_regular_file() ? 1 : 0;
    return files;
}

// The attachments of the folder line of `folder` in vlrun's output.
int FolderLineAttachments(const std::string& output, const std::string& folder) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex("Folder " + folder + " .*; attachments ([0-9]+)")))
        return -1;
    return std::stoi(m[1]);
}

// The archive holds every mail once with its attachment, stored once and
// listed once; its links resolve.
void ExpectEveryAttachmentOnce(const fs::path& out, const fs::path& logDir) {
    std::multiset<std::string> subjects, files;
    for (int n = 1; n <= kAttachedMails; ++n) {
        subjects.insert(Subject("Inbox", n));
        files.insert("a" + std::to_string(n) + ".bin");
    }
    EXPECT_EQ(ArchivedSubjects(out), subjects);
    std::multiset<std::string> stored;
    for (const auto& e : fs::directory_iterator(out / "HTML Attachments")) {
        stored.insert(e.path().filename().string());
        EXPECT_EQ(e.file_size(), static_cast<uintmax_t>(kAttachmentSize)) << e.path();
    }
    EXPECT_EQ(stored, files);
    std::ifstream list(out / "tblAllFiles.csv");
    int listed = 0;
    for (std::string line; std::getline(list, line);) ++listed;
    EXPECT_EQ(listed, kAttachedMails);
    const ProgramRun links = RunProgram("/usr/bin/env", {"python3", kLinkChecker, out.string()},
                                        (logDir / "links.log").string());
    EXPECT_EQ(links.exitCode, 0) << links.output;
}

// How the disk fills up under an archive of mails with attachments.
struct FullDisk {
    const char* name;
    const char* faults;  // VELMORA_FILE_FAULTS; "" for a file system that fills up
};

// On a small file system the attachments fill it as they are copied there
// from the work directory, on another file system; a disk that delays
// allocation finds itself full only when a stored attachment is synced.
const FullDisk kFullDisks[] = {
    {"ASmallFileSystem", ""},
    {"ASyncOfAStoredAttachment", "nospace-from-sync:12"},
};

class VlrunAttachmentsOnAFullDisk : public VlrunDurability,
                                    public ::testing::WithParamInterface<FullDisk> {
protected:
    // Runs the job, then again with room; `storedByFull` gets the
    // attachments the archive holds between the runs. On a small file
    // system both runs happen over a tmpfs of 2 MB that grows for the second
    // run; the archive is copied out afterwards.
    void RunFullThenWithRoom(ProgramRun& full, ProgramRun& rerun, int& storedByFull) {
        WriteAttachedSource(root_ / "in");
        const fs::path job = WriteJob(12, "");
        if (*GetParam().faults) {
            full = Run(12, "", {{"VELMORA_FILE_FAULTS", GetParam().faults}});
            storedByFull = StoredAttachments(Out() / "HTML Attachments");
            rerun = Run(12, "");
            return;
        }
        std::string why;
        const fs::path kept = root_ / "kept";
        const std::vector<ProgramRun> runs = small_file_system::Run(
            Out(), {{"2m", {kBin + "vlrun", job.string()}}, {"64m", {kBin + "vlrun", job.string()}}}, kept, &why);
        if (runs.empty()) GTEST_SKIP() << why;
        full = runs[0];
        rerun = runs[1];
        storedByFull = StoredAttachments(kept / "1/HTML Attachments");
        fs::remove_all(Out());
        fs::rename(kept / "2", Out());
    }
};

TEST_P(VlrunAttachmentsOnAFullDisk, FailsTheMailsWhoseAttachmentsItCannotStoreAndTheRerunWritesThem) {
    ProgramRun full, rerun;
    int storedByFull = 0;
    RunFullThenWithRoom(full, rerun, storedByFull);
    if (IsSkipped()) return;
    EXPECT_EQ(full.exitCode, 5) << full.output;
    EXPECT_NE(full.output.find("Job failed"), std::string::npos) << full.output;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(full.output, counts,
                                  std::regex("Folder Inbox .*written ([0-9]+), failed ([1-9][0-9]*)")))
        << full.output;
    const int written = std::stoi(counts[1]);
    EXPECT_EQ(written + std::stoi(counts[2]), kAttachedMails);
    EXPECT_TRUE(std::regex_search(
        Log(), std::regex("VL Error: Unable to (store an attachment as|sync) .*/out/HTML Attachments/"
                          "a[0-9]+\\.bin: No space left on device \\(errno 28\\)")))
        << Log();

    // Each run reports the attachments it stored, not those it handed on.
    EXPECT_EQ(FolderLineAttachments(full.output, "Inbox"), storedByFull) << full.output;
    EXPECT_EQ(storedByFull, written);

    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    EXPECT_NE(rerun.output.find("written " + std::to_string(kAttachedMails - written) + ", failed 0"),
              std::string::npos)
        << rerun.output;
    EXPECT_EQ(FolderLineAttachments(rerun.output, "Inbox"), kAttachedMails - storedByFull) << rerun.output;
    ExpectEveryAttachmentOnce(Out(), root_);
    EXPECT_EQ(Total(MarkedItems(Store())), kAttachedMails);
}

INSTANTIATE_TEST_SUITE_P(FullDisks, VlrunAttachmentsOnAFullDisk, ::testing::ValuesIn(kFullDisks),
                         [](const ::testing::TestParamInfo<FullDisk>& info) { return info.param.name; });

// velmain /CMDL runs the job in vlproc; the kill ends vlproc.
class ConsoleDurability : public ConsoleRunTest {
protected:
    void SetUp() override {
        setenv("TMPDIR", kTempDir.c_str(), 1);
        ConsoleRunTest::SetUp();
        WriteSource(root_ / "data/single");
    }

    // `switches` ("" or a switch with its value and a blank) lead the free
    // text: only its first switch may be one the catalogue does not list.
    std::string WriteSingleConfiguration(const std::string& switches) {
        Configuration configuration;
        configuration.enable[0] = true;
        configuration.pages[0].code = "DUMMY";
        configuration.pages[0].database = (root_ / "data/single").string();
        configuration.pages[1].code = "HTML";
        configuration.pages[1].database = (root_ / "archive/single").string();
        fs::create_directories(root_ / "archive/single");
        OptionTable options;
        options.Load(kProgramDir + "vlod.dat");
        if (const OptionRow* freeText = options.FreeTextRow())
            options.SetOption(options.IndexOf(*freeText), true, switches + "/D78 10");
        const std::string path = (root_ / "single.vld").string();
        std::ofstream out(path, std::ios::binary);
        WriteConfigurationText(out, configuration, options, "");
        return path;
    }

    // The store of migrated items vlproc keeps beside its logs.
    fs::path Store() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "Velmora", ec))
            if (e.path().filename().string().rfind("migrated-", 0) == 0 &&
                e.path().extension() == ".db")
                return e.path();
        return {};
    }
};

class ConsoleKill : public ConsoleDurability, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(ConsoleKill, TheRerunHoldsEveryMessageOnce) {
    const KillPoint& k = GetParam();
    if (*k.faults) setenv("VELMORA_FILE_FAULTS", k.faults, 1);
    const ProgramRun crashed = Velmain({"/CMDL", "/F", WriteSingleConfiguration(k.switches)});
    unsetenv("VELMORA_FILE_FAULTS");
    const std::string master = ReadAll(root_ / "Velmora/vlmaster.log");
    EXPECT_NE(crashed.exitCode, 0) << crashed.output << master;
    EXPECT_NE(master.find("ended abnormally"), std::string::npos) << master;

    const ProgramRun rerun = Velmain({"/CMDL", "/F", WriteSingleConfiguration("")});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    ExpectCompleteArchive(root_ / "archive/single", Store(), root_);
}

const KillPoint kConsoleKillPoints[] = {
    {"AfterTheFirstItem", "/DUMMYKILLAFTER 1 ", ""},
    {"MidFolder", "/DUMMYKILLAFTER 30 ", ""},
    {"WhilePagesArePutInPlace", "", "kill-at-replace:3"},
};

INSTANTIATE_TEST_SUITE_P(KillPoints, ConsoleKill, ::testing::ValuesIn(kConsoleKillPoints),
                         KillPointName);

// The ids of the processes whose parent is `parent` and whose name is `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string stat = ReadAll(e.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find('(') == std::string::npos) continue;
        const std::string comm = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (comm == name && ppid == parent) found.push_back(std::stoi(e.path().filename().string()));
    }
    return found;
}

// Gone, or a zombie no one has reaped yet.
bool ProcessEnded(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Polls `done` every 50 ms for at most `seconds`.
template <typename Done>
bool WaitFor(Done done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        usleep(50 * 1000);
    }
    return done();
}

// The files below `dir` whose names end in `suffix`.
std::vector<fs::path> FilesEndingIn(const fs::path& dir, const std::string& suffix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().filename().string().ends_with(suffix)) found.push_back(e.path());
    return found;
}

// The console dies (killed, or crashing) while its job runs: the job ends
// soon after and takes its secrets with it (the configuration copy, and the
// ID file a Notes logon writes into its work directory, planted here), and
// the re-run holds every message once.
class ConsoleGone : public ConsoleDurability, public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleGone, TheJobEndsWithoutLeavingSecretsAndTheRerunHoldsEveryMessageOnce) {
    const fs::path temp = root_ / "tmp";
    const std::string instance = std::to_string(getpid());
    const fs::path jobDir = temp / ("VLProc" + instance);
    // The source falls silent at its 20th message, so the job is mid-run.
    const std::string config = WriteSingleConfiguration("/DUMMYSTALL 20 ");
    const std::string velmain = (program_ / "velmain").string();
    const std::string output = (root_ / "console.txt").string();
    const pid_t console = fork();
    ASSERT_GE(console, 0);
    if (console == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(velmain.c_str(), velmain.c_str(), "/CMDL", "/F", config.c_str(), "/D", temp.c_str(), "/INST",
              instance.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_t job = 0;
    const bool started = WaitFor(
        [&] {
            const std::vector<pid_t> jobs = ChildrenNamed(console, "vlproc");
            if (!jobs.empty()) job = jobs[0];
            return job && !Store().empty();
        },
        60);
    std::ofstream(jobDir / "temp.id") << "an ID file";
    const std::vector<fs::path> copiesWhileRunning = FilesEndingIn(temp, ".vld");
    kill(console, GetParam());
    int status = 0;
    waitpid(console, &status, 0);
    ASSERT_TRUE(started) << ReadAll(output) << ReadAll(root_ / "Velmora/vlmaster.log");
    EXPECT_TRUE(copiesWhileRunning.empty()) << copiesWhileRunning[0];  // the job read its copy

    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(job); }, 30)) << "the job runs on without its console";
    EXPECT_EQ(FilesEndingIn(temp, ".vld"), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(jobDir / "temp.id"));

    const ProgramRun rerun = Velmain({"/CMDL", "/F", WriteSingleConfiguration(""), "/D", temp.string()});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output << ReadAll(root_ / "Velmora/vlmaster.log") << ReadAll(root_ / "Velmora/single/vllog-1.html");
    ExpectCompleteArchive(root_ / "archive/single", Store(), root_);
    EXPECT_EQ(FilesEndingIn(temp, ".vld"), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleGone, ::testing::Values(SIGKILL, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// Gives every third message of the source two small attachments, keeping
// its subject and the weight of its text; answers how many that makes.
int AttachToEveryThirdMessage(const fs::path& in) {
    int attachments = 0;
    for (const auto& [folder, count] : kFolders)
        for (int n = 3; n <= count; n += 3) {
            const std::string name = folder + "-" + std::to_string(n);
            std::ofstream(in / folder / MessageFileName(n), std::ios::binary)
                << AttachedMessage(folder, n, BodyText(30),
                                   {{name + ".bin", AttachmentBytes(n, 900)},
                                    {name + ".txt", AttachmentBytes(n + 1, 300)}});
            attachments += 2;
        }
    return attachments;
}

// The "Attachments:" figure of the completion report in velmain's output.
int ReportedAttachments(const std::string& output) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex("\nAttachments: ([0-9]+)\n"))) return -1;
    return std::stoi(m[1]);
}

TEST_F(ConsoleDurability, AFullDiskIsReportedAsAFailedJob) {
    const int attachments = AttachToEveryThirdMessage(root_ / "data/single");
    // velmain and vlproc both run under the limit; the folder file outgrows it.
    const std::string config = WriteSingleConfiguration("");
    const ProgramRun full = RunLimited((program_ / "velmain").string(),
                                       {"/CMDL", "8", "/F", config, "/INST", std::to_string(getpid())},
                                       (root_ / "out.txt").string(), {}, 48 * 1024);
    EXPECT_NE(full.exitCode, 0) << full.output;
    const std::string master = ReadAll(root_ / "Velmora/vlmaster.log");
    EXPECT_FALSE(std::regex_search(master, std::regex("Process [0-9]+ completed"))) << master;
    EXPECT_NE(master.find("VL Error: Process completed but with errors"), std::string::npos)
        << master;
    const std::string jobLog = ReadAll(root_ / "Velmora/single/vllog-1.html");
    EXPECT_NE(jobLog.find("single/Inbox.htm: File too large"), std::string::npos) << jobLog;
    // The end report accounts for every message: migrated, or left for the re-run.
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(full.output, counts,
                                  std::regex("Messages: ([0-9]+)\n[^]*Entries Not Migrated: ([1-9][0-9]*) ")))
        << full.output;
    EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), Total(kFolders)) << full.output;
    // Only the attachments the archive holds count, not those of the
    // messages the full disk failed.
    const fs::path stored = root_ / "archive/single/HTML Attachments";
    const int storedByFull = StoredAttachments(stored);
    EXPECT_LT(storedByFull, attachments);
    EXPECT_EQ(ReportedAttachments(full.output), storedByFull) << full.output;

    const ProgramRun rerun = Velmain({"/CMDL", "8", "/F", config});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    ExpectCompleteArchive(root_ / "archive/single", Store(), root_);
    EXPECT_EQ(StoredAttachments(stored), attachments);
    EXPECT_EQ(ReportedAttachments(rerun.output), attachments - storedByFull) << rerun.output;
}

// The end report of a run whose archive's disk fills up: the job failed and
// is not counted migrated, and the messages the disk refused are left for
// the re-run, not counted as skipped (nothing was passed over on purpose).
TEST_F(ConsoleDurability, TheEndReportOfAFullDiskCountsItsJobFailedAndNothingSkipped) {
    AttachToEveryThirdMessage(root_ / "data/single");
    const std::string config = WriteSingleConfiguration("");
    std::string why;
    const std::vector<ProgramRun> runs = small_file_system::Run(
        root_ / "archive/single",
        {{"96k", {(program_ / "velmain").string(), "/CMDL", "8", "/F", config, "/INST", std::to_string(getpid())}}},
        root_ / "kept", &why);
    if (runs.empty()) GTEST_SKIP() << why;
    const ProgramRun& full = runs[0];
    EXPECT_NE(full.exitCode, 0) << full.output;
    EXPECT_NE(full.output.find("\n0 of 1 jobs migrated in "), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("1 job(s) failed"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("\nSkipped Entries: 0\n"), std::string::npos) << full.output;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(full.output, counts,
                                  std::regex("Messages: ([0-9]+)\n[^]*Entries Not Migrated: ([1-9][0-9]*) ")))
        << full.output;
    EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), Total(kFolders)) << full.output;
    const std::string jobLog = ReadAll(root_ / "Velmora/single/vllog-1.html");
    EXPECT_NE(jobLog.find("No space left on device"), std::string::npos) << jobLog;
}

}  // namespace
