// Mails that share their header fields but not their bodies or attachments
// are each migrated, once, as themselves, by every mail writer; only a true
// copy is a duplicate, and a writer never puts one mail over another.
#include "express_job_dir.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using express_e2e::kProgramDir;

// From, To, Subject and Date alike, no Message-ID; the body marker and the
// attachment differ (3 and 4 share a body, not their attachment).
std::string SameHeaderMail(int n) {
    const std::string head = "From: Ann Example <ann@example.com>\r\n"
                             "To: Bob <bob@example.com>\r\n"
                             "Subject: Weekly figures\r\n"
                             "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\n"
                             "MIME-Version: 1.0\r\n";
    const std::string body = "Body marker " + std::string(n == 4 ? "3" : std::to_string(n)) + ".\r\n";
    if (n <= 2) return head + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
    return head + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                  "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body +
           "--b1\r\nContent-Type: text/plain; name=\"figures.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"figures.txt\"\r\n\r\n"
           "Attachment marker " + std::to_string(n) + ".\r\n--b1--\r\n";
}

// Prints every part of each message file named, decoded.
constexpr const char* kDecodeMessages =
    "import email, sys\n"
    "from email import policy\n"
    "for name in sys.argv[1:]:\n"
    "    for part in email.message_from_binary_file(open(name, 'rb'), policy=policy.default).walk():\n"
    "        if not part.is_multipart(): print(part.get_payload(decode=True).decode('ascii', 'replace'))\n";

class SameHeaderTest : public express_e2e::JobDirTest {
protected:
    void SetUp() override {
        JobDirTest::SetUp();
        fs::create_directories(root_ / "in/Inbox");
        for (int n = 1; n <= 4; ++n) Write(root_ / "in/Inbox" / ("m" + std::to_string(n) + ".eml"), SameHeaderMail(n));
    }
    static void Write(const fs::path& p, const std::string& text) { express_e2e::WriteAll(p, text); }
    static std::string Read(const fs::path& p) { return express_e2e::ReadAll(p); }

    // Runs vlrun from the test system into `target`, with the store of
    // migrated items when `duplicates`.
    ProgramRun Run(const std::string& target, bool duplicates) {
        const fs::path job = root_ / "job.txt";
        Write(job, "source.system = 39\nsource.tag = DUMMY\nsource.database = " + (root_ / "in").string() + "\n" +
                       target + "target.database = " + (root_ / "out").string() + "\nworkdir = " +
                       (root_ / "work/").string() + "\n" +
                       (duplicates ? "duplicates = " + (root_ / "migrated.db").string() + "\n" : std::string()));
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    // Each body and attachment stands once in the files below out/ (the
    // third body twice: the fourth mail shares it); messages as Python's
    // email package decodes them.
    void ExpectEachMarkerOnce(const std::string& line) {
        std::string all;
        std::vector<std::string> messages = {"python3", "-c", kDecodeMessages};
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out")) {
            if (!e.is_regular_file()) continue;
            if (e.path().extension() == ".eml") messages.push_back(e.path().string());
            else all += Read(e.path());
        }
        if (messages.size() > 3) {
            const ProgramRun decoded = RunProgram("/usr/bin/env", messages, (root_ / "decoded.txt").string());
            ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
            all += decoded.output;
        }
        const auto count = [&](const std::string& marker) {
            size_t n = 0;
            for (size_t at = all.find(marker); at != std::string::npos; at = all.find(marker, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("Body marker 1."), 1u) << line;
        EXPECT_EQ(count("Body marker 2."), 1u) << line;
        EXPECT_EQ(count("Body marker 3."), 2u) << line;
        for (int n = 3; n <= 4; ++n) EXPECT_EQ(count("Attachment marker " + std::to_string(n)), 1u) << line << n;
    }

    size_t Files(const std::string& folder, const std::string& extension) {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(root_ / "out" / folder)) n += e.path().extension() == extension;
        return n;
    }
};

const std::string kDummyTarget = "target.system = 39\ntarget.tag = DUMMY\n";

TEST_F(SameHeaderTest, TheTestSystemWritesEachMailAsItself) {
    // Without the store of migrated items a true copy is written too, under
    // a name of its own.
    Write(root_ / "in/Inbox/m5.eml", SameHeaderMail(1));
    const ProgramRun run = Run(kDummyTarget, false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 5, duplicate 0,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; written 5, failed 0"), std::string::npos) << run.output;
    EXPECT_EQ(Files("Inbox", ".eml"), 5u);
}

TEST_F(SameHeaderTest, OnlyATrueCopyIsADuplicate) {
    Write(root_ / "in/Inbox/m5.eml", SameHeaderMail(2));
    const ProgramRun run = Run(kDummyTarget, true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 4, duplicate 1,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; written 4, failed 0"), std::string::npos) << run.output;
    EXPECT_EQ(Files("Inbox", ".eml"), 4u);
    ExpectEachMarkerOnce(run.output);

    const ProgramRun again = Run(kDummyTarget, true);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("converted 0, duplicate 5,"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("; written 0, failed 0"), std::string::npos) << again.output;
    EXPECT_EQ(Files("Inbox", ".eml"), 4u);
}

TEST_F(SameHeaderTest, TheHtmlArchiveHoldsEachMailOnce) {
    // The standard mode's folder pages, and one file per message, which is
    // named by the subject the four share.
    for (const char* mode : {"", "switches = /SINGLEHTML^\n"})
        for (const bool duplicates : {true, false}) {
            const std::string trace = std::string(mode) + (duplicates ? " with" : " without") + " duplicates";
            SCOPED_TRACE(trace);
            fs::remove_all(root_ / "out");
            fs::remove(root_ / "migrated.db");
            fs::create_directories(root_ / "out");
            const ProgramRun run = Run(std::string("target.system = 12\ntarget.tag = HTML\n") + mode, duplicates);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("; written 4, failed 0"), std::string::npos) << run.output;
            ExpectEachMarkerOnce(run.output);
        }
}

}  // namespace
