// Whole jobs through vlrun with velexpress as the source: an Outlook Express
// store read from its own files (/OED) and through the store API stand-in,
// a calendar file, a Kerio store, a calendar on Radicale (a real CalDAV
// server) by URL and through a listing page, a contact CSV file and a
// nickname cache, each migrated into the HTML archive (contacts into its
// address-book file) or the test system; a second run of each writes
// nothing.
#include "codec_round_trip_differences.h"
#include "dbx_writer.h"
#include "express_job_dir.h"
#include "le_bytes.h"
#include "mbx_writer.h"
#include "nk2_fixture.h"
#include "radicale_server.h"
#include "run_program.h"
#include "weekly_series_ics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace express_e2e;

std::string Message(const std::string& subject, const std::string& attachment = "") {
    std::string m = "From: Ann Example <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " + subject +
                    "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(subject.size()) +
                    subject.substr(0, 3) + "@example.com>\r\nMIME-Version: 1.0\r\n";
    if (attachment.empty())
        return m + "Content-Type: text/plain; charset=us-ascii\r\n\r\nText of " + subject + "\r\n";
    return m + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
               "Content-Type: text/plain; charset=us-ascii\r\n\r\nText of " + subject + "\r\n--b1\r\n"
               "Content-Type: application/octet-stream; name=\"" + attachment + "\"\r\n"
               "Content-Disposition: attachment; filename=\"" + attachment + "\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgcICQ==\r\n--b1--\r\n";
}

// Fixture for whole vlrun jobs: every path lives under root_ from JobDirTest, and SetUp makes the
// out directory first so the HTML target database path exists before any job names it.
class VelexpressJobTest : public JobDirTest {
protected:
    void SetUp() override {
        JobDirTest::SetUp();
        fs::create_directories(root_ / "out");
    }

    // Writes job.txt from the given lines, then appends the work directory and the duplicates
    // database, all under root_. The lines must end in a newline, because "workdir" is appended
    // straight after them. Both runs of RunTwice share this file, work directory and migrated.db,
    // so tests that try several cases in one fixture delete out, work and migrated.db between
    // cases.
    ProgramRun RunJob(const std::string& lines) {
        const fs::path job = root_ / "job.txt";
        WriteAll(job, lines + "workdir = " + (root_ / "work").string() + "/\nduplicates = " +
                          (root_ / "migrated.db").string() + "\n");
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    // Job lines for the HTML archive target: system 12, tag HTML, the out directory with a
    // trailing slash. The text ends in a newline so more lines can follow it.
    std::string HtmlTarget() const {
        return "target.system = 12\ntarget.tag = HTML\ntarget.database = " + (root_ / "out").string() + "/\n";
    }

    // The HTML archive's address-book file.
    std::string ContactTarget() const {
        // Same system and tag as HtmlTarget, but adrtype 2 and a single file, contacts.txt, as the
        // database instead of the directory.
        return "target.system = 12\ntarget.adrtype = 2\ntarget.tag = HTML\ntarget.database = " +
               (root_ / "out" / "contacts.txt").string() + "\n";
    }

    // Joins every .htm file under out, at any depth. The order of recursive_directory_iterator is
    // unspecified, so callers only search for text in the result and never rely on which page
    // comes first.
    std::string Pages() const {
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.path().extension() == ".htm") pages += ReadAll(e.path());
        return pages;
    }

