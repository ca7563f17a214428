// A clear-signed message as a list server hands it on (the signed entity one
// part of a multipart/mixed, a footer beside it) and an attachment that
// carries a Content-ID, through vlrun: from .eml files into a personal
// folders file and out again, into a Notes mail database and on into a
// personal folders file, and the same through a database that stores mail
// as rich text (/D143). openssl verifies the signed part of every copy that
// could keep its bytes; Python's email package reads the attachments and
// the footer of every copy.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSmimeCheck = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/smime_check.py";
constexpr const char* kUser = "CN=Jane Doe/O=Acme";
constexpr const char* kPassword = "signed e2e pass";

// An attachment the way Apple Mail sends every one: marked as an attachment,
// with a Content-ID that no HTML refers to.
constexpr const char* kCidAttachment =
    "From: a@example.com\r\nTo: b@example.com\r\nSubject: cid attachment\r\n"
    "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
    "Content-Type: text/html; charset=utf-8\r\n\r\n<p>The photo is attached.</p>\r\n--b1\r\n"
    "Content-Type: image/jpeg; name=\"photo.jpg\"\r\nContent-Disposition: attachment; filename=\"photo.jpg\"\r\n"
    "Content-ID: <photo-1@example.com>\r\nContent-Transfer-Encoding: base64\r\n\r\n/9j/4AAQSkZJRg==\r\n--b1--\r\n";

// What Python's email package must find in every copy under the folders
// given: the list message's files (inside its signed part or beside the
// text) and its footer (a text, or a file where the store keeps it so),
// and the photo as an attachment with its Content-ID
// (where the store has a place for it: not with "ids-lost" first).
constexpr const char* kPartsCheck = R"PY(
import email, email.policy, glob, os, sys
faults = []
ids_lost = sys.argv[1] == 'ids-lost'
for folder in sys.argv[2:]:
    seen = set()
    for path in glob.glob(os.path.join(folder, '**', '*.eml'), recursive=True):
        m = email.message_from_binary_file(open(path, 'rb'), policy=email.policy.default)
        subject = str(m['subject'])
        if subject not in ('S/MIME list-signed', 'cid attachment'):
            continue
        seen.add(subject)
        names = [p.get_filename() for p in m.walk() if p.get_filename()]
        if subject == 'cid attachment':
            photos = [p for p in m.iter_attachments() if p.get_filename() == 'photo.jpg']
            if not photos or (photos[0]['content-id'] != '<photo-1@example.com>' and not ids_lost):
                faults.append('%s: photo.jpg is no attachment with its Content-ID (%r)' % (path, names))
            continue
        for want in ('data.bin', '\u00dcberblick.txt'):
            if want not in names:
                faults.append('%s: %s is missing (%r)' % (path, want, names))
        # A store without a place for a second text keeps it as a file.
        leaves = [p.get_payload(decode=True) or b'' for p in m.walk() if not p.is_multipart()]
        if not any(b'To leave this list' in leaf for leaf in leaves):
            faults.append('%s: the list footer is missing' % path)
    faults += ['%s: %s is missing' % (folder, s) for s in ('S/MIME list-signed', 'cid attachment') if s not in seen]
print('\n'.join(faults))
sys.exit(1 if faults else 0)
)PY";

class VelmapiSignedE2eTest : public mapi_testing::SeededSuite {
protected:
    static std::string Store(const std::string& side, const std::string& file) {
        return side + ".system = 6\n" + side + ".tag = OUTLOOK\n" + side + ".database = " + Dir() + file + "\n";
    }
    static std::string Notes(const std::string& side, const std::string& database, const std::string& switches = "") {
        std::string text = side + ".system = 5\n" + side + ".tag = NOTES\n" + side + ".database = " + Dir() + database +
                           "\n" + side + ".password = " + kPassword + "\nswitches = /NOTES^" + Dir() + "client/^" +
                           switches + "\n";
        if (side == "target") text += "target.user = " + std::string(kUser) + "\n";
        return text;
    }
    static std::string ToEml(const std::string& dir) {
        return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + Dir() + dir + "/\n";
    }
    static std::string FromEml() {
        return "source.system = 39\nsource.tag = DUMMY\nsource.database = " + Dir() + "src\n";
    }
    // The copies of the list message under folder.
    static std::vector<std::string> ListMessages(const std::string& folder) {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(Dir() + folder))
            if (e.path().extension() == ".eml" &&
                mapi_testing::ReadWhole(e.path().string()).find("Subject: S/MIME list-signed") != std::string::npos)
                files.push_back(e.path().string());
        return files;
    }

    static void SetUpTestSuite() {
        SeededSuite::SetUpTestSuite();
        fs::create_directories(Dir() + "src/Inbox");
        const ProgramRun made =
            RunProgram("/usr/bin/env", {"python3", kSmimeCheck, "make-list", Dir()}, Dir() + "make.log");
        ASSERT_EQ(made.exitCode, 0) << "openssl (apt install openssl): " << made.output;
        fs::rename(Dir() + "list-signed.eml", Dir() + "src/Inbox/list-signed.eml");
        std::ofstream(Dir() + "src/Inbox/cid-attachment.eml", std::ios::binary) << kCidAttachment;
        std::ofstream(Dir() + "nsf.json") << R"({"client": {"directory": "client", "user": ")" << kUser
                                          << R"(", "password": ")" << kPassword << R"(", "ini": {"EXTMGR_ADDINS": ")"
                                          << VELMORA_PROGRAM_DIR << R"(/velnotes.so"}},
 "databases": [{"path": "mime.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"},
               {"path": "rich.nsf", "mail": true, "info": "Jane's Rich\n\n\nStdR85Mail"}]})";
        const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed", {Dir() + "nsf.json", Dir()},
                                           Dir() + "nsf.out");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
};

