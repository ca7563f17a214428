// velmapi as a target through vlrun: the public message corpora go from the
// test system into a stand-in mailbox and come back out through velmapi's
// reader into the test system, every item; read again with /VIAVL NO every
// written item is passed over as already migrated. Fault knobs of the
// stand-in: a refused item is written by the next run, a full store stops
// the job, a job killed after a save leaves every item in the store once (a
// message without a date too, which gets no delivery time).
#include "mapi_machine.h"
#include "run_program.h"
#include "small_file_system.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(VELMORA_SOURCE_DIR) + "/tests/data/";
const std::string kOracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";

class VelmapiWriteE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = machine_.Dir();
        fs::create_directories(root_ + "in/Inbox");
        for (const char* corpus : {"python-email", "mime-tools"}) {
            const fs::path dir = kData + corpus;
            if (!fs::exists(dir)) continue;
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string name = e.path().filename();
                const std::string ext = e.path().extension();
                if ((ext == ".txt" || ext == ".msg") && name != "SOURCE.txt" && name != "LICENSE-PSF.txt")
                    fs::copy_file(e.path(), root_ + "in/Inbox/" + corpus + "-" + e.path().stem().string() + ".eml");
            }
        }
    }

    // Without a store of migrated items velcore skips no item as a
    // duplicate (corpus messages share a Message-ID).
    ProgramRun Run(const std::string& name, const std::string& sides, bool duplicateStore = true) {
        const std::string job = root_ + name + ".txt";
        std::ofstream(job) << sides << "workdir = " << root_ << name << "-work/\n"
                           << (duplicateStore ? "duplicates = " + root_ + name + ".db\n" : "");
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + name + ".log");
    }

    // Three plain messages "<name> 1" to "<name> 3" in a source folder of
    // their own, without a Message-ID, and the even ones without a date; the
    // job sides that write them into the mailbox.
    std::string FewMessages(const std::string& name, int count = 3) {
        const std::string in = root_ + name + "-src/Inbox/";
        fs::create_directories(in);
        for (int n = 1; n <= count; ++n)
            std::ofstream(in + "m" + std::to_string(n) + ".eml")
                << "From: a@example.com\r\nTo: b@example.com\r\nSubject: " << name << " " << n << "\r\n"
                << (n % 2 ? "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\n" : "") << "\r\nbody " << n << "\r\n";
        return "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ + name +
               "-src\ntarget.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
    }

    // How many messages of each subject "<name> 1" to "<name> 3" the stand-in's
    // stores hold (or the store file storeFile).
    std::vector<int> SubjectsInStore(const std::string& name, const std::string& storeFile = "--setup", int count = 3) {
        const ProgramRun dump =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", {storeFile, root_ + "dump.json"}, root_ + "dump.log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        const std::string store = mapi_testing::ReadWhole(root_ + "dump.json");
        std::vector<int> counts;
        for (int n = 1; n <= count; ++n) {
            const std::string subject = "\"0x0037001F\":\t\"" + name + " " + std::to_string(n) + "\"";
            int found = 0;
            for (size_t at = store.find(subject); at != std::string::npos; at = store.find(subject, at + 1)) ++found;
            counts.push_back(found);
        }
        return counts;
    }

    mapi_testing::Machine machine_;
    std::string root_;
};

// The count after a label in a vlrun folder line ("written 47"), or -1.
int Count(const std::string& output, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex(label + " (\\d+)"))) return -1;
    return std::stoi(m[1]);
}

TEST_F(VelmapiWriteE2eTest, TheCorporaGoIntoAMailboxAndComeBackOut) {
    if (fs::is_empty(root_ + "in/Inbox")) FAIL() << "tests/data is absent";
    const ProgramRun in = Run("in", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ +
                                        "in\ntarget.system = 6\ntarget.tag = OUTLOOK\n"
                                        "target.database = EXCH01!!ann\n");
    ASSERT_EQ(in.exitCode, 0) << in.output << mapi_testing::ReadWhole(root_ + "in.log");
    const int written = Count(in.output, "written");
    EXPECT_GT(written, 40);
    EXPECT_EQ(Count(in.output, "converted"), written);
    EXPECT_EQ(Count(in.output, "failed"), 0);

    const std::string mailbox = "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                                "convert = Mailbox - Ann Example^Inbox\n";
    const ProgramRun out = Run("out", mailbox + "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                                          root_ + "out\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(root_ + "out/Mailbox - Ann Example/Inbox"))
        files += e.path().extension() == ".eml";
    // The set-up's Inbox already holds two messages without a class, read
    // as notes. Corpus mails that share a Message-ID and differ only in what
    // the store does not keep (their MIME framing) come back as true copies,
    // and a copy is passed over as the duplicate it is.
    EXPECT_EQ(Count(out.output, "converted") + Count(out.output, "duplicate"), written + 2) << out.output;
    EXPECT_EQ(files, static_cast<size_t>(Count(out.output, "written")));

    // Read again with /VIAVL NO: every written item is passed over as marked.
    const ProgramRun again = Run("again", mailbox + "switches = /VIAVL^NO^\ntarget.system = 39\n"
                                                    "target.tag = DUMMY\ntarget.database = " + root_ + "again\n");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Count(again.output, "marker filtered"), written) << again.output;
}

