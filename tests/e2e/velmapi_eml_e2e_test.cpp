// Public .msg files seeded into a PST and migrated by vlrun into the test
// system's .eml files, read back with Python's email package (the mime
// oracle): subjects, senders, recipients and attachments as the files' JSON
// gives them; with /D54 each message also carries its .msg copy, which
// msgreader reads with the message's subject. Real PSTs go into the test
// system and the HTML archive with every attachment pffexport finds.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <algorithm>
#include <regex>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMsgDir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/msg/";
const std::string kOracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";

struct Parsed {
    std::string subject, from, to;
    std::map<std::string, long> files;  // attachment file name to decoded size
    std::map<std::string, std::string> digests;  // attachment file name to SHA-256 of its bytes
    std::string text;  // the file as written
};

// The oracle's reading of one .eml file.
Parsed Oracle(const std::string& eml, const std::string& scratch) {
    Parsed p;
    // The oracle's exit code is checked but not asserted, so a failed run still reaches the parse
    // below; unparsable output then gives an empty Parsed, which a later subject lookup reports as
    // missing.
    const ProgramRun run = RunProgram("/usr/bin/env", {"python3", kOracle, eml}, scratch);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    cJSON* root = cJSON_Parse(run.output.c_str());
    if (!root) return p;
    // Reads a string member of the top-level object, or gives an empty string when the key is
    // absent or not a string, so absent headers compare as empty.
    const auto text = [&](const char* key) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, key);
        return cJSON_IsString(v) ? std::string(v->valuestring) : std::string();
    };
    // The codec may fold the subject right after its name; the package then
    // keeps the folding blank.
    p.subject = text("subject");
    // Strips only leading spaces: " Hello" becomes "Hello". A subject of spaces alone becomes
    // empty, because find_first_not_of gives npos and erase(0, npos) clears the whole string.
    p.subject.erase(0, p.subject.find_first_not_of(' '));
    p.from = text("from");
    p.to = text("to");
    const cJSON* part = nullptr;
    // Each part named by the oracle fills both maps independently. A part with a name but no size
    // still gets a digest. Two parts with the same file name keep the last one's values.
    cJSON_ArrayForEach(part, cJSON_GetObjectItemCaseSensitive(root, "parts")) {
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(part, "filename");
        const cJSON* size = cJSON_GetObjectItemCaseSensitive(part, "size");
        const cJSON* digest = cJSON_GetObjectItemCaseSensitive(part, "sha256");
        // JSON numbers arrive as doubles and are cast to long, so sizes compare exactly with the
        // contentLength values that FromJson casts the same way.
        if (cJSON_IsString(name) && cJSON_IsNumber(size)) p.files[name->valuestring] = static_cast<long>(size->valuedouble);
        if (cJSON_IsString(name) && cJSON_IsString(digest)) p.digests[name->valuestring] = digest->valuestring;
    }
    // The raw file is kept so tests can search it for literal header text such as "Content-ID:
    // <id>", which the parsed fields do not carry.
    p.text = mapi_testing::ReadWhole(eml);
    cJSON_Delete(root);
    return p;
}

class VelmapiEmlJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FAIL() inside SetUp stops the test before its body runs, so a checkout without the data
        // files fails instead of passing vacuously.
        if (!fs::exists(kMsgDir) || !fs::exists(kOracle)) FAIL() << "no public .msg files or mime oracle";
    }
    // Seeds the .msg files into one folder and migrates it; answers the
    // oracle's reading of each written .eml by subject.
    std::map<std::string, Parsed> Migrate(const std::vector<std::string>& names, const std::string& switches) {
        // Builds a comma-separated run of JSON objects, one per name. For {"a","b"} it gives
        // {"msg_file": "<dir>a.msg"},{"msg_file": "<dir>b.msg"}, and SeedInbox receives that
        // string.
        std::string messages;
        for (const std::string& n : names)
            messages += std::string(messages.empty() ? "" : ",") + R"({"msg_file": ")" + kMsgDir + n + ".msg\"}";
        machine_.SeedInbox(messages);
        fs::create_directories(machine_.Dir() + "work");
        // Writes the job file vlrun reads: key = value lines naming the work directory, the seeded
        // PST as source, out_ as target, the duplicates database and the switches string passed
        // in.
        std::ofstream(machine_.Dir() + "job.txt")
            << "workdir = " << machine_.Dir() << "work/\nsource.system = 6\nsource.tag = OUTLOOK\n"
            << "source.database = " << machine_.Dir() << "mail.pst\n"
            << "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " << out_ << "\n"
            << "duplicates = " << machine_.Dir() << "migrated.db\nswitches = " << switches << "\n";
        const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {machine_.Dir() + "job.txt"},
                                          machine_.Dir() + "vlrun.out");
        // EXPECT rather than ASSERT, so whatever vlrun did write is still collected and reported.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::map<std::string, Parsed> written;
        // If vlrun wrote nothing, the map stays empty and the callers' size assertions report it.
        if (!fs::exists(out_)) return written;
        for (const auto& e : fs::recursive_directory_iterator(out_)) {
            if (e.path().extension() != ".eml") continue;
            Parsed p = Oracle(e.path().string(), machine_.Dir() + "oracle.out");
            // Keyed by the oracle's subject, so two messages with the same subject collapse into
            // one entry. The callers' size checks against the number of seeded files catch that.
            written[p.subject] = p;
        }
        return written;
    }

    mapi_testing::Machine machine_;
    // Initialised from machine_, which works because machine_ is declared first and so is
    // constructed before out_.
    std::string out_ = machine_.Dir() + "out/";
};

// The fields of a .msg file's JSON that the .eml must show.
struct Expected {
    std::string subject;
    std::vector<std::string> recipients;                     // e-mail addresses
    std::vector<std::pair<std::string, long>> attachments;  // file name and size
    std::vector<std::string> contentIds;
    std::vector<std::string> embeddedSubjects;  // of the attached messages, from their own JSON
};

Expected FromJson(const std::string& name) {
    Expected e;
    // A missing or unreadable JSON file leaves text empty, the parse fails, and an empty Expected
    // is returned; the test then looks up an empty subject.
    std::ifstream in(kMsgDir + name + ".json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root) return e;
    if (const cJSON* s = cJSON_GetObjectItemCaseSensitive(root, "subject"); cJSON_IsString(s)) e.subject = s->valuestring;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "recipients")) {
        const cJSON* email = cJSON_GetObjectItemCaseSensitive(item, "email");
        const cJSON* type = cJSON_GetObjectItemCaseSensitive(item, "recipType");
        // Only recipients typed "to" are expected, because the test compares them against the To
        // header alone.
        if (cJSON_IsString(email) && cJSON_IsString(type) && std::string(type->valuestring) == "to")
            e.recipients.push_back(email->valuestring);
    }
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "attachments")) {
        const cJSON* file = cJSON_GetObjectItemCaseSensitive(item, "fileName");
        const cJSON* size = cJSON_GetObjectItemCaseSensitive(item, "contentLength");
        if (cJSON_IsString(file) && cJSON_IsNumber(size))
            e.attachments.emplace_back(file->valuestring, static_cast<long>(size->valuedouble));
        const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "pidContentId");
        // Content ids are collected for every attachment that has one, whether or not it also has
        // a file name and size.
        if (cJSON_IsString(id)) e.contentIds.push_back(id->valuestring);
    }
    // msgreader writes an attached message's own JSON beside the file.
    for (int k = 0;; ++k) {
        std::ifstream inner(kMsgDir + name + "-attachments" + std::to_string(k) + ".json");
        if (!inner) break;
        cJSON* nested = cJSON_Parse(
            std::string((std::istreambuf_iterator<char>(inner)), std::istreambuf_iterator<char>()).c_str());
        const cJSON* s = cJSON_GetObjectItemCaseSensitive(nested, "subject");
        if (cJSON_IsString(s)) e.embeddedSubjects.push_back(s->valuestring);
        cJSON_Delete(nested);
    }
    cJSON_Delete(root);
    return e;
}