// Into a personal folders file that already holds the user's mail, on into
// a second one, into Notes and on into a personal folders file.
TEST_F(VelmapiSignedE2eTest, TheSignedPartOfAListMessageStillVerifiesAfterEveryStore) {
    Run("eml-pst", FromEml() + Store("target", "saved.pst"));
    Run("pst-eml", Store("source", "saved.pst") + ToEml("pst-eml"));
    Run("pst-pst", Store("source", "saved.pst") + Store("target", "copy.pst"));
    Run("copy-eml", Store("source", "copy.pst") + ToEml("copy-eml"));
    Run("eml-nsf", FromEml() + Notes("target", "mime.nsf"));
    Run("nsf-eml", Notes("source", "mime.nsf") + ToEml("nsf-eml"));
    Run("nsf-pst", Notes("source", "mime.nsf") + Store("target", "notes.pst"));
    Run("notes-pst-eml", Store("source", "notes.pst") + ToEml("notes-pst-eml"));
    // The user's own message stays beside them.
    bool kept = false;
    for (const auto& e : fs::recursive_directory_iterator(Dir() + "pst-eml"))
        kept |= e.path().extension() == ".eml" &&
                mapi_testing::ReadWhole(e.path().string()).find("Subject: kept") != std::string::npos;
    EXPECT_TRUE(kept);
    for (const char* folder : {"pst-eml", "copy-eml", "nsf-eml", "notes-pst-eml"}) {
        std::vector<std::string> args = {"python3", kSmimeCheck, "check", Dir()};
        const std::vector<std::string> files = ListMessages(folder);
        EXPECT_EQ(files.size(), 1u) << folder;
        args.insert(args.end(), files.begin(), files.end());
        const ProgramRun verified = RunProgram("/usr/bin/env", args, Dir() + folder + "-verify.log");
        EXPECT_EQ(verified.exitCode, 0) << folder << ":\n" << verified.output;
    }
    const ProgramRun parts = RunProgram(
        "/usr/bin/env", {"python3", "-c", kPartsCheck, "ids-kept", Dir() + "pst-eml", Dir() + "copy-eml", Dir() + "nsf-eml",
                          Dir() + "notes-pst-eml"},
        Dir() + "parts.log");
    EXPECT_EQ(parts.exitCode, 0) << parts.output;
}

// A database that stores mail as rich text keeps the signature only as the
// smime.p7s file, and attachments without their Content-IDs; the store it
// goes on into rebuilds a signed wrapper of the signature, and reading that
// store back gives the message whole, not the wrapper alone.
TEST_F(VelmapiSignedE2eTest, AListMessageFromRichTextMailComesBackWholeFromTheStore) {
    Run("eml-rich", FromEml() + Notes("target", "rich.nsf", "/D143^"));
    Run("rich-pst", Notes("source", "rich.nsf") + Store("target", "rich.pst"));
    Run("rich-pst-eml", Store("source", "rich.pst") + ToEml("rich-pst-eml"));
    const ProgramRun parts =
        RunProgram("/usr/bin/env", {"python3", "-c", kPartsCheck, "ids-lost", Dir() + "rich-pst-eml"}, Dir() + "rich-parts.log");
    EXPECT_EQ(parts.exitCode, 0) << parts.output;
}

}  // namespace