// A difference compare_messages.py reports that the round trip keeps: a
// pattern of the lines it prints and why. Those marked "MAPI" come of a MAPI
// message's shape; the others the test system's own round trip (veldummy
// into veldummy) shows as well.
struct KnownDifference {
    const char* pattern;
    const char* reason;
};
const KnownDifference kKnownDifferences[] = {
    {": date '' became", "the test system's reader dates an undated message when it reads it (by its Received line if "
                         "it has one)"},
    {"\\((msg_05|msg_43|re-fwd|uu-zeegee)\\.eml\\)['\"]: from |\\(msg_36\\.eml\\)['\"]: to 'IETF-Announce:;' "
     "became ''",
     "the test system writes a sender or recipient without a mail address (a bare name, an empty address, an "
     "empty group) in another form"},
    {": attachments .* became \\[.*'Message Text[0-9]+'|\\((msg_(02|05|13|16|21|22|31|34|36|38|39|40|43)|"
     "double-semicolon2?|multi-(clen|simple|frag|nested[23]?)|uu-junk(-target)?)\\.eml\\)['\"]: text bodies differ",
     "the test system's reader makes each text part after the first a file \"Message Text\"; MAPI: the message "
     "holds it as an attachment beside its one body, and the reader numbers the name (\"Message Text2\") to keep "
     "part names unique"},
    {"\\((msg_04|msg_44|multi-igor2?)\\.eml\\)['\"]: (attachments|text bodies)",
     "MAPI: a text part named by a file name alone (\"msg.txt\", without a disposition) is joined into the body "
     "and comes back without its name, as a MAPI body has none; the test system stores the other copy with CR LF "
     "line ends"},
    {": attachments .* became \\[.*'Message Text[0-9]*\\.txt'|\\((msg_15|ticket-60931|bluedot-postcard)\\.eml\\)"
     "['\"]: text bodies differ",
     "MAPI: a text alternative beside an HTML body stays as the file \"Message Text.txt\" (a message has one "
     "body), and the HTML body gains a charset declaration"},
    {"\\((msg_(06|08|09|10|11|12|12a|17|25|28|30|33|35|37|41|42|46|47)|ak-0696|bluedot-simple|hdr-fakeout|"
     "multi-digest|re-fwd)\\.eml\\)['\"]: text bodies differ",
     "text the test system finds where Python finds none, or the reverse: a preamble, a part of another type, "
     "empty parts joined, an empty body beside an embedded message, a header block without its blank line"},
    {"\\((dup-names|multi-2evil)\\.eml\\)['\"]: (attachments|text bodies)",
     "repeated file names are numbered to keep them unique (\"one2.gif\"), and an encoded word inside a quoted "
     "file name is decoded where Python keeps it: the two messages of that subject pair by neither"},
    {"\\(malformed-content-type-zip\\.eml\\)['\"]: attachments",
     "a part named twice (type and disposition) is named by the test system's reader after the other name"},
};