TEST_F(VelmapiEmlJobTest, PublicMsgFilesArriveAsTheirJsonDescribesThem) {
    const std::vector<std::string> names = {"Subject", "test1", "attachmentFiles", "attachAndInline", "sent",
                                            "msgInMsg", "nonUnicodeMail", "voteYes"};
    const auto written = Migrate(names, "");
    // Equal counts show that each seeded message produced one .eml with a distinct subject, given
    // the subject-keyed map.
    ASSERT_EQ(written.size(), names.size());
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const Expected e = FromJson(n);
        const auto found = written.find(e.subject);
        ASSERT_NE(found, written.end()) << e.subject;
        for (const std::string& address : e.recipients)
            EXPECT_NE(found->second.to.find(address), std::string::npos) << found->second.to;
        for (const auto& [file, size] : e.attachments) {
            const auto part = found->second.files.find(file);
            ASSERT_NE(part, found->second.files.end()) << file;
            // Sizes are compared exactly: the decoded byte count from the oracle must equal the
            // contentLength in the .msg file's JSON.
            EXPECT_EQ(part->second, size) << file;
        }
        for (const std::string& id : e.contentIds)
            EXPECT_NE(found->second.text.find("Content-ID: <" + id + ">"), std::string::npos) << id;
        if (!e.embeddedSubjects.empty()) {
            // The attached messages' subjects as Python's email package reads them.
            const std::string eml = machine_.Dir() + "embedded.eml";
            // The stored text is written back out so the inline Python script can reparse it as
            // bytes.
            std::ofstream(eml, std::ios::binary) << found->second.text;
            // The script walks every part and prints, one per line, the Subject of each
            // message/rfc822 part's first payload message, stripped of surrounding blanks.
            const ProgramRun inner = RunProgram(
                "/usr/bin/env",
                {"python3", "-c",
                 "import email,sys\nfrom email import policy\n"
                 "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
                 "for p in m.walk():\n"
                 "  if p.get_content_type()=='message/rfc822':\n"
                 "    print(str(p.get_payload()[0]['subject']).strip())\n",
                 eml},
                machine_.Dir() + "embedded.out");
            for (const std::string& subject : e.embeddedSubjects)
                EXPECT_NE(inner.output.find(subject + "\n"), std::string::npos) << "attached message " << subject;
        }
    }
}

// A real PST (not the stand-in's store) migrated into the test system and
// into the HTML archive: every mail item pffexport takes out of the file
// arrives under its subject, every attachment with its name and bytes, the
// inline one with its content id. Real
// files keep no PR_HASATTACH; the message flags say there are attachments.
struct RealPst {
    const char* file;
    size_t attachments;  // the by-value attachments pffexport writes
    size_t messages;     // the mail items pffexport writes
    // Content-ID values without angle brackets; the test searches the written .eml text for
    // "Content-ID: <id>".
    std::vector<std::string> contentIds;
};

// What pffexport takes out of a PST: its attachment files (the "N_" prefix
// taken off) with the SHA-256 of each, and the subjects of its mail items.
struct PffExport {
    // File name (prefix removed) to the 64 hex digits that sha256sum prints.
    std::map<std::string, std::string> files;
    std::vector<std::string> subjects;
};

