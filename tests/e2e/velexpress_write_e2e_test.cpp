// Whole jobs through vlrun with velexpress as the mail target: the test
// system's folders (.eml messages and JSON records) written into the store
// API stand-in under the group folder /GN names, every message equal to its
// source as Python's email package reads it, unread items still unread, one
// stored message per item with /D133 and without it; the stand-in's write
// faults fail items that the next run converts, a killed job's re-run stores
// nothing twice (messages without a date among them, stored without one),
// and no store object is left unreleased.
#include "codec_round_trip_differences.h"
#include "express_job_dir.h"
#include "run_program.h"
#include "weekly_series_ics.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace express_e2e;

const fs::path kCorpus = kData + "python-email";
constexpr char kUnreleased[] = "objects never released";

std::string Message(const std::string& subject, bool dated = true) {
    return "From: Ann Example <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " + subject +
           (dated ? "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000" : "") + "\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n\r\nText of " + subject + "\r\n";
}

// A mail record of the test system, read or unread, with an attachment.
std::string MailRecord(const std::string& subject, int unread) {
    return "{\"Subject\": \"" + subject + "\", \"SenderName\": \"Ann Example\", \"SenderEmail\": "
           "\"ann@example.com\", \"MsgDate\": \"2024-01-06T10:00:00Z\", \"MsgUnRead\": " + std::to_string(unread) +
           ", \"recipients\": [{\"name\": \"Bob\", \"email\": \"bob@example.com\", \"type\": \"to\"}], "
           "\"parts\": [{\"type\": \"text\", \"text\": \"Draft text\\r\\n\"}, "
           "{\"type\": \"file\", \"name\": \"plan.bin\", \"file\": \"plan.bin\"}]}";
}

struct StoredMessage {
    std::string subject;
    bool unread = false;
    std::string eml;  // below the dump's eml directory
};

// The store as oedump gives it: messages by folder path.
using StoreDump = std::map<std::string, std::vector<StoredMessage>>;

class VelexpressTargetTest : public JobDirTest {
protected:
    std::string Log() const { return ReadAll(root_ / "work" / "vlmaster.log"); }

    fs::path Store() const { return root_ / "appdata" / "Velmora" / "Outlook Express"; }

    // Runs the job into the store; no store object may be left unreleased.
    // vlrun exits with 5 when items were not written, and -1 when killed.
    ProgramRun Migrate(const std::string& switches, const std::string& faults = "", int exitCode = 0) {
        if (faults.empty()) unsetenv("VELMORA_OEAPI_FAULTS");
        else setenv("VELMORA_OEAPI_FAULTS", faults.c_str(), 1);
        WriteAll(root_ / "job.txt", "source.system = 39\nsource.tag = DUMMY\nsource.database = " +
                                        (root_ / "in").string() + "\ntarget.system = 16\ntarget.tag = OE\n"
                                        "target.database = Default user only\nswitches = " + switches +
                                        "\nworkdir = " + (root_ / "work").string() + "/\nduplicates = " +
                                        (root_ / "migrated.db").string() + "\n");
        const ProgramRun run =
            RunProgram(kProgramDir + "/vlrun", {(root_ / "job.txt").string()}, (root_ / "vlrun.log").string());
        EXPECT_EQ(run.exitCode, exitCode) << run.output;
        EXPECT_EQ(run.output.find(kUnreleased), std::string::npos) << run.output;
        return run;
    }

    StoreDump Dump() {
        fs::remove_all(root_ / "eml");
        const ProgramRun run = RunProgram(kProgramDir + "/oedump", {"--eml", (root_ / "eml").string(), Store().string(),
                                                                    (root_ / "dump.json").string()},
                                          (root_ / "oedump.log").string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        StoreDump out;
        cJSON* root = cJSON_Parse(ReadAll(root_ / "dump.json").c_str());
        const cJSON* folder = nullptr;
        cJSON_ArrayForEach(folder, cJSON_GetObjectItemCaseSensitive(root, "folders")) {
            auto& messages = out[cJSON_GetObjectItemCaseSensitive(folder, "path")->valuestring];
            const cJSON* m = nullptr;
            cJSON_ArrayForEach(m, cJSON_GetObjectItemCaseSensitive(folder, "messages")) {
                messages.push_back({cJSON_GetObjectItemCaseSensitive(m, "subject")->valuestring,
                                    cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(m, "unread")) != 0,
                                    cJSON_GetObjectItemCaseSensitive(m, "eml")->valuestring});
            }
        }
        cJSON_Delete(root);
        return out;
    }