// The public corpora into the mailbox and back out agree with their sources
// in Python's email package (tests/e2e/compare_messages.py), every message,
// but for the differences explained above; each of those still shows, so
// that one mended leaves the list.
TEST_F(VelmapiWriteE2eTest, TheCorporaComeBackAsPythonReadsThem) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    struct Corpus {
        const char* folder;
        const char* dir;
        const char* prefix;  // of the message files' names
        const char* ext;
    };
    std::vector<std::string> folders;
    for (const Corpus& c : {Corpus{"Corpus", "python-email", "msg_", ".txt"}, Corpus{"MimeTools", "mime-tools", "", ".msg"}}) {
        const fs::path dir = kData + c.dir;
        if (!fs::exists(dir)) continue;
        folders.push_back(c.folder);
        fs::create_directories(root_ + "corpus/" + c.folder);
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(c.prefix, 0) == 0 && e.path().extension() == c.ext)
                fs::copy_file(e.path(), root_ + "corpus/" + c.folder + "/" + e.path().stem().string() + ".eml");
    }
    if (folders.empty()) FAIL() << "tests/data is absent";
    const ProgramRun in = Run("corpus", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ +
                                            "corpus\ntarget.system = 6\ntarget.tag = OUTLOOK\n"
                                            "target.database = EXCH01!!ann\n", false);
    ASSERT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(Count(in.output, "failed"), 0) << in.output;
    const ProgramRun out = Run("back", "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                                       "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + root_ + "back\n",
                               false);
    ASSERT_EQ(out.exitCode, 0) << out.output;
    std::ofstream known(root_ + "known.txt");
    for (const KnownDifference& k : kKnownDifferences) known << k.pattern << '\t' << k.reason << '\n';
    known.close();
    std::string reported;
    for (const std::string& folder : folders) {
        const ProgramRun check = RunProgram(
            "/usr/bin/env",
            {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/compare_messages.py", kOracle,
             root_ + "corpus/" + folder, root_ + "back/Mailbox - Ann Example/" + folder, root_ + "known.txt"},
            root_ + "compare.log");
        EXPECT_EQ(check.exitCode, 0) << folder << ":\n" << check.output;
        reported += check.output;
    }
    for (const KnownDifference& k : kKnownDifferences)
        EXPECT_NE(reported.find(std::string("(") + k.reason + ")\n"), std::string::npos)
            << "no longer differs: " << k.pattern << " (" << k.reason << ")";
}