class VelmapiRealPstTest : public ::testing::TestWithParam<RealPst> {
protected:
    PffExport Exported(const std::string& pst) {
        // ADD_FAILURE records the failure but lets the test go on; the pffexport run that follows
        // then fails its exit-code check.
        if (!fs::exists("/usr/bin/pffexport")) ADD_FAILURE() << "pffexport is not installed (apt-get install pff-tools)";
        const std::string target = machine_.Dir() + "pff";
        const ProgramRun pff = RunProgram("/usr/bin/pffexport", {"-q", "-t", target, pst}, target + ".out");
        EXPECT_EQ(pff.exitCode, 0) << pff.output;
        PffExport exported;
        // pffexport writes its tree under target + ".export"; if that is absent, the empty result
        // fails the count assertions in the test.
        if (!fs::exists(target + ".export")) return exported;
        for (const auto& e : fs::recursive_directory_iterator(target + ".export")) {
            const fs::path& path = e.path();
            // Attachment files are recognised only by sitting directly in a directory named
            // "Attachments".
            if (e.is_regular_file() && path.parent_path().filename() == "Attachments") {
                const std::string name = path.filename().string();
                const ProgramRun sum = RunProgram("/usr/bin/sha256sum", {path.string()}, target + ".sum");
                // For "1_image.png" the key is "image.png". A name with no underscore keeps its
                // whole name, since npos + 1 wraps to 0. The first 64 characters of sha256sum's
                // output are the hex digest.
                exported.files[name.substr(name.find('_') + 1)] = sum.output.substr(0, 64);
            } else if (path.filename() == "OutlookHeaders.txt" &&
                       path.parent_path().filename().string().rfind("Message", 0) == 0) {
                std::smatch m;
                const std::string headers = mapi_testing::ReadWhole(path.string());
                // Takes the text after "Subject:" and one or more tabs, up to the end of that
                // line. Because the pattern starts with a newline, a Subject on the file's very
                // first line is not matched.
                if (std::regex_search(headers, m, std::regex("\nSubject:\t+([^\n]*)")))
                    exported.subjects.push_back(m[1]);
            }
        }
        return exported;
    }
    ProgramRun Migrate(const std::string& pst, const std::string& target, const std::string& out) {
        const std::string job = out + ".txt";
        fs::create_directories(out + "-work");
        fs::create_directories(out);
        std::ofstream(job) << "workdir = " << out << "-work/\nsource.system = 6\nsource.tag = OUTLOOK\n"
                           << "source.database = " << pst << "\n" << target << "target.database = " << out << "/\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, out + ".log");
    }

    mapi_testing::Machine machine_;
};

TEST_P(VelmapiRealPstTest, EveryAttachmentArrivesAsPffexportReadsIt) {
    const RealPst& c = GetParam();
    const std::string pst = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/" + c.file;
    if (!fs::exists(pst) || !fs::exists(kOracle)) FAIL() << "no " << pst << " or mime oracle (tests/data holds the test files)";
    const PffExport exported = Exported(pst);
    const std::map<std::string, std::string>& expected = exported.files;
    // Pinning pffexport's counts to the parameters makes a change in what pffexport reads fail
    // here, before vlrun's output is compared with it.
    ASSERT_EQ(expected.size(), c.attachments);
    ASSERT_EQ(exported.subjects.size(), c.messages);

    const std::string eml = machine_.Dir() + "eml";
    const ProgramRun run = Migrate(pst, "target.system = 39\ntarget.tag = DUMMY\n", eml);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::map<std::string, std::string> arrived;
    std::vector<std::string> subjects;
    std::string written;
    for (const auto& e : fs::recursive_directory_iterator(eml))
        if (e.path().extension() == ".eml") {
            const Parsed p = Oracle(e.path().string(), machine_.Dir() + "oracle.out");
            // insert keeps the first digest for a file name already present, so same-named
            // attachments in different messages are compared by their first occurrence only.
            arrived.insert(p.digests.begin(), p.digests.end());
            subjects.push_back(p.subject);
            written += p.text;
        }
    // Map equality requires exactly pffexport's attachment names, each with the same digest. An
    // extra or missing attachment in the .eml files fails here.
    EXPECT_EQ(arrived, expected);
    for (const std::string& subject : exported.subjects)
        EXPECT_NE(std::find(subjects.begin(), subjects.end(), subject), subjects.end()) << subject;
    for (const std::string& id : c.contentIds)
        EXPECT_NE(written.find("Content-ID: <" + id + ">"), std::string::npos) << id;

    const std::string html = machine_.Dir() + "html";
    // The same PST goes through a second job with a different target, written into its own
    // directory and job file.
    const ProgramRun archived = Migrate(pst, "target.system = 12\ntarget.tag = HTML\n", html);
    ASSERT_EQ(archived.exitCode, 0) << archived.output;
    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(html))
        if (e.path().extension() == ".htm") pages += mapi_testing::ReadWhole(e.path().string());
    for (const std::string& subject : exported.subjects) EXPECT_NE(pages.find(subject), std::string::npos) << subject;
    for (const auto& [name, digest] : expected) {
        // The HTML target is expected to place every attachment, under the same name pffexport
        // gives it, in "HTML Attachments" below the output directory.
        const std::string file = html + "/HTML Attachments/" + name;
        ASSERT_TRUE(fs::exists(file)) << name;
        EXPECT_EQ(RunProgram("/usr/bin/sha256sum", {file}, html + ".sum").output.substr(0, 64), digest) << name;
    }
    const ProgramRun links = RunProgram(
        "/usr/bin/env", {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py", html},
        machine_.Dir() + "links.out");
    // The link-checking script's exit code alone decides this check; its output is shown on
    // failure.
    EXPECT_EQ(links.exitCode, 0) << links.output;
}

