// Text through Notes on both sides: messages from the test system go into a
// mail database, from there into a second one, and each database is read
// back into .eml files. Python's email package reads the subject, the
// names and the attachment's name of every copy, and openssl verifies the
// clear-signed messages (their signed text 8-bit in Shift_JIS and
// windows-1251, and a list message's signed part beside its footer), which
// the MIME store keeps byte for byte.
#include "file_bytes.h"
#include "program_dir.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = VELMORA_SOURCE_DIR "/";
const std::string kSmimeCheck = kSourceDir + "tests/peers/smime_check.py";
constexpr const char* kPassword = "text e2e pass";
constexpr const char* kUser = "CN=Jane Doe/O=Acme";

// Åsa Lindström writes to Hans Müller about 会議室の予約, attaching
// Übersicht.txt; the recipient's name and the subject are folded before an
// encoded word.
constexpr const char* kNamedMessage =
    "From: =?utf-8?Q?=C3=85sa_Lindstr=C3=B6m?= <asa@acme.example>\r\n"
    "To: Hans\r\n =?iso-8859-1?Q?M=FCller?= <hm@acme.example>\r\n"
    "Subject: =?utf-8?B?5Lya6K2w5a6k44Gu5LqI57SE?= Rechnung\r\n =?utf-8?Q?f=C3=BCr?= Sie\r\n"
    "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "Gr\xc3\xbc\xc3\x9f" "e\r\n--b1\r\n"
    "Content-Type: text/plain; name*=utf-8''%C3%9Cbersicht.txt\r\n"
    "Content-Disposition: attachment; filename*=utf-8''%C3%9Cbersicht.txt\r\n\r\nZahlen\r\n--b1--\r\n";

// What Python's email package must read of the named message's copies.
constexpr const char* kNamesCheck = R"PY(
import email, email.policy, glob, os, sys
want = {'subject': '\u4f1a\u8b70\u5ba4\u306e\u4e88\u7d04 Rechnung f\u00fcr Sie',
        'from': '\u00c5sa Lindstr\u00f6m', 'to': 'Hans M\u00fcller', 'file': '\u00dcbersicht.txt'}
faults = []
for folder in sys.argv[1:]:
    found = False
    for path in glob.glob(os.path.join(folder, '**', '*.eml'), recursive=True):
        m = email.message_from_binary_file(open(path, 'rb'), policy=email.policy.default)
        if 'Rechnung' not in str(m['subject']):
            continue
        found = True
        got = {'subject': str(m['subject']), 'from': m['from'].addresses[0].display_name,
               'to': m['to'].addresses[0].display_name,
               'file': ','.join(p.get_filename() for p in m.iter_attachments())}
        faults += ['%s: %s %r, not %r' % (path, k, got[k], want[k]) for k in want if got[k] != want[k]]
    if not found:
        faults.append(folder + ': the named message is missing')
print('\n'.join(faults))
sys.exit(1 if faults else 0)
)PY";

class VelnotesTextJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-text-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        std::ofstream(dir_ + "seed.json")
            << R"({"client": {"directory": "client", "user": ")" << kUser << R"(", "password": ")" << kPassword
            << R"(", "ini": {"EXTMGR_ADDINS": ")" << kProgramPrefix << R"(velnotes.so"}},
 "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"},
               {"path": "copy.nsf", "mail": true, "info": "Jane's Copy\n\n\nStdR85Mail"}]})";
        const ProgramRun seed = RunProgram(kProgramPrefix + "nsfseed", {dir_ + "seed.json", dir_}, dir_ + "seed.out");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override {
        if (!getenv("KEEP_E2E")) fs::remove_all(dir_);
    }

    std::string NotesSide(const std::string& side, const std::string& database) const {
        std::string text = side + ".system = 5\n" + side + ".tag = NOTES\n" + side + ".database = " + dir_ + database +
                           "\n" + side + ".password = " + kPassword + "\n";
        if (side == "target") text += "target.user = " + std::string(kUser) + "\n";
        return text;
    }
    // One vlrun job between the sides given; its exit code is checked.
    void Run(const std::string& name, const std::string& sides) {
        fs::create_directories(dir_ + name + "-work");
        std::ofstream(dir_ + name + ".txt") << sides << "workdir = " << dir_ << name << "-work/\n"
                                            << "switches = /NOTES^" << dir_ << "client/^\n";
        const ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {dir_ + name + ".txt"}, dir_ + name + ".out");
        EXPECT_EQ(run.exitCode, 0) << name << ":\n" << run.output;
    }
    void ReadBack(const std::string& database, const std::string& folder) {
        Run(folder, NotesSide("source", database) + "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                        dir_ + folder + "/\n");
    }
    // The .eml files under folder of the signed messages.
    std::vector<std::string> Signed(const std::string& folder) const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ + folder)) {
            if (entry.path().extension() != ".eml") continue;
            const std::string text = ReadAll(entry.path());
            if (text.find("Subject: S/MIME") != std::string::npos) files.push_back(entry.path().string());
        }
        return files;
    }

    std::string dir_;
};

TEST_F(VelnotesTextJobTest, NotesIntoNotesKeepsNamesSubjectsAndSignedBytes) {
    fs::create_directories(dir_ + "src/Inbox");
    std::ofstream(dir_ + "src/Inbox/named.eml", std::ios::binary) << kNamedMessage;
    for (const char* kind : {"make-8bit", "make-list"}) {
        const ProgramRun make =
            RunProgram("/usr/bin/env", {"python3", kSmimeCheck, kind, dir_ + "src/Inbox"}, dir_ + "make.out");
        ASSERT_EQ(make.exitCode, 0) << make.output;
    }
    for (const char* kept : {"key.pem", "cert.pem", "content.txt"}) fs::rename(dir_ + "src/Inbox/" + kept, dir_ + kept);

    Run("eml-nsf", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + dir_ + "src\n" +
                       NotesSide("target", "mail.nsf"));
    Run("nsf-nsf", NotesSide("source", "mail.nsf") + NotesSide("target", "copy.nsf"));
    ReadBack("mail.nsf", "mail-out");
    ReadBack("copy.nsf", "copy-out");

    const ProgramRun names = RunProgram("/usr/bin/env", {"python3", "-c", kNamesCheck, dir_ + "mail-out", dir_ + "copy-out"},
                                        dir_ + "names.out");
    EXPECT_EQ(names.exitCode, 0) << names.output;
    for (const char* folder : {"mail-out", "copy-out"}) {
        std::vector<std::string> args = {"python3", kSmimeCheck, "check", dir_};
        const std::vector<std::string> files = Signed(folder);
        EXPECT_EQ(files.size(), 3u) << folder;
        args.insert(args.end(), files.begin(), files.end());
        const ProgramRun verify = RunProgram("/usr/bin/env", args, dir_ + folder + "-verify.out");
        EXPECT_EQ(verify.exitCode, 0) << folder << ":\n" << verify.output;
    }
}

}  // namespace