// S/MIME messages made by openssl (signed in the clear, opaque-signed,
// encrypted, signed then encrypted) still verify and decrypt with openssl
// after the test system writes them again and after a mailbox holds them.
TEST_F(VelmapiWriteE2eTest, SmimeMessagesStillVerifyAndDecryptAfterTheMailbox) {
    const std::string check = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/smime_check.py";
    const std::string keys = root_ + "smime-keys/";
    fs::create_directories(keys);
    const ProgramRun made = RunProgram("/usr/bin/env", {"python3", check, "make", keys}, root_ + "smime-make.log");
    ASSERT_EQ(made.exitCode, 0) << "openssl (apt install openssl): " << made.output;
    fs::create_directories(root_ + "smime/Inbox");
    for (const char* kind : {"clear-signed", "opaque-signed", "encrypted", "signed-encrypted"})
        fs::copy_file(keys + kind + ".eml", root_ + "smime/Inbox/" + kind + ".eml");
    const std::string source = "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ + "smime\n";
    const std::string mailbox = "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n";
    const ProgramRun copied = Run("smime-copy", source + "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                                                    root_ + "smime-copy\n");
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    const ProgramRun in = Run("smime-in", source + "target.system = 6\ntarget.tag = OUTLOOK\n"
                                                   "target.database = EXCH01!!ann\n");
    ASSERT_EQ(in.exitCode, 0) << in.output;
    // The mailbox holds them under the classes Outlook opens them by.
    const ProgramRun dump =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", {"--setup", root_ + "dump.json"}, root_ + "dump.log");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const std::string store = mapi_testing::ReadWhole(root_ + "dump.json");
    EXPECT_NE(store.find("\"IPM.Note.SMIME.MultipartSigned\""), std::string::npos);
    EXPECT_NE(store.find("\"IPM.Note.SMIME\""), std::string::npos);
    const ProgramRun out = Run("smime-out", mailbox + "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                                                root_ + "smime-back\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    for (const char* written : {"smime-copy", "smime-back"}) {
        std::vector<std::string> arguments = {"python3", check, "check", keys};
        // The stand-in's mailbox holds messages of its own beside them.
        for (const auto& e : fs::recursive_directory_iterator(root_ + written))
            if (e.path().extension() == ".eml" &&
                mapi_testing::ReadWhole(e.path().string()).find("Subject: S/MIME ") != std::string::npos)
                arguments.push_back(e.path().string());
        EXPECT_EQ(arguments.size(), 8u) << written;
        const ProgramRun checked = RunProgram("/usr/bin/env", arguments, root_ + "smime-check.log");
        EXPECT_EQ(checked.exitCode, 0) << written << ":\n" << checked.output;
    }
}

// A message that says where replies go and forwards a message written by
// this system (its boundaries the writer's own) comes back out of the
// mailbox with its Reply-To (from the Internet headers the store keeps,
// read under /EIH as In-Reply-To is), and the forward as a message/rfc822
// part that Python reads whole under its subject's name.
TEST_F(VelmapiWriteE2eTest, AForwardedMessageAndWhereRepliesGoComeBackFromTheMailbox) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    const std::string in = root_ + "fwd-src/Inbox/";
    fs::create_directories(in);
    const std::string boundary = "Next_Item:_(A3CB49KFSA19)/1";
    std::ofstream(in + "m.eml")
        << "From: a@example.com\r\nTo: b@example.com\r\nReply-To: Desk <desk@example.com>\r\n"
           "Subject: forwarding\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n"
           "--o\r\nContent-Type: text/plain\r\n\r\nsee the plans\r\n"
           "--o\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
           "From: c@example.com\r\nSubject: Forwarded plans\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed;boundary=\"" << boundary << "\"\r\n\r\n"
        << "--" << boundary << "\r\nContent-type: text/plain; charset=\"UTF-8\"\r\n\r\ninner text\r\n\r\n"
        << "--" << boundary << "\r\nContent-type: application/octet-stream;\r\n  name=\"plan.txt\"\r\n"
           "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n  filename=\"plan.txt\"\r\n\r\n"
           "cGxhbiBieXRlcw==\r\n--" << boundary << "--\r\n\r\n--o--\r\n";
    const ProgramRun into = Run("fwd-in", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ +
                                              "fwd-src\ntarget.system = 6\ntarget.tag = OUTLOOK\n"
                                              "target.database = EXCH01!!ann\n");
    ASSERT_EQ(into.exitCode, 0) << into.output;
    const ProgramRun out = Run("fwd-out", "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                                          "convert = Mailbox - Ann Example^Inbox\nswitches = /EIH\n"
                                          "target.system = 39\n"
                                          "target.tag = DUMMY\ntarget.database = " + root_ + "fwd-back\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    std::string written;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "fwd-back"))
        if (e.path().extension() == ".eml" &&
            mapi_testing::ReadWhole(e.path().string()).find("Subject: forwarding") != std::string::npos)
            written = e.path().string();
    ASSERT_FALSE(written.empty()) << out.output;
    const ProgramRun read = RunProgram("/usr/bin/env", {"python3", kOracle, written}, root_ + "fwd-oracle.log");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(read.output.c_str()), cJSON_Delete);
    ASSERT_NE(root, nullptr) << read.output;
    const auto text = [](const cJSON* object, const char* name) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(object, name);
        return std::string(cJSON_IsString(v) ? v->valuestring : "");
    };
    EXPECT_EQ(text(root.get(), "reply-to"), "Desk <desk@example.com>");
    std::string attached, inner, leaves;
    const cJSON* part;
    cJSON_ArrayForEach(part, cJSON_GetObjectItemCaseSensitive(root.get(), "parts")) {
        const cJSON* defects = cJSON_GetObjectItemCaseSensitive(part, "defects");
        EXPECT_EQ(cJSON_GetArraySize(defects), 0) << text(part, "path") << ": " << read.output;
        if (text(part, "content_type") == "message/rfc822")
            attached = text(part, "filename") + "|" + text(part, "path");
        if (!attached.empty() && text(part, "path") == attached.substr(attached.find('|') + 1) + ".1")
            inner = text(part, "subject");
        const cJSON* size = cJSON_GetObjectItemCaseSensitive(part, "size");
        if (cJSON_IsNumber(size) && text(part, "path").find('.') != std::string::npos)
            leaves += text(part, "content_type") + " " + text(part, "filename") + " " +
                      std::to_string(size->valueint) + ";";
    }
    EXPECT_EQ(attached.substr(0, attached.find('|')), "Forwarded plans.eml") << read.output;
    EXPECT_EQ(inner, "Forwarded plans") << read.output;
    EXPECT_NE(leaves.find("application/octet-stream plan.txt 10;"), std::string::npos) << leaves;
    EXPECT_NE(leaves.find("text/plain  1"), std::string::npos) << leaves;
}