    // The subjects of a folder, sorted.
    static std::vector<std::string> Subjects(const StoreDump& dump, const std::string& path) {
        std::vector<std::string> out;
        if (auto found = dump.find(path); found != dump.end())
            for (const StoredMessage& m : found->second) out.push_back(m.subject);
        std::sort(out.begin(), out.end());
        return out;
    }

    ProgramRun Python(std::vector<std::string> args) {
        args.insert(args.begin(), "python3");
        return RunProgram("/usr/bin/env", args, (root_ / "python.log").string());
    }
};

TEST_F(VelexpressTargetTest, TestSystemFoldersArriveEqualUnderTheGroupFolderOncePerItem) {
    if (!fs::exists(kCorpus)) FAIL() << "tests/data is absent";
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    // The corpus's dated messages of distinct subjects: velcore tells mail
    // without a Message-ID apart by subject, sender and date.
    const std::vector<std::string> names = {"msg_02", "msg_06", "msg_16", "msg_25", "msg_26",
                                            "msg_27", "msg_36", "msg_41", "msg_43", "msg_46"};
    for (const std::string& name : names)
        WriteAll(root_ / "in" / "Inbox" / (name + ".eml"), ReadAll(kCorpus / (name + ".txt")));
    WriteAll(root_ / "in" / "Inbox" / "Projects" / "p1.eml", Message("Project plan"));
    WriteAll(root_ / "in" / "Drafts" / "plan.bin", std::string("\0\1\2\3plan", 8));
    WriteAll(root_ / "in" / "Drafts" / "d1.json", MailRecord("Unread draft", 1));
    WriteAll(root_ / "in" / "Drafts" / "d2.json", MailRecord("Read draft", 0));
    WriteAll(root_ / "known.txt", kCodecRoundTripDifferences);

    for (const std::string switches : {"/GN^Migrated^", "/GN^Migrated^/D133^"}) {
        SCOPED_TRACE(switches);
        fs::remove_all(Store());
        fs::remove(root_ / "migrated.db");
        EXPECT_EQ(WrittenItems(Migrate(switches).output), static_cast<int>(names.size()) + 3);
        EXPECT_EQ(WrittenItems(Migrate(switches).output), 0);  // all recorded as migrated

        const StoreDump dump = Dump();
        std::vector<std::string> paths;
        for (const auto& [path, messages] : dump) paths.push_back(path);
        EXPECT_EQ(paths, (std::vector<std::string>{"Migrated", "Migrated/Drafts", "Migrated/Inbox",
                                                   "Migrated/Inbox/Projects"}));
        EXPECT_EQ(dump.at("Migrated/Inbox").size(), names.size());
        EXPECT_EQ(Subjects(dump, "Migrated/Inbox/Projects"), (std::vector<std::string>{"Project plan"}));
        ASSERT_EQ(dump.at("Migrated/Drafts").size(), 2u);
        for (const StoredMessage& m : dump.at("Migrated/Drafts")) {
            EXPECT_EQ(m.unread, m.subject == "Unread draft") << m.subject;
            EXPECT_NE(ReadAll(root_ / "eml" / m.eml).find("plan.bin"), std::string::npos) << m.subject;
        }

        // Every message equal to its source, and Python reads each.
        const fs::path inbox = root_ / "eml" / fs::path(dump.at("Migrated/Inbox").front().eml).parent_path();
        const ProgramRun compare = Python({kSource + "/tests/e2e/compare_messages.py", kOracle,
                                           (root_ / "in" / "Inbox").string(), inbox.string(),
                                           (root_ / "known.txt").string()});
        EXPECT_EQ(compare.exitCode, 0) << compare.output;
        std::vector<std::string> all = {kOracle};
        for (const auto& e : fs::recursive_directory_iterator(root_ / "eml"))
            if (e.path().extension() == ".eml") all.push_back(e.path().string());
        const ProgramRun oracle = Python(all);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output;
    }
}