INSTANTIATE_TEST_SUITE_P(PublicFiles, VelmapiRealPstTest,
                         ::testing::Values(RealPst{"attachAndInline.pst", 2, 1, {"image001.png@01D78380.EF6DC500"}},
                                           RealPst{"dist-list.pst", 0, 0, {}}));

// The subject msgreader reads from the "Outlook Message.msg" attachment of
// an .eml file (taken out with Python's email package); empty when
// msgreader is not installed.
std::string MsgCopySubject(const std::string& eml, const std::string& dir) {
    const std::string msg = dir + "copy.msg", json = dir + "copy.json";
    // The script takes the first part whose file name is the .msg copy's and writes its decoded
    // payload to copy.msg. If there is no such part, the script exits nonzero and the EXPECT below
    // reports it.
    const ProgramRun extract = RunProgram(
        "/usr/bin/env",
        {"python3", "-c",
         "import email,sys\n"
         "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
         "p=[p for p in m.walk() if p.get_filename()=='Outlook Message.msg'][0]\n"
         "open(sys.argv[2],'wb').write(p.get_payload(decode=True))\n",
         eml, msg},
        dir + "extract.out");
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    // VELMORA_NPM_PEERS overrides the cache directory. Otherwise it is
    // $HOME/.cache/velmora/npm-peers, or /.cache/velmora/npm-peers when HOME is unset.
    const char* peers = std::getenv("VELMORA_NPM_PEERS");
    const std::string cache = peers ? peers : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") +
                                                  "/.cache/velmora/npm-peers";
    const ProgramRun read = RunProgram(
        "/usr/bin/env", {"node", std::string(VELMORA_SOURCE_DIR) + "/platform/mapi/tests/msgreader_json.js", cache, msg, json},
        dir + "msgreader.out");
    // Any nonzero exit, including node or the module being absent, yields an empty subject, which
    // the caller treats as unread.
    if (read.exitCode != 0) return {};
    std::ifstream in(json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cJSON* root = cJSON_Parse(text.c_str());
    const cJSON* subject = cJSON_GetObjectItemCaseSensitive(root, "subject");
    std::string answer = cJSON_IsString(subject) ? subject->valuestring : "";
    cJSON_Delete(root);
    return answer;
}

TEST_F(VelmapiEmlJobTest, WithMsgCopiesEachMessageCarriesItsMsgFile) {
    // Two messages, so the final count of copies read must be exactly 2.
    const auto written = Migrate({"Subject", "test1"}, "/D54^");
    ASSERT_EQ(written.size(), 2u);
    for (const auto& [subject, parsed] : written) {
        SCOPED_TRACE(subject);
        const auto copy = parsed.files.find("Outlook Message.msg");
        ASSERT_NE(copy, parsed.files.end());
        // The copy must be present and decode to at least one byte.
        EXPECT_GT(copy->second, 0);
    }
    int read = 0;
    for (const auto& e : fs::recursive_directory_iterator(out_)) {
        if (e.path().extension() != ".eml") continue;
        const std::string subject = MsgCopySubject(e.path().string(), machine_.Dir());
        // Empty means msgreader could not read the copy; such files are skipped and only the count
        // below reports them.
        if (subject.empty()) continue;
        // The subject read from each .msg copy must be one of the subjects the oracle read from
        // the .eml files.
        EXPECT_EQ(written.count(subject), 1u) << subject;
        ++read;
    }
    // If no copy was read at all, the test fails with the install hint; otherwise both copies must
    // have been read.
    if (read == 0) FAIL() << "msgreader is not installed (scripts/install-npm-peers.sh)";
    EXPECT_EQ(read, 2);
}

}  // namespace