// Where replies go comes back out of a personal folders file without its
// Internet headers: from the reply recipients the store holds, names and
// all, as Python's email package reads them; with /EIH the headers give it
// once.
TEST_F(VelmapiWriteE2eTest, WhereRepliesGoComesBackFromTheStoreWithoutItsHeaders) {
    const std::string in = root_ + "reply-src/Inbox/";
    fs::create_directories(in);
    std::ofstream(in + "m.eml")
        << "From: a@example.com\r\nTo: b@example.com\r\n"
           "Reply-To: Help Desk <desk@example.com>, =?UTF-8?Q?J=C3=BCrgen?= <jq@example.com>, bare@example.com\r\n"
           "Subject: replies\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain\r\n\r\nwrite to the desk\r\n";
    const ProgramRun into = Run("reply-in", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ +
                                                "reply-src\ntarget.system = 6\ntarget.tag = OUTLOOK\n"
                                                "target.database = " + root_ + "reply.pst\n");
    ASSERT_EQ(into.exitCode, 0) << into.output;
    for (const std::string switches : {"", "/EIH"}) {
        SCOPED_TRACE(switches);
        const std::string back = root_ + "reply-back" + (switches.empty() ? "" : "-eih");
        const ProgramRun out = Run(fs::path(back).filename().string(),
                                   "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                                       "reply.pst\n" + (switches.empty() ? "" : "switches = " + switches + "\n") + "target.system = 39\n"
                                       "target.tag = DUMMY\ntarget.database = " + back + "\n");
        ASSERT_EQ(out.exitCode, 0) << out.output;
        std::string written;
        for (const auto& e : fs::recursive_directory_iterator(back))
            if (e.path().extension() == ".eml") written = e.path().string();
        ASSERT_FALSE(written.empty()) << out.output;
        const ProgramRun read =
            RunProgram("/usr/bin/env",
                       {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/print_reply_to.py", written},
                       root_ + "reply-oracle.log");
        ASSERT_EQ(read.exitCode, 0) << read.output;
        EXPECT_EQ(read.output, "1\nHelp Desk <desk@example.com>; J\u00fcrgen <jq@example.com>;  <bare@example.com>\n");
    }
}

TEST_F(VelmapiWriteE2eTest, ARefusedItemIsWrittenByTheNextRunAndAFullStoreStopsTheJob) {
    // The first item's message cannot be created in three tries, takes no
    // properties, or the store refuses its save for a reason other than
    // room: the item fails, nothing of it stays, the job writes the others
    // and the next run it. (One SetProps call of the job's own set-up
    // comes before the first message's.)
    struct RefusedCase {
        const char* name;
        const char* knobs;
    };
    for (const RefusedCase& c : {RefusedCase{"createmsg", "createmsg=3,nosleep=1"}, RefusedCase{"setprops", "setprops=1,pass=1"},
                                 RefusedCase{"savemsg", "savemsg=1"}}) {
        SCOPED_TRACE(c.name);
        setenv("VELMORA_MAPI_FAULTS", c.knobs, 1);
        const ProgramRun first = Run(c.name, FewMessages(c.name));
        unsetenv("VELMORA_MAPI_FAULTS");
        EXPECT_EQ(first.exitCode, 5) << first.output;
        EXPECT_EQ(Count(first.output, "written"), 2) << first.output;
        EXPECT_EQ(Count(first.output, "failed"), 1);
        EXPECT_EQ(SubjectsInStore(c.name), (std::vector<int>{0, 1, 1})) << "nothing of the failed item stays";
        const ProgramRun second = Run(c.name, FewMessages(c.name));
        EXPECT_EQ(second.exitCode, 0) << second.output;
        EXPECT_EQ(Count(second.output, "written"), 1) << second.output;
        EXPECT_EQ(Count(second.output, "duplicate"), 2);
        EXPECT_EQ(SubjectsInStore(c.name), (std::vector<int>{1, 1, 1}));
    }

    // A store that takes no more stops the job.
    setenv("VELMORA_MAPI_FAULTS", "storecap=1", 1);
    const ProgramRun full = Run("full", FewMessages("full"));
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(full.exitCode, 4) << full.output;  // stopped
    EXPECT_EQ(Count(full.output, "written"), 0);
    const std::string log = mapi_testing::ReadWhole(root_ + "full.log") + mapi_testing::ReadWhole(root_ + "full-work/vlmaster.log");
    EXPECT_NE(log.find("VL Error: Exchange database full, aborting conversion: the target store could not take "
                       "the message: the store is full (MAPI_E_STORE_FULL)"),
              std::string::npos)
        << log;
}

// A PST file on a disk that fills up: the job stops, naming the file and the
// system's error; a re-run with room writes the rest, every message once.
TEST_F(VelmapiWriteE2eTest, APstOnAFullDiskIsNamedWithTheSystemsErrorAndTheRerunWritesTheRest) {
    constexpr int kMessages = 12;
    std::string sides = FewMessages("disk", kMessages);
    for (int n = 1; n <= kMessages; ++n) {
        std::ofstream message(root_ + "disk-src/Inbox/m" + std::to_string(n) + ".eml", std::ios::app);
        for (int line = 0; line < 400; ++line) message << "A line of text to take room on the disk, " << line << ".\r\n";
    }
    const std::string disk = root_ + "disk", pst = disk + "/mail.pst";
    fs::create_directories(disk);
    sides.replace(sides.find("EXCH01!!ann"), 11, pst);
    const std::string job = root_ + "disk.txt";
    std::ofstream(job) << sides << "workdir = " << root_ << "disk-work/\nduplicates = " << root_ << "disk.db\n";
    const std::string vlrun = std::string(VELMORA_PROGRAM_DIR) + "/vlrun";
    std::string why;
    const std::vector<ProgramRun> runs =
        small_file_system::Run(disk, {{"256k", {vlrun, job}}, {"64m", {vlrun, job}}}, root_ + "kept", &why);
    if (runs.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(runs[0].exitCode, 4) << runs[0].output;  // stopped
    EXPECT_GT(Count(runs[0].output, "written"), 0) << runs[0].output;
    const std::string log = mapi_testing::ReadWhole(root_ + "disk-work/vlmaster.log");
    EXPECT_NE(log.find("VL Error: Exchange database full, aborting conversion: the PST file " + pst +
                       " could not take the message: No space left on device (errno 28)"),
              std::string::npos)
        << log;
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].output;
    EXPECT_EQ(SubjectsInStore("disk", root_ + "kept/2/mail.pst", kMessages), std::vector<int>(kMessages, 1));
}

// A PST named without its directory that is not in the run directory is a
// profile's name: the failure says so and how to name a new file.
TEST_F(VelmapiWriteE2eTest, APstNamedWithoutItsDirectoryIsToldToBeAProfileName) {
    std::string sides = FewMessages("bare");
    sides.replace(sides.find("EXCH01!!ann"), 11, "new.pst");
    const ProgramRun run = Run("bare", sides);
    EXPECT_EQ(run.exitCode, 2) << run.output;  // the target logon failed
    EXPECT_NE(run.output.find("no MAPI profile \"new.pst\" could be opened: a name that names no file in the "
                              "directory the job runs in, and holds no directory there, is taken for a profile's; "
                              "a new PST file is named with its directory, as ./new.pst or /<directory>/new.pst"),
              std::string::npos)
        << run.output;
}

// The job dies just after the store saved the second message, before
// velcore recorded its item: the re-run finds that message in the folder by
// the item's identity and writes only the third. Every item is there once.
TEST_F(VelmapiWriteE2eTest, AJobKilledAfterASaveLeavesEveryItemInTheStoreOnce) {
    setenv("VELMORA_MAPI_FAULTS", "killaftersave=2", 1);
    const ProgramRun killed = Run("crash", FewMessages("crash"));
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    EXPECT_EQ(SubjectsInStore("crash"), (std::vector<int>{1, 1, 0}));
    const ProgramRun rerun = Run("crash", FewMessages("crash"));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    EXPECT_EQ(Count(rerun.output, "duplicate"), 1) << rerun.output;
    EXPECT_EQ(Count(rerun.output, "written"), 2);
    EXPECT_EQ(SubjectsInStore("crash"), (std::vector<int>{1, 1, 1}));
    // A third run finds every item recorded, the one without a date too.
    const ProgramRun again = Run("crash", FewMessages("crash"));
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Count(again.output, "duplicate"), 3) << again.output;
    EXPECT_EQ(SubjectsInStore("crash"), (std::vector<int>{1, 1, 1}));
    // The message without a date has no delivery time (PidTagMessageDeliveryTime).
    const ProgramRun delivery = RunProgram(
        "/usr/bin/env",
        {"python3", "-c",
         "import json, sys\n"
         "def walk(node):\n"
         "    if isinstance(node, dict):\n"
         "        if '0x0037001F' in node: yield node['0x0037001F'], '0x0E060040' in node\n"
         "        for value in node.values(): yield from walk(value)\n"
         "    elif isinstance(node, list):\n"
         "        for value in node: yield from walk(value)\n"
         "for subject, delivered in sorted(walk(json.load(open(sys.argv[1])))):\n"
         "    if subject.startswith(sys.argv[2]): print(subject, delivered)\n",
         root_ + "dump.json", "crash "},
        root_ + "delivery.log");
    EXPECT_EQ(delivery.output, "crash 1 True\ncrash 2 False\ncrash 3 True\n");
}

