// Native MIME bodies: a message into MIME-part items and back byte for byte,
// and the text the body-text service takes from them.
#include "notes/notes_lmbcs.h"
#include "notes/notes_mime_body.h"
#include "notes_fixture.h"

namespace notes::testing {
namespace {


// A nested message for the round trip: an outer multipart/mixed with a folded Content-Type header,
// a preamble and an epilogue holds a multipart/alternative (a quoted-printable text/plain part and
// an HTML part) and a base64 attachment. Every one of these bytes must come back unchanged.
constexpr const char* kMixed =
    "From: a@example.com\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed;\r\n boundary=\"outer\"\r\n\r\npreamble\r\n"
    "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
    "--inner\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Gr=C3=BC=C3=9Fe, a long line that goes =\r\non\r\nsecond line\r\n"
    "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML <b>part</b></p>\r\n"
    "--inner--\r\n"
    "--outer\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=a.bin\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n"
    "--outer--\r\nepilogue\r\n";

// Builds on MailFixture, so db_ is an open mail database and dir_ a fresh directory that holds the
// message files passed by path.
class MimeBody : public MailFixture {
protected:
    // Stores the message as a new note's body; the note reopened.
    NOTEHANDLE Stored(const std::string& message) {
        Write("in.eml", message);
        NOTEHANDLE note = nullptr;
        EXPECT_EQ(NSFNoteCreate(db_, &note), NOERROR);
        // A text Body goes in first. The first test expects every Body item to be a MIME part, so
        // a text item left beside the parts would show there.
        EXPECT_EQ(NSFItemSetText(note, "Body", "replaced", 0xFFFF), NOERROR);
        EXPECT_EQ(MimeBodySet(note, (dir_ + "in.eml").c_str()), NOERROR);
        // Updating, closing and reopening by note id makes later reads see the stored items rather
        // than the handle's unsaved state; the caller closes the returned handle.
        EXPECT_EQ(NSFNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        NoteInfoGet(note, NOTE_ID, &id);
        NSFNoteClose(note);
        EXPECT_EQ(NSFNoteOpen(db_, id, 0, &note), NOERROR);
        return note;
    }
    std::string BodyText(NOTEHANDLE note) {
        // The service writes its text to a file, which is read back as LMBCS bytes; callers
        // convert them to UTF-8 before comparing.
        EXPECT_EQ(MailGetMessageBodyText(note, nullptr, 0, (dir_ + "body.txt").c_str(), nullptr), NOERROR);
        return ReadFile(dir_ + "body.txt");
    }
};

TEST_F(MimeBody, PartsAreStoredInOrderAndGiveTheMessageBack) {
    NOTEHANDLE note = Stored(kMixed);
    std::vector<WORD> kinds;
    BLOCKID item;
    WORD type = 0;
    DWORD length = 0;
    // Walks every item named "Body" (name length 4) in stored order; the loop ends at the first
    // status other than NOERROR.
    for (STATUS s = ItemInfo(note, "Body", 4, &item, &type, &length); s == NOERROR;
         s = ItemInfoNext(note, item, "Body", 4, &item, &type, &length)) {
        EXPECT_EQ(type, TYPE_MIME_PART);
        const void* value = nullptr;
        DWORD size = 0;
        ASSERT_EQ(ItemQuery(note, item, nullptr, 0, nullptr, nullptr, nullptr, &value, &size), NOERROR);
        // The second WORD of a MIME-part value holds its kind.
        kinds.push_back(static_cast<const WORD*>(value)[1]);
    }
    // For kMixed: outer and inner containers, the plain and HTML entities, the inner close, the
    // attachment entity, then the outer close.
    EXPECT_EQ(kinds, (std::vector<WORD>{MIME_PART_CONTAINER, MIME_PART_CONTAINER, MIME_PART_ENTITY, MIME_PART_ENTITY,
                                        MIME_PART_CLOSE, MIME_PART_ENTITY, MIME_PART_CLOSE}));
    char flag[8];
    EXPECT_EQ(ItemTextRead(note, "$NoteHasNativeMIME", flag, sizeof flag), 1);
    EXPECT_STREQ(flag, "1");
    EXPECT_TRUE(ItemIsPresent(note, "MIME_Version"));
    ASSERT_EQ(MimeBodyGet(note, (dir_ + "out.eml").c_str()), NOERROR);
    // The whole file must match, including the preamble, the folded header, the epilogue and the
    // original transfer encodings.
    EXPECT_EQ(ReadFile(dir_ + "out.eml"), kMixed);
    // The text/plain part, decoded; the service writes LMBCS.
    std::string text = BodyText(note), utf8;
    ASSERT_TRUE(LmbcsToUtf8(text, &utf8));
    // The quoted-printable soft break "=\r\n" joins "goes " and "on", and the encoded UTF-8 bytes
    // decode to the same bytes as the literal.
    EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F" "e, a long line that goes on\r\nsecond line\r\n");
    NSFNoteClose(note);
}

TEST_F(MimeBody, TextComesFromTheHtmlPartWithoutAPlainOne) {
    // Each case must yield the given UTF-8 body text and must also round-trip to the same message
    // bytes.
    struct Case {
        const char* name;
        std::string message;
        std::string text;
    } cases[] = {
        {"base64 Latin-1 HTML",
         "Content-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "PHA+Q2Fm6TwvcD48cD5zZWNvbmQ8L3A+\r\n",  // <p>Caf\xE9</p><p>second</p>
         "Caf\xC3\xA9\r\nsecond\r\n"},
        {"plain message, no MIME headers", "Subject: x\r\n\r\nline one\r\nline two\r\n", "line one\r\nline two\r\n"},
        {"parts without a closing delimiter",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nonly part\r\n",
         "only part\r\n"},
    };
    for (const Case& c : cases) {
        NOTEHANDLE note = Stored(c.message);
        std::string utf8;
        ASSERT_TRUE(LmbcsToUtf8(BodyText(note), &utf8)) << c.name;
        EXPECT_EQ(utf8, c.text) << c.name;
        ASSERT_EQ(MimeBodyGet(note, (dir_ + "out.eml").c_str()), NOERROR);
        EXPECT_EQ(ReadFile(dir_ + "out.eml"), c.message) << c.name;
        NSFNoteClose(note);
    }
    // This note is created but never given a body. A get finds no MIME body, and a set from a path
    // that does not exist fails before touching the note.
    NOTEHANDLE plain = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &plain), NOERROR);
    EXPECT_EQ(MimeBodyGet(plain, (dir_ + "none.eml").c_str()), ERR_NOT_FOUND);
    EXPECT_EQ(MimeBodySet(plain, (dir_ + "missing.eml").c_str()), ERR_NO_SUCH_FILE);
    NSFNoteClose(plain);
}

}  // namespace
}  // namespace notes::testing