    // Runs check_html_links.py over the out directory through /usr/bin/env python3; a nonzero exit
    // fails the test and prints the script's output.
    void ExpectLinksResolve() {
        const ProgramRun check =
            RunProgram("/usr/bin/env", {"python3", kSource + "/tests/e2e/check_html_links.py", (root_ / "out").string() + "/"},
                       (root_ / "check.log").string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }

    // Runs the job, checks that it wrote `items`, and that a second run
    // writes nothing.
    ProgramRun RunTwice(const std::string& job, int items) {
        // The first run must exit 0 and report exactly `items` written items, as counted by
        // WrittenItems from the console output.
        const ProgramRun run = RunJob(job);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(WrittenItems(run.output), items) << run.output;
        // Same job file, work directory and migrated.db as the first run, so a count of 0 shows
        // that every item was recognised as already migrated. The first run is returned so callers
        // can search its output.
        const ProgramRun again = RunJob(job);
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(WrittenItems(again.output), 0) << again.output;
        return run;
    }

};

// Builds an Outlook Express store of two .dbx files, an .mbx file and a folders.nch index naming
// all three, then expects five messages, one page per subject, every attachment saved, and links
// that resolve.
TEST_F(VelexpressJobTest, AStoreDirectoryMigratesIntoTheHtmlArchiveWithEveryAttachment) {
    const fs::path store = root_ / "store";
    // The second message's 1500-character tail spans several blocks, and {1, 3, 2, 4} is the order
    // handed to BuildDbx for them; the page check further down finds the run of x's only if the
    // blocks are joined in chain order.
    std::vector<oefixture::DbxMessage> inbox = {
        {Message("Quarterly figures", "figures.xls"), {}, oefixture::ChainFault::None},
        {Message("Lunch") + std::string(1500, 'x') + "\r\n", {1, 3, 2, 4}, oefixture::ChainFault::None},
        {Message("Two files", "b.bin"), {}, oefixture::ChainFault::None},
    };
    WriteAll(store / "Inbox.dbx", oefixture::BuildDbx(inbox));
    WriteAll(store / "Sent Items.dbx", oefixture::BuildDbx({{Message("Report sent", "report.pdf"), {}, {}}}));
    WriteAll(store / "Old.mbx", oefixture::BuildMbx({Message("From the old days", "old.txt")}, true));
    // The index maps each display name to its file; Old.mbx is listed under the name Archive.
    WriteAll(store / "folders.nch", oefixture::BuildFoldersNch({{"Inbox", "Inbox.dbx"},
                                                                {"Sent Items", "Sent Items.dbx"},
                                                                {"Archive", "Old.mbx"}}));
    const std::string job = "source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                            "\nswitches = /OED^\n" + HtmlTarget();
    // Five items: three from Inbox, one from Sent Items and one from Old.mbx.
    const ProgramRun run = RunTwice(job, 5);
    const std::string pages = Pages();
    for (const char* subject : {"Quarterly figures", "Lunch", "Two files", "Report sent", "From the old days"})
        EXPECT_NE(pages.find(subject), std::string::npos) << subject;
    EXPECT_NE(pages.find(std::string(1500, 'x')), std::string::npos);  // the blocks in chain order
    // Each attachment is saved under "HTML Attachments" by its file name and must hold the ten
    // bytes the base64 part of Message encodes.
    for (const char* name : {"figures.xls", "b.bin", "report.pdf", "old.txt"})
        EXPECT_EQ(ReadAll(root_ / "out" / "HTML Attachments" / name), std::string("\0\1\2\3\4\5\6\7\10\11", 10))
            << name;
    // The console names the Inbox folder "OE Inbox", as in the folder lines of the damaged-store
    // test.
    EXPECT_NE(run.output.find("OE Inbox"), std::string::npos) << run.output;
    ExpectLinksResolve();
}

// Under /LSUB the parser's subject line meets the job's excluded subjects.
TEST_F(VelexpressJobTest, AnExcludedSubjectIsSkippedAndSaysWhy) {
    const fs::path store = root_ / "store";
    WriteAll(store / "Inbox.dbx", oefixture::BuildDbx({{Message("Weekly digest"), {}, oefixture::ChainFault::None},
                                                       {Message("Kept note"), {}, oefixture::ChainFault::None}}));
    WriteAll(store / "folders.nch", oefixture::BuildFoldersNch({{"Inbox", "Inbox.dbx"}}));
    // The excluded subject differs from "Weekly digest" only in case, so the test needs the match
    // to ignore case.
    const std::string job = "source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                            "\nswitches = /OED^/LSUB^\nskipsubject = weekly DIGEST\n" + HtmlTarget();
    const ProgramRun run = RunJob(job);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Only "Kept note" is written.
    EXPECT_EQ(WrittenItems(run.output), 1) << run.output;
    std::string logs;
    // Every .log file under work is searched, so the test does not depend on which log file
    // records the skip.
    for (const auto& e : fs::recursive_directory_iterator(root_ / "work"))
        if (e.path().extension() == ".log") logs += ReadAll(e.path());
    // The expected line names /SKIPSUBS, although the job sets /LSUB and skipsubject.
    EXPECT_NE(logs.find("VL Info: message skipped due to /SKIPSUBS"), std::string::npos) << logs;
    EXPECT_EQ(Pages().find("Weekly digest"), std::string::npos);
}

// A message whose attachment is over the job's limit is passed over and
// counted as skipped; the message after it arrives.
TEST_F(VelexpressJobTest, AMessageOverTheAttachmentLimitIsSkippedAndTheNextArrives) {
    const fs::path store = root_ / "store";
    std::string big = Message("Big file", "big.bin");
    // The 16 base64 characters are replaced by 2000 'A' characters, which decode to 1500 bytes, so
    // this attachment is the one that must exceed the limit set by maxattach = 1.
    big.replace(big.find("AAECAwQFBgcICQ=="), 16, std::string(2000, 'A'));
    WriteAll(store / "Inbox.dbx", oefixture::BuildDbx({{big, {}, oefixture::ChainFault::None},
                                                       {Message("Kept note"), {}, oefixture::ChainFault::None}}));
    WriteAll(store / "folders.nch", oefixture::BuildFoldersNch({{"Inbox", "Inbox.dbx"}}));
    const ProgramRun run = RunJob("source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                                  "\nswitches = /OED^\nmaxattach = 1\n" + HtmlTarget());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 1) << run.output;
    // The summary tells a skipped message from an unreadable one: this message counts as skipped,
    // not unreadable.
    EXPECT_NE(run.output.find("skipped 1, unreadable 0"), std::string::npos) << run.output;
    EXPECT_EQ(Pages().find("Big file"), std::string::npos);
    EXPECT_NE(Pages().find("Kept note"), std::string::npos);
}

// An empty folders.nch and one cut 100 bytes short must both still yield all ten messages of
// Inbox.dbx and Old.mbx.
TEST_F(VelexpressJobTest, ADamagedFolderIndexFallsBackToTheStoreFiles) {
    const fs::path store = root_ / "store";
    std::vector<oefixture::DbxMessage> inbox;
    std::vector<std::string> archive;
    for (int i = 0; i < 5; ++i) {
        // Distinct first letters: velcore tells the messages apart by their ids.
        inbox.push_back({Message(std::to_string(i) + "I inbox message"), {}, oefixture::ChainFault::None});
        archive.push_back(Message(std::to_string(i) + "A archived message"));
    }
    WriteAll(store / "Inbox.dbx", oefixture::BuildDbx(inbox));
    WriteAll(store / "Old.mbx", oefixture::BuildMbx(archive, true));
    const std::string index = oefixture::BuildFoldersNch({{"Inbox", "Inbox.dbx"}, {"Archive", "Old.mbx"}});
    const std::string job = "source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                            "\nswitches = /OED^\n" + HtmlTarget();
    // Two damaged indexes, one after the other: empty, and the good index without its last 100
    // bytes.
    for (const std::string& damaged : {std::string(), index.substr(0, index.size() - 100)}) {
        // Clearing out, work and migrated.db keeps the second case's first run from being taken
        // for a repeat of the first case.
        fs::remove_all(root_ / "out");
        fs::remove_all(root_ / "work");
        fs::remove(root_ / "migrated.db");
        fs::create_directories(root_ / "out");
        WriteAll(store / "folders.nch", damaged);
        // Ten items, five per store file, found without the help of the index.
        RunTwice(job, 10);
        const std::string pages = Pages();
        for (int i = 0; i < 5; ++i)
            for (const std::string subject : {"I inbox message", "A archived message"})
                EXPECT_NE(pages.find(std::to_string(i) + subject), std::string::npos)
                    << i << subject << ", folders.nch of " << damaged.size() << " bytes";
    }
}

// Damaged store files: each message that can still be read arrives, and the
// folder's count holds those that cannot (logged), so the job can tell them
// from what it converted.
TEST_F(VelexpressJobTest, DamagedStoreFilesGiveWhatTheyStillHold) {
    const fs::path store = root_ / "store";
    // Offset of the block whose data holds `text`, found by stepping back one block header from
    // the text. The text must start that block's data and occur only once in the file.
    const auto blockOf = [](const std::string& file, const std::string& text) {
        return file.find(text) - oefixture::kBlockHeaderSize;
    };
    // Inbox: the first message's last block links into the second message,
    // and a bit of the third's first block's "used" word is flipped.
    const std::string one = Message("1 cross-linked") + std::string(600, 'a') + "\r\n";
    const std::string two = Message("2 linked into"), three = Message("3 flipped") + std::string(600, 'c') + "\r\n";
    std::string inbox = oefixture::BuildDbx({{one, {}, {}}, {two, {}, {}}, {three, {}, {}}});
    // one.substr(512, 20) starts the first message's second and last block, since the third
    // block's data begins at offset 1024 in the next test. The word 12 bytes into its header is
    // overwritten with the offset of the second message's first block.
    oefixture::PutLe32(inbox, blockOf(inbox, one.substr(512, 20)) + 12,
                       static_cast<uint32_t>(blockOf(inbox, two.substr(0, 40))));
    inbox[blockOf(inbox, three.substr(0, 40)) + 9] ^= 0x04;
    WriteAll(store / "Inbox.dbx", inbox);
    // Lost: the first message's first block is gone.
    const std::string kept = Message("4 kept"), gone = Message("5 gone");
    std::string lost = oefixture::BuildDbx({{gone, {}, {}}, {kept, {}, {}}});
    // Overwrites the 16 bytes that start at the lost message's first block with zeros.
    lost.replace(blockOf(lost, gone.substr(0, 40)), 16, 16, '\0');
    WriteAll(store / "Lost.dbx", lost);
    // Cut: an MBX file that ends inside its header.
    WriteAll(store / "Cut.mbx", oefixture::BuildMbx({Message("6 cut")}, true).substr(0, 16));
    const ProgramRun run = RunJob("source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                                  "\nswitches = /OED^\n" + HtmlTarget());
    // A folder's item count includes messages that could not be read: Cut lists 1 and converts 0,
    // Lost lists 2 and converts 1, while Inbox converts all 3 despite the cross-link and the
    // flipped bit.
    for (const char* line : {"Folder Cut -> Cut: 1 items; converted 0", "Folder OE Inbox -> OE Inbox: 3 items; converted 3",
                             "Folder Lost -> Lost: 2 items; converted 1"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    const std::string pages = Pages();
    for (const char* subject : {"1 cross-linked", "2 linked into", "3 flipped", "4 kept"})
        EXPECT_NE(pages.find(subject), std::string::npos) << subject;
    // Although the first message's chain leads into the second, the second message's text must
    // appear only once across all pages.
    const size_t text = pages.find("Text of 2 linked into");
    EXPECT_EQ(pages.find("Text of 2 linked into", text + 1), std::string::npos) << "the second message's text once";
    const std::string log = ReadAll(root_ / "work" / "vlmaster.log");
    EXPECT_NE(log.find("VL Error: " + (store / "Lost.dbx").string() + " lists 2 messages, of which 1 can be found"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("VL Error: " + (store / "Cut.mbx").string() + " ends inside its 100-byte header"),
              std::string::npos)
        << log;
}

// A message that begins with an unusual header arrives; one whose middle
// block is zeroed and one cut inside its last block arrive as far as they
// are read, and the job fails with an error line for each.
TEST_F(VelexpressJobTest, DamagedMessagesFailTheJobAndUnusualFirstHeadersArrive) {
    const fs::path store = root_ / "store";
    // A DKIM-Signature header comes before From, so the message does not begin with the headers
    // Message writes first.
    const std::string signed_ = "DKIM-Signature: v=1; d=example.com; b=AbC=\r\n" + Message("1 signed");
    std::string zeroed = Message("2 zeroed");
    // Lines are added until the message is at least 3300 bytes, so it spans several blocks beyond
    // the third, which is zeroed below.
    for (int line = 0; zeroed.size() < 3300; ++line) zeroed += "line " + std::to_string(line) + " of 2 zeroed\r\n";
    // The file ends 256 bytes into the cut message's one block.
    const std::string cut = Message("3 cut") + std::string(240, 'c') + "\r\n";
    std::string inbox = oefixture::BuildDbx({{signed_, {}, {}}, {zeroed, {}, {}}, {cut, {}, {}}}, true);
    // The zeroed message's third block, header and data.
    inbox.replace(inbox.find(zeroed.substr(1024, 40)) - oefixture::kBlockHeaderSize, 528, 528, '\0');
    WriteAll(store / "Inbox.dbx", inbox);
    const ProgramRun run = RunJob("source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                                  "\nswitches = /OED^\n" + HtmlTarget());
    // Exit code 5 together with "Job failed" marks a failed job; the damaged-calendar test expects
    // the same code.
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_NE(run.output.find("Job failed"), std::string::npos) << run.output;
    const std::string pages = Pages();
    EXPECT_NE(pages.find("Text of 1 signed"), std::string::npos);
    EXPECT_NE(pages.find("2 zeroed"), std::string::npos) << "what was read of it still arrives";
    const std::string log = ReadAll(root_ / "work" / "vlmaster.log");
    // Expected log lines: the zeroed message yields 2 readable blocks, the cut message 1, and the
    // blocks after the zeroed one are reported as text no readable message leads to.
    for (const std::string what : {"is damaged: 2 of its blocks could be read", "is damaged: 1 of its blocks could be read",
                                   "hold message text that no readable message leads to"})
        EXPECT_NE(log.find(what), std::string::npos) << what << "\n" << log;
}

// Some programs store a message after a UTF-8 byte-order mark or a blank
// line: it arrives whole, headers and all, and the job completes.
TEST_F(VelexpressJobTest, AMessageStoredAfterAByteOrderMarkOrABlankLineArrivesWhole) {
    const fs::path store = root_ / "store";
    const std::string marked = "\xEF\xBB\xBF" + Message("1 marked", "marked.bin");
    const std::string blank = "\r\n" + Message("2 blank line first");
    WriteAll(store / "Inbox.dbx", oefixture::BuildDbx({{marked, {}, {}}, {blank, {}, {}}}));
    const ProgramRun run = RunJob("source.system = 16\nsource.tag = OE\nsource.database = " + store.string() +
                                  "\nswitches = /OED^\n" + HtmlTarget());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string pages = Pages();
    // "Ann Example" comes from the From header, so finding it shows the headers of a message
    // stored after a leading byte-order mark or blank line were still parsed.
    for (const char* text : {"Text of 1 marked", "marked.bin", "Text of 2 blank line first", "Ann Example"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    // The byte-order mark must not be copied into any page.
    EXPECT_EQ(pages.find("\xEF\xBB\xBF"), std::string::npos);
}

TEST_F(VelexpressJobTest, AStoreApiStoreMigratesIntoTheTestSystemAsPythonReadsIt) {
    const fs::path corpus = kData + "python-email";
    // A missing corpus or oracle fails the test instead of skipping it.
    if (!fs::exists(corpus)) FAIL() << "tests/data is absent";
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    // The corpus's dated messages of distinct subjects: velcore tells mail
    // without a Message-ID apart by subject, sender and date.
    const std::vector<std::string> names = {"msg_02", "msg_06", "msg_16", "msg_25", "msg_26",
                                            "msg_27", "msg_36", "msg_41", "msg_43", "msg_46"};
    // The store description is built as plain JSON text; the names hold no quotes or backslashes,
    // so nothing needs escaping.
    std::string description = "{\"folders\": [{\"name\": \"Inbox\", \"messages\": [";
    for (size_t i = 0; i < names.size(); ++i) {
        fs::create_directories(root_ / "in");
        fs::copy_file(corpus / (names[i] + ".txt"), root_ / "in" / (names[i] + ".eml"));
        description += std::string(i ? ", " : "") + "{\"eml\": \"" + names[i] + ".eml\"}";
    }
    WriteAll(root_ / "in" / "store.json", description + "]}]}\n");
    // oeseed builds and registers a store from store.json and the copied .eml files; it must
    // succeed before any job runs.
    const ProgramRun seed = RunProgram(kProgramDir + "/oeseed",
                                       {"--register", (root_ / "in" / "store.json").string(), (root_ / "store").string()},
                                       (root_ / "seed.log").string());
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    // The source database is "Default user only" rather than a path; the target is system 39 with
    // tag DUMMY, writing into out.
    const std::string job = "source.system = 16\nsource.tag = OE\nsource.database = Default user only\n"
                            "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                            (root_ / "out").string() + "\n";
    RunTwice(job, static_cast<int>(names.size()));
    // The known codec differences are written to a file that compare_messages.py reads next to the
    // oracle, the input .eml files and the migrated Inbox.
    WriteAll(root_ / "known.txt", kCodecRoundTripDifferences);
    const ProgramRun check = RunProgram(
        "/usr/bin/env", {"python3", kSource + "/tests/e2e/compare_messages.py", kOracle, (root_ / "in").string(),
                         (root_ / "out" / "Inbox").string(), (root_ / "known.txt").string()},
        (root_ / "compare.log").string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The weekly series events plus a timed single entry and an all-day entry: three masters in all.
// The damaged-calendar cases and the changed-occurrence test search for text inside
// kWeeklySeriesEvents, such as "RRULE:", "DTSTART:20240108" and the moved occurrence's summary.
const std::string kCalendar = std::string(kCalendarBegin) + kWeeklySeriesEvents +
    "BEGIN:VEVENT\r\nUID:single@example.com\r\nDTSTART:20240301T120000Z\r\nDTEND:20240301T130000Z\r\n"
    "SUMMARY:Lunch with Bob\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:holiday@example.com\r\nDTSTART;VALUE=DATE:20240501\r\n"
    "DTEND;VALUE=DATE:20240502\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n" + kCalendarEnd;

// Damaged calendar files through a whole job: the entries the damage left
// whole arrive, and the job fails (a flipped byte in a zone block's end line
// or a repeat rule's name, a file cut before its first entry, an entry cut
// before its start, which is never expanded).
TEST_F(VelexpressJobTest, DamagedCalendarFilesFailTheJobAndTheirWholeEntriesArrive) {
    const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                             "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const std::string berlin = "BEGIN:VEVENT\r\nUID:berlin@example.com\r\nDTSTART;TZID=Europe/Berlin:20240305T090000\r\n"
                               "DTEND;TZID=Europe/Berlin:20240305T100000\r\nSUMMARY:Berlin call\r\nEND:VEVENT\r\n";
    // The Berlin zone block and the Berlin entry go straight after the calendar's opening lines,
    // ahead of every entry in kCalendar.
    const std::string clean = std::string(kCalendarBegin) + zone + berlin + kCalendar.substr(strlen(kCalendarBegin));
    // Inverts every bit of the first character of `at`; `at` must occur in the text.
    const auto flipped = [](std::string text, const std::string& at) {
        const size_t where = text.find(at);
        text[where] = static_cast<char>(~static_cast<unsigned char>(text[where]));
        return text;
    };
    // Each case lists the titles that must still arrive. A broken zone end line still lets all
    // four arrive, a broken repeat rule name loses only the weekly series, a file cut inside the
    // first BEGIN:VEVENT line yields nothing, and a cut before the series' start leaves only the
    // Berlin call ahead of it.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> arrived;
    } cases[] = {
        {"zone block end", flipped(clean, "END:VTIMEZONE"), {"Berlin call", "Weekly review", "Lunch with Bob", "Holiday"}},
        {"repeat rule name", flipped(clean, "RRULE:"), {"Berlin call", "Lunch with Bob", "Holiday"}},
        {"cut before the first entry", clean.substr(0, clean.find("BEGIN:VEVENT") + 9), {}},
        {"entry cut before its start", clean.substr(0, clean.find("DTSTART:20240108")), {"Berlin call"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty out and work directory and no migrated.db.
        fs::remove_all(root_ / "out");
        fs::remove_all(root_ / "work");
        fs::remove(root_ / "migrated.db");
        fs::create_directories(root_ / "out");
        WriteAll(root_ / "in" / "calendar.ics", c.text);
        const ProgramRun run = RunJob("datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\n"
                                      "source.database = " + (root_ / "in" / "calendar.ics").string() +
                                      "\nswitches = /D179\n" + HtmlTarget());
        EXPECT_EQ(run.exitCode, 5) << run.output;
        const std::string pages = Pages();
        for (const std::string& title : c.arrived) EXPECT_NE(pages.find(title), std::string::npos) << title;
        const std::string log = ReadAll(root_ / "work" / "vlmaster.log");
        EXPECT_NE(log.find("VL Error: calendar "), std::string::npos) << log;
        // The bound fails a run that writes far more items than the file holds entries.
        EXPECT_LT(WrittenItems(run.output), 20) << run.output;
    }
}

TEST_F(VelexpressJobTest, ACalendarFileMigratesIntoTheHtmlArchiveOneItemPerSeries) {
    WriteAll(root_ / "in" / "calendar.ics", kCalendar);
    const std::string job = "datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\n"
                            "source.database = " + (root_ / "in" / "calendar.ics").string() + "\n" + HtmlTarget();
    // Three items: the weekly series counts once together with its changed occurrences, then the
    // single entry and the holiday.
    RunTwice(job, 3);
    const std::string pages = Pages();
    for (const char* title : {"Weekly review", "Lunch with Bob", "Holiday"})
        EXPECT_NE(pages.find(title), std::string::npos) << title;
    ExpectLinksResolve();
}

// The changed occurrence's own title and place reach the test system's
// record of its series.
TEST_F(VelexpressJobTest, ACalendarFileMigratesIntoTheTestSystemWithItsChangedOccurrences) {
    std::string calendar = kCalendar;
    // LOCATION is inserted just ahead of the moved occurrence's SUMMARY line, so it belongs to
    // that occurrence's VEVENT.
    calendar.insert(calendar.find("SUMMARY:Weekly review (moved)"), "LOCATION:Room 7\r\n");
    WriteAll(root_ / "in" / "calendar.ics", calendar);
    RunTwice("datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                 (root_ / "in" / "calendar.ics").string() + "\ntarget.system = 39\ntarget.tag = DUMMY\n"
                 "target.database = " + (root_ / "out").string() + "\n",
             3);
    std::string records;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".json") records += ReadAll(e.path());
    // The test system's JSON records put a tab after each colon, so the searched text includes it.
    for (const char* text : {"\"subject\":\t\"Weekly review (moved)\"", "\"location\":\t\"Room 7\""})
        EXPECT_NE(records.find(text), std::string::npos) << text << "\n" << records;
}

TEST_F(VelexpressJobTest, AKerioStoreMigratesIntoTheHtmlArchiveFolderByFolder) {
    const fs::path kerio = root_ / "kerio" / "ann";
    // Wraps a calendar body in a message of type text/calendar; the header continues on a folded
    // line that starts with a space.
    const auto eml = [](const std::string& component, const std::string& body) {
        return "Subject: item\r\nContent-Type: text/calendar; charset=utf-8;\r\n method=PUBLISH; component=" +
               component + "\r\n\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
    };
    // Each folder is a directory holding status.fld, with its messages as numbered .eml files
    // under #msgs; Team sits inside Calendar.
    WriteAll(kerio / "Calendar" / "status.fld", "WIPF.Appointment");
    WriteAll(kerio / "Calendar" / "#msgs" / "1.eml",
             eml("VEVENT", "BEGIN:VEVENT\r\nUID:k1\r\nDTSTART:20240105T100000Z\r\nDTEND:20240105T110000Z\r\n"
                           "SUMMARY:Kerio meeting\r\nEND:VEVENT\r\n"));
    WriteAll(kerio / "Calendar" / "#msgs" / "2.eml",
             eml("VEVENT", "BEGIN:VEVENT\r\nUID:k2\r\nDTSTART:20240106T100000Z\r\nDTEND:20240106T110000Z\r\n"
                           "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Kerio series\r\nEND:VEVENT\r\n"));
    WriteAll(kerio / "Calendar" / "Team" / "status.fld", "WIPF.Appointment");
    WriteAll(kerio / "Calendar" / "Team" / "#msgs" / "1.eml",
             eml("VEVENT", "BEGIN:VEVENT\r\nUID:k3\r\nDTSTART:20240107T100000Z\r\nDTEND:20240107T110000Z\r\n"
                           "SUMMARY:Team day\r\nEND:VEVENT\r\n"));
    // The #deleted folder holds no messages, and the expected count of three leaves no room for
    // anything from it.
    WriteAll(kerio / "#deleted" / "status.fld", "WIPF.Appointment");
    const std::string job = "datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCSK\n"
                            "source.database = " + kerio.string() + "\n" + HtmlTarget();
    // Three items: the daily series of COUNT=3 is a single item.
    const ProgramRun run = RunTwice(job, 3);
    const std::string pages = Pages();
    for (const char* title : {"Kerio meeting", "Kerio series", "Team day"})
        EXPECT_NE(pages.find(title), std::string::npos) << title;
    // The nested folder is named by its path with a caret between the parts.
    EXPECT_NE(run.output.find("Calendar^Team"), std::string::npos) << run.output;
}

TEST_F(VelexpressJobTest, AContactFileAndANicknameCacheMigrateIntoTheHtmlArchive) {
    // Three contacts; Cy's row ends with an empty phone field.
    WriteAll(root_ / "in" / "book.csv",
             "First Name,Last Name,E-mail Address,Business Phone\r\n"
             "Ann,Lee,ann@example.com,555-1\r\nBob,Ray,bob@example.com,555-2\r\nCy,Oh,cy@example.com,\r\n");
    RunTwice("datatype = 1\nsource.system = 16\nsource.adrtype = 2\nsource.tag = CSV\nsource.database = " +
                 (root_ / "in" / "book.csv").string() + "\n" + ContactTarget(),
             3);
    Nk2Builder nk2;
    nk2.Contact("Dee Nakamura", "SMTP", "dee@example.com").Contact("Eve Park", "SMTP", "eve@example.com");
    WriteAll(root_ / "in" / "cache.nk2", nk2.Bytes());
    // The cache goes through the same CSV tag and into the same contacts.txt and migrated.db as
    // the CSV run; its count of two shows its contacts are not taken for the CSV contacts already
    // migrated.
    RunTwice("datatype = 1\nsource.system = 16\nsource.adrtype = 2\nsource.tag = CSV\nsource.database = " +
                 (root_ / "in" / "cache.nk2").string() + "\n" + ContactTarget(),
             2);
}

// The calendar on Radicale holds two masters: a series with its moved and
// cancelled occurrences, and a single entry.
class VelexpressCalDavJobTest : public VelexpressJobTest {
protected:
    // Starts Radicale with its data under root_; if it cannot start, the test fails, with an
    // install hint when Radicale is absent, and gtest does not run the test body after a fatal
    // failure in SetUp.
    void SetUp() override {
        VelexpressJobTest::SetUp();
        std::string error;
        if (!radicale_.Start(root_ / "radicale", false, &error)) {
            if (error == "radicale is absent") FAIL() << error << " (scripts/install-deps.sh installs it)";
            FAIL() << error;
        }
    }

    // Two items, one per master, and the server's password must appear neither in the console
    // output nor in vlmaster.log.
    void MigrateTwice(const std::string& source) {
        const ProgramRun run =
            RunTwice("datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\n"
                     "source.database = " + source + "\n" + HtmlTarget(), 2);
        EXPECT_EQ(run.output.find(radicale_testing::kPassword), std::string::npos);
        EXPECT_EQ(ReadAll(root_ / "work" / "vlmaster.log").find(radicale_testing::kPassword), std::string::npos);
    }

    // The running server, started in SetUp.
    radicale_testing::Radicale radicale_;
};

TEST_F(VelexpressCalDavJobTest, ACollectionByUrlMigratesItsMasters) {
    // The job names the collection's URL directly.
    MigrateTwice(radicale_.Source(radicale_.Collection()));
}

TEST_F(VelexpressCalDavJobTest, AListingPageMigratesTheMastersOfItsFiles) {
    // ListingFront serves a listing page for the collection; the job is given that page's URL
    // instead of the collection's.
    radicale_testing::ListingFront front(radicale_.Collection());
    MigrateTwice(radicale_.Source(front.Url()));
}

}  // namespace