// The job dies while the stand-in makes a personal folders file it writes
// into, its tables made and nothing else: the job's first file, or the next
// file of a roll-over (/MAXPST of one unit: a new file after two messages).
// No half-made file stays in its place, and the re-run makes it and writes
// every item once.
TEST_F(VelmapiWriteE2eTest, AJobKilledWhileAPersonalFoldersFileIsMadeLeavesNoHalfMadeFile) {
    struct Case {
        const char* name;
        const char* knobs;
        const char* switches;
        std::vector<std::string> files;  // the job's files; the last is the one being made when it dies
    };
    for (const Case& c : {Case{"first", "killcreatestore=1", "", {"first.pst"}},
                          Case{"next", "killcreatestore=2", "/MAXPST^1^", {"next.pst", "next2.pst"}}}) {
        SCOPED_TRACE(c.name);
        const std::string pst = root_ + c.name + ".pst";
        std::string sides = FewMessages(c.name);
        sides.replace(sides.find("EXCH01!!ann"), 11, pst);
        sides += std::string("switches = ") + c.switches + "\n";
        setenv("VELMORA_MAPI_FAULTS", c.knobs, 1);
        const ProgramRun killed = Run(c.name, sides);
        unsetenv("VELMORA_MAPI_FAULTS");
        ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
        EXPECT_FALSE(fs::exists(root_ + c.files.back()));
        const ProgramRun rerun = Run(c.name, sides);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        ASSERT_TRUE(fs::exists(pst));
        std::vector<int> total(3, 0);
        for (const std::string& file : c.files) {
            if (!fs::exists(root_ + file)) continue;  // the re-run may need no new file
            EXPECT_FALSE(fs::exists(root_ + file + ".creating")) << file;
            const std::vector<int> counts = SubjectsInStore(c.name, root_ + file);
            for (size_t i = 0; i < total.size(); ++i) total[i] += counts[i];
        }
        EXPECT_EQ(total, (std::vector<int>{1, 1, 1}));
    }
}