// A list message whose signed part has a footer beside it is stored with
// the signed part's bytes as they came: openssl still verifies it.
TEST_F(VelexpressTargetTest, TheSignedPartOfAListMessageStillVerifiesInTheStore) {
    const std::string check = kSource + "/tests/peers/smime_check.py";
    ASSERT_EQ(Python({check, "make-list", root_.string()}).exitCode, 0) << "openssl (apt install openssl)";
    fs::create_directories(root_ / "in" / "Inbox");
    fs::rename(root_ / "list-signed.eml", root_ / "in" / "Inbox" / "list-signed.eml");
    EXPECT_EQ(WrittenItems(Migrate("/GN^Migrated^").output), 1);
    const StoreDump dump = Dump();
    ASSERT_EQ(dump.count("Migrated/Inbox"), 1u);
    ASSERT_EQ(dump.at("Migrated/Inbox").size(), 1u);
    const ProgramRun verified =
        Python({check, "check", root_.string(), (root_ / "eml" / dump.at("Migrated/Inbox").front().eml).string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST_F(VelexpressTargetTest, ItemsTheStoreFailsConvertOnTheNextRun) {
    const std::vector<std::string> a = {"a1", "a2"}, b = {"b1", "b2", "b3", "b4", "b5"};
    for (const std::string& s : a) WriteAll(root_ / "in" / "A" / (s + ".eml"), Message(s));
    for (const std::string& s : b) WriteAll(root_ / "in" / "B" / (s + ".eml"), Message(s));
    // The group folder cannot be made for folder A, whose items all stay
    // unwritten; in folder B each fault fails one item in turn.
    const ProgramRun faulty =
        Migrate("/GN^Migrated^", "createfolder=1,getfolder=1,createmsg=1,commit=1,commitfalse=1", 5);
    EXPECT_EQ(WrittenItems(faulty.output), 1);
    const std::string log = Log();
    for (const char* line : {"VL Warning: CreateFolder", "VL Warning: Error GetFolder", "VL Warning: Error CreateMessage",
                             "VL Warning: Error Commit (1)"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(Subjects(Dump(), "Migrated/B"), (std::vector<std::string>{"b5"}));

    EXPECT_EQ(WrittenItems(Migrate("/GN^Migrated^").output), 6);
    const StoreDump dump = Dump();
    EXPECT_EQ(Subjects(dump, "Migrated/A"), a);
    EXPECT_EQ(Subjects(dump, "Migrated/B"), b);
}

TEST_F(VelexpressTargetTest, AFailedReplacementKeepsTheStoredMessage) {
    const std::vector<std::string> b = {"b1", "b2", "b3"};
    for (const std::string& s : b) WriteAll(root_ / "in" / "B" / (s + ".eml"), Message(s));
    const ProgramRun run = Migrate("/GN^ROOT^", "copy=1,copycommit=1,delete=1");
    EXPECT_EQ(WrittenItems(run.output), 3);
    for (const char* line : {"VL Warning: Error Clone", "VL Warning: Error Commit (2)", "VL Warning: Error Delete"})
        EXPECT_NE(Log().find(line), std::string::npos) << line;
    // The group folder "ROOT" is the store's top. Where the first message's
    // delete failed, its copy was deleted instead.
    EXPECT_EQ(Subjects(Dump(), "B"), b);
}

// The window between storing a message's copy and deleting the message:
// whatever fails or dies there, a run that leaves a message twice does not
// end complete, and a plain re-run leaves every message once.
TEST_F(VelexpressTargetTest, TheReplacementWindowLeavesEveryMessageOnceAfterARerun) {
    const std::vector<std::string> b = {"b1", "b2", "b3", "b4", "b5"};
    for (const std::string& s : b) WriteAll(root_ / "in" / "B" / (s + ".eml"), Message(s));
    const struct {
        const char* faults;
        int exitCode;  // of the first run: 5 failed, -1 killed
        std::vector<std::string> first;  // the folder after it
        const char* rerunFaults;
        int rerunExitCode;
    } cases[] = {
        // Neither the first two messages nor their copies could be deleted.
        {"delete=5", 5, {"b1", "b1", "b2", "b2", "b3", "b4", "b5"}, "", 0},
        {"delete=1", 0, b, "", 0},
        {"killcopycommit=3", -1, {"b1", "b2", "b3", "b3"}, "", 0},
        // The re-run cannot delete the extra message either: still failed.
        {"delete=2", 5, {"b1", "b1", "b2", "b3", "b4", "b5"}, "delete=1", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        fs::remove_all(Store());
        fs::remove_all(root_ / "work");
        fs::remove(root_ / "migrated.db");
        const ProgramRun first = Migrate("/GN^Migrated^", c.faults, c.exitCode);
        if (c.exitCode == 5) {
            EXPECT_NE(first.output.find("Job failed"), std::string::npos) << first.output;
        }
        EXPECT_EQ(Subjects(Dump(), "Migrated/B"), c.first);
        const ProgramRun rerun = Migrate("/GN^Migrated^", c.rerunFaults, c.rerunExitCode);
        if (c.rerunExitCode == 0) {
            EXPECT_EQ(Subjects(Dump(), "Migrated/B"), b);
        } else {
            EXPECT_NE(Log().find("is in the target folder twice"), std::string::npos);
        }
    }
    Migrate("/GN^Migrated^");
    EXPECT_EQ(Subjects(Dump(), "Migrated/B"), b) << "a third, plain run mends the last case";
}

// Messages b1 and b3 have a date, b2 and b4 none: those are known by the
// same identity on every run, and stored without a date.
TEST_F(VelexpressTargetTest, AnItemStoredByAKilledJobIsNotStoredAgain) {
    const std::vector<std::string> b = {"b1", "b2", "b3", "b4"};
    for (size_t i = 0; i < b.size(); ++i) WriteAll(root_ / "in" / "B" / (b[i] + ".eml"), Message(b[i], i % 2 == 0));
    // The job dies once the third message is stored, before velcore records
    // its item.
    const ProgramRun killed = Migrate("/GN^Migrated^", "killcommit=3", -1);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(Subjects(Dump(), "Migrated/B"), (std::vector<std::string>{"b1", "b2", "b3"}));
    EXPECT_EQ(WrittenItems(Migrate("/GN^Migrated^").output), 2);
    EXPECT_EQ(Subjects(Dump(), "Migrated/B"), b);
    sleep(1);  // a time of reading that went into an identity would differ now
    EXPECT_EQ(WrittenItems(Migrate("/GN^Migrated^").output), 0) << "a finished job run again";
    const StoreDump dump = Dump();
    EXPECT_EQ(Subjects(dump, "Migrated/B"), b);

    std::vector<std::string> args = {"-c",
                                     "import email, sys\n"
                                     "for f in sys.argv[1:]:\n"
                                     "    m = email.message_from_binary_file(open(f, 'rb'))\n"
                                     "    print(m['Subject'], m['Date'] is not None)\n"};
    for (const StoredMessage& m : dump.at("Migrated/B")) args.push_back((root_ / "eml" / m.eml).string());
    const ProgramRun python = Python(args);
    EXPECT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output, "b1 True\nb2 False\nb3 True\nb4 False\n");
}

TEST_F(VelexpressTargetTest, AJobKilledWhileReplacingAMessageLeavesItOnce) {
    const std::vector<std::string> b = {"b1", "b2", "b3", "b4"};
    for (const std::string& s : b) WriteAll(root_ / "in" / "B" / (s + ".eml"), Message(s));
    // Without /D133 each message is replaced by a copy: the job dies once
    // the second message's copy is stored, before the message is deleted.
    const ProgramRun killed = Migrate("/GN^Migrated^", "killcopycommit=2", -1);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(Subjects(Dump(), "Migrated/B"), (std::vector<std::string>{"b1", "b2", "b2"}));
    EXPECT_EQ(WrittenItems(Migrate("/GN^Migrated^").output), 3);
    EXPECT_EQ(Subjects(Dump(), "Migrated/B"), b);
}

}  // namespace
