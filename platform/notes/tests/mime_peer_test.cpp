// Python's email package reads the MIME bodies we give back: the corpus's
// messages exactly as it reads the originals, and a message of ours without
// defects and with every part stored.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "notes/notes_mime_body.h"
#include "notes_fixture.h"
#include "run_program.h"

namespace notes::testing {
namespace {

namespace fs = std::filesystem;

// A started client with a plain database; the MIME bodies it stores are checked by a Python script
// run as a child program.
class MimePeer : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        // FAIL rather than a skip, so a host without python3 counts as a failure.
        if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
        Start();
        // false leaves out the mail design; only the MIME items are needed.
        CreateDatabase("mail.nsf", false);
        db_ = Open("mail.nsf");
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        if (db_) DatabaseClose(db_);
        ClientFixture::TearDown();
    }
    // The message stored as a body, written back to out; the count of
    // parts without parts.
    int RoundTrip(const std::string& in, const std::string& out) {
        NOTEHANDLE note = nullptr;
        EXPECT_EQ(NSFNoteCreate(db_, &note), NOERROR);
        EXPECT_EQ(MimeBodySet(note, in.c_str()), NOERROR) << in;
        EXPECT_EQ(NSFNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        NoteInfoGet(note, NOTE_ID, &id);
        NSFNoteClose(note);
        EXPECT_EQ(NSFNoteOpen(db_, id, 0, &note), NOERROR);
        EXPECT_EQ(MimeBodyGet(note, out.c_str()), NOERROR);
        // Counts items whose kind word is MIME_PART_ENTITY, the leaf parts; containers and close
        // markers are not counted.
        int entities = 0;
        BLOCKID item;
        WORD type = 0;
        DWORD length = 0;
        for (STATUS s = ItemInfo(note, "Body", 4, &item, &type, &length); s == NOERROR;
             s = ItemInfoNext(note, item, "Body", 4, &item, &type, &length)) {
            const void* value = nullptr;
            // The size is not asked for, since only the kind word is read.
            ItemQuery(note, item, nullptr, 0, nullptr, nullptr, nullptr, &value, nullptr);
            entities += static_cast<const WORD*>(value)[1] == MIME_PART_ENTITY;
        }
        NSFNoteClose(note);
        return entities;
    }
    // One dump line per file; the file names it read are left out.
    std::string Oracle(const std::vector<std::string>& paths) {
        std::string oracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";
        std::vector<std::string> args{oracle};
        args.insert(args.end(), paths.begin(), paths.end());
        ProgramRun run = RunProgram("/usr/bin/python3", args, dir_ + "oracle.out");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string dump = run.output;
        // Cuts each `, "file": "<name>"` field from its comma through the value's closing quote.
        // The prefix is 11 characters long, so the search for the closing quote starts past the
        // opening one: `{"a": 1, "file": "x.eml", "b": 2}` becomes `{"a": 1, "b": 2}`. Originals
        // and copies live at different paths, so without this cut their dumps would never match.
        for (size_t at; (at = dump.find(", \"file\": \"")) != std::string::npos;)
            dump.erase(at, dump.find('"', at + 11) + 1 - at);
        return dump;
    }
    DBHANDLE db_ = nullptr;
};

TEST_F(MimePeer, CorpusMessagesComeBackAsPythonReadsThem) {
    // Only files named msg_* are read; sorting keeps both oracle runs in the same order, line for
    // line.
    fs::path corpus = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "python-email";
    if (!fs::exists(corpus) || !fs::exists(fs::path(VELMORA_SOURCE_DIR) / "tests" / "peers" / "mime_oracle.py"))
        FAIL() << "tests/data/python-email or tests/peers is absent";
    std::vector<std::string> originals, back;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().filename().string().rfind("msg_", 0) == 0) originals.push_back(entry.path().string());
    ASSERT_FALSE(originals.empty());
    std::sort(originals.begin(), originals.end());
    for (const std::string& original : originals) {
        back.push_back(dir_ + fs::path(original).filename().string());
        // The count of entities is not needed here; only the written copies are compared.
        RoundTrip(original, back.back());
    }
    std::string theirs = Oracle(originals), ours = Oracle(back);
    // One dump line per message, so the newline count must equal the number of messages.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), static_cast<long>(originals.size()));
    EXPECT_EQ(ours, theirs);
}

TEST_F(MimePeer, OurMessageHasNoDefectsAndEveryPartStored) {
    if (!fs::exists(fs::path(VELMORA_SOURCE_DIR) / "tests" / "peers" / "mime_oracle.py"))
        FAIL() << "tests/peers is absent";
    Write("in.eml",
          "From: a@example.com\r\nTo: b@example.com\r\nSubject: report\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
          "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
          "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n"
          "--b2\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n--b2--\r\n"
          "--b1\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n"
          "Content-Disposition: attachment; filename=\"p.gif\"\r\n\r\nR0lGODlhAQABAAAAACw=\r\n--b1--\r\n");
    int entities = RoundTrip(dir_ + "in.eml", dir_ + "back.eml");
    std::string dump = Oracle({dir_ + "back.eml"});
    // A defects list whose first entry is a string means Python reported at least one defect; an
    // empty list `[]` does not match.
    EXPECT_EQ(dump.find("\"defects\": [\""), std::string::npos) << dump;
    size_t leaves = 0;
    // Counts each content_type whose value does not start with "multipart/": 17 is the length of
    // `"content_type": "` and 10 the length of "multipart/". Here that gives text/plain, text/html
    // and image/gif, so three leaves, matching the three stored entity items.
    for (size_t at = 0; (at = dump.find("\"content_type\": \"", at)) != std::string::npos; ++at)
        leaves += dump.compare(at + 17, 10, "multipart/") != 0;
    EXPECT_EQ(leaves, static_cast<size_t>(entities));
    EXPECT_EQ(entities, 3);
}

}  // namespace
}  // namespace notes::testing