// /MAXPST of one unit: a new file after every two messages. The job dies
// right after the n-th save, before velcore records the item; the re-run
// goes on in the last file the killed run made, finds the saved message
// there, and keeps the limit. Every message is in the files once.
TEST_F(VelmapiWriteE2eTest, AJobKilledDuringARollOverLeavesEveryItemOnceAndKeepsTheLimit) {
    constexpr int kMessages = 5;
    for (int kill = 1; kill <= 4; ++kill) {
        const std::string name = "roll" + std::to_string(kill);
        SCOPED_TRACE(name);
        std::string sides = FewMessages(name, kMessages);
        sides.replace(sides.find("EXCH01!!ann"), 11, root_ + name + ".pst");
        sides += "switches = /MAXPST^1^\n";
        setenv("VELMORA_MAPI_FAULTS", ("killaftersave=" + std::to_string(kill)).c_str(), 1);
        const ProgramRun killed = Run(name, sides);
        unsetenv("VELMORA_MAPI_FAULTS");
        ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
        const ProgramRun rerun = Run(name, sides);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        std::vector<int> total(kMessages, 0);
        int files = 0;
        for (const std::string suffix : {"", "2", "3", "4", "5", "6", "7"}) {
            const std::string file = root_ + name + suffix + ".pst";
            if (!fs::exists(file)) break;
            ++files;
            const std::vector<int> counts = SubjectsInStore(name, file, kMessages);
            int held = 0;
            for (int i = 0; i < kMessages; ++i) {
                total[static_cast<size_t>(i)] += counts[static_cast<size_t>(i)];
                held += counts[static_cast<size_t>(i)];
            }
            EXPECT_LE(held, 2) << file;
        }
        EXPECT_EQ(total, std::vector<int>(kMessages, 1));
        EXPECT_GE(files, kMessages / 2);
    }
}

}  // namespace
