// Parse_RFC822_Msg: the header table, addresses, dates, skips and the
// attachments header lines name.
#include "reader_fixture.h"
#include "reader_steps.h"
#include "velcore_intl.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using HeaderParserTest = ReaderTest;

// One message checks where each header lands. The quoted display name keeps its comma, the encoded
// subject becomes UTF-8, Delivered-To keeps only the address after the mailbox prefix, and a -0400
// time of 00:05 reads hour 4 through ToCalendar.
TEST_F(HeaderParserTest, ReadsHeaderFieldsAndOneBodyPart) {
    // The two empty lines before the first header are passed over; they do not end the header
    // block.
    ASSERT_EQ(Parse("\n\nFrom: \"Doe, Jane\" <jane@example.com>\n"
                    "To: a@example.com, \"B. Person\" <b@example.com>; ,\n"
                    "Cc: c@example.com\nBCC: d@example.com\n"
                    "Subject: =?iso-8859-1?q?caf=E9?=\n"
                    "Date: Tue, 11 Sep 2001 00:05:05 -0400\n"
                    "Message-ID: <id@example.com>\nX-Priority: 1\nImportance: Low\n"
                    "X-Mozilla-Status: 0001\nX-Message-Flag: Follow Up\n"
                    "Delivered-To: mailbox:user-real@example.com\n"
                    "Content-Type: text/plain; charset=\"us-ascii\"\n\nbody line\n"),
              PARSE_OK);
    const mdat& r = *record_;
    EXPECT_STREQ(r.SenderName, "Doe, Jane");
    EXPECT_STREQ(r.SenderEmail, "jane@example.com");
    EXPECT_STREQ(r.Subject, "caf\xC3\xA9");
    EXPECT_STREQ(r.MessageId, "<id@example.com>");
    EXPECT_STREQ(r.DeliveredTo, "real@example.com");
    EXPECT_STREQ(r.MsgCharset, "us-ascii");
    EXPECT_EQ(r.Priority, PRIORITY_URGENT);
    EXPECT_EQ(r.Importance, IMPORTANCE_LOW);
    EXPECT_EQ(r.MsgUnRead, 0);
    EXPECT_EQ(r.flagged, 2);
    EXPECT_EQ(ToCalendar(r.MsgDate).hour, 4);
    ASSERT_EQ(r.nrecip, 4);
    EXPECT_STREQ(r.RecipList[1]->RecipName, "B. Person");
    EXPECT_EQ(r.RecipList[2]->RecipType, RECIP_CC);
    EXPECT_EQ(r.RecipList[3]->RecipType, RECIP_BCC);
    // Part 0 keeps the header lines as a file, and part 1 keeps the body with CR LF line ends.
    ASSERT_EQ(r.nparts, 2);
    EXPECT_EQ(r.PartList[0]->PartType, PART_HEADERS);
    EXPECT_STREQ(r.PartList[0]->PartName, "Internet Headers.txt");
    EXPECT_EQ(r.PartList[0]->Len, static_cast<int>(PartText(0).size()));
    EXPECT_EQ(PartText(0).rfind("From: ", 0), 0u);
    EXPECT_EQ(r.PartList[1]->PartType, PART_TEXT);
    EXPECT_STREQ(r.PartList[1]->PartName, "Message Text");
    EXPECT_EQ(PartText(1), "body line\r\n");
}

// The header part's size is counted as its lines are copied: folded lines,
// odd line ends, a line longer than the copy keeps, a first empty line.
TEST_F(HeaderParserTest, HeaderPartSizeIsItsFileSize) {
    // 5000 characters are more than the header copy keeps of one line, so Len has to follow what
    // was written, not the size of the input.
    const std::string longLine = "X-Long: " + std::string(5000, 'x') + "\n";
    const std::string blocks[] = {
        "From: a@example.com\nTo: b@example.com,\n c@example.com\nSubject: s\n\nbody\n",
        "From: a@example.com\r\r\nSubject: s\r\rTo: b@example.com\r\n\r\nbody\r\n",
        "\n\nFrom: a@example.com\n" + longLine + "\nbody\n",
        "From: a@example.com\nSubject: no body",
    };
    for (const std::string& block : blocks) {
        SCOPED_TRACE(block.substr(0, 40));
        ASSERT_EQ(Parse(block), PARSE_OK);
        ASSERT_EQ(record_->PartList[0]->PartType, PART_HEADERS);
        EXPECT_EQ(record_->PartList[0]->Len, static_cast<int>(PartText(0).size()));
        EXPECT_GT(record_->PartList[0]->Len, 0);
        // Every block is parsed into the same record, so the record is released before the next
        // Parse.
        com_Deallocate(record_.get(), workDir_.c_str());
    }
}

// Encoded words that decode to something shaped like an address stay the display name. The address
// itself is taken only from the angle brackets.
TEST_F(HeaderParserTest, EncodedDisplayNamesNeverBecomeTheAddress) {
    ASSERT_EQ(Parse("From: =?utf-8?q?boss=40example.com?= <real@attacker.example>\n"
                    "To: =?utf-8?q?x=40example.com?= <to@example.com>\n\nx\n"),
              PARSE_OK);
    EXPECT_STREQ(record_->SenderName, "boss@example.com");
    EXPECT_STREQ(record_->SenderEmail, "real@attacker.example");
    ASSERT_EQ(record_->nrecip, 1);
    EXPECT_STREQ(record_->RecipList[0]->RecipEmail, "to@example.com");
}

TEST_F(HeaderParserTest, TextGrowingInUtf8IsCutOnACharacterBoundary) {
    // 500 Latin-1 bytes become 1000 bytes of UTF-8 in a 512-byte field.
    ASSERT_EQ(Parse("Subject: " + std::string(500, '\xE9') + "\nFrom: " + std::string(300, '\xE9') +
                    " <a@example.com>\n\nx\n"),
              PARSE_OK);
    EXPECT_LT(std::strlen(record_->Subject), sizeof record_->Subject);
    // Every character here takes two bytes in UTF-8, so an even length shows that the cut fell
    // between characters.
    EXPECT_EQ(std::strlen(record_->Subject) % 2, 0u);
    EXPECT_EQ(std::string(record_->Subject).substr(0, 2), "\xC3\xA9");
    EXPECT_EQ(std::strlen(record_->SenderName) % 2, 0u);
}

// 300 Japanese characters (900 bytes) in folded encoded words, and 600
// Latin-1 bytes that double in UTF-8: each is cut between characters to the
// field, and the job log says so with both lengths.
TEST_F(HeaderParserTest, SubjectsLongerThanTheFieldAreCutWithAWarning) {
    // Sends the job log to a file in the work directory, so the two warnings can be read back at
    // the end.
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (workDir_ + "vlmaster.log").c_str());
    std::string words;
    for (int i = 0; i < 20; ++i) words += " =?utf-8?B?5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya?=\n";
    ASSERT_EQ(Parse("Subject:" + words + "From: a@example.com\n\nx\n"), PARSE_OK);
    // 900 bytes of three-byte characters are cut to 498, the largest multiple of 3 that fits the
    // field, and the last three bytes form one whole character.
    EXPECT_EQ(std::strlen(record_->Subject), 498u);
    EXPECT_EQ(std::string(record_->Subject).substr(495), "\xe4\xbc\x9a");
    com_Deallocate(record_.get(), workDir_.c_str());
    // A fresh record replaces the released one before the second parse.
    record_ = std::make_unique<mdat>();
    ASSERT_EQ(Parse("Subject: " + std::string(300, '\xE9') + "\nFrom: a@example.com\n\nx\n"), PARSE_OK);
    // 600 bytes of two-byte characters are cut to 500, an even length, and the log line checked
    // below records both sizes.
    EXPECT_EQ(std::strlen(record_->Subject), 500u);
    const std::string log = ReadPath(workDir_ + "vlmaster.log");
    EXPECT_NE(log.find("VL Warning: Subject of 900 bytes cut to 498"), std::string::npos) << log;
    EXPECT_NE(log.find("VL Warning: Subject of 600 bytes cut to 500"), std::string::npos) << log;
}

TEST_F(HeaderParserTest, FoldedRecipientListsKeepEveryRecipient) {
    std::string bcc = "Bcc: r0@example.com";
    for (int i = 1; i <= 25; ++i) bcc += ",\n r" + std::to_string(i) + "@example.com";
    // Twenty-five continuation lines are more than the Received join limit allows, yet all 26 Bcc
    // recipients are kept.
    ASSERT_EQ(Parse(bcc + "\n\nx\n"), PARSE_OK);
    EXPECT_EQ(record_->nrecip, 26);
}

TEST_F(HeaderParserTest, RecipientsStopAtTheLimit) {
    // gMaxRecips caps how many recipients one message keeps, so the third address is dropped.
    gMaxRecips = 2;
    ASSERT_EQ(Parse("To: a@x.example, b@x.example, c@x.example\n\nx\n"), PARSE_OK);
    EXPECT_EQ(record_->nrecip, 2);
}

struct RecipientCase {
    const char* header;
    std::vector<std::string> emails;  // the recipients' addresses, in order
};

// Groups list their members and no one by the group's name; a comment
// standing alone (a delivery-status message's "(no To-header on input)")
// names no one either.
TEST_F(HeaderParserTest, RecipientListsGroupsAndComments) {
    // Each case lists the addresses expected, in order. An empty list means the header names no
    // recipient at all.
    const RecipientCase cases[] = {
        {"To: unlisted-recipients:; (no To-header on input)", {}},
        {"To: undisclosed-recipients:;", {}},
        {"To: Team: a@example.com, b@example.com; (the team)", {"a@example.com", "b@example.com"}},
        {"To: a@example.com (Ann), (nobody (nested)), b@example.com", {"a@example.com", "b@example.com"}},
        {"Cc: Empty:;, c@example.com", {"c@example.com"}},
    };
    for (const RecipientCase& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_EQ(Parse(std::string(c.header) + "\nSubject: s\n\nx\n"), PARSE_OK);
        std::vector<std::string> emails;
        for (int i = 0; i < record_->nrecip; ++i) emails.push_back(record_->RecipList[i]->RecipEmail);
        EXPECT_EQ(emails, c.emails);
        com_Deallocate(record_.get(), workDir_.c_str());
    }
}

struct CleanCase {
    const char* in;
    const char* out;
};

// CleanAddress keeps valid UTF-8 sequences and drops a byte that starts none. In the last case, a
// quoted local part keeps only the quoted string.
TEST(CleanAddressTest, KeepsUtf8AndDropsStrayBytes) {
    const CleanCase cases[] = {
        {"plain@example.com", "plain@example.com"},
        {"j\xC3\xBCrgen@b\xC3\xBC" "cher.example", "j\xC3\xBCrgen@b\xC3\xBC" "cher.example"},
        {"stray\xE9@example.com", "stray@example.com"},
        {"\"first.last\".x@example.com", "\"first.last\""},
    };
    for (const CleanCase& c : cases) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", c.in);
        CleanAddress(text, sizeof text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

struct DateCase {
    const char* name;
    const char* message;
    int year;  // 0: defaulted to now
    int month;
};

// With no readable Date header, the date comes from the mailbox separator line, or else from the
// last Received header in the file. If neither exists, the current time is used and DateDefaulted
// is set.
TEST_F(HeaderParserTest, DateFallbacks) {
    const DateCase cases[] = {
        {"separator line", "From someone@example.com Sat Jan  3 01:05:34 1996\nSubject: s\n\nx\n", 1996, 1},
        {"separator line with a From header",
         "From Sat Feb  3 01:05:34 1996\nFrom: a@example.com\n\nx\n", 1996, 2},
        {"last Received header",
         "Received: by a; Mon, 2 Feb 1998 10:00:00 +0000\nReceived: by b; Tue, 3 Mar 1998 10:00:00 +0000\n"
         "Subject: s\n\nx\n",
         1998, 3},
        {"an unusable Date header", "Date: tomorrow\nSubject: s\n\nx\n", 0, 0},
        {"nothing at all", "Subject: s\n\nx\n", 0, 0},
    };
    for (const DateCase& c : cases) {
        // Released first, because the record may still hold the previous case's parts.
        com_Deallocate(record_.get(), workDir_.c_str());
        ASSERT_EQ(Parse(c.message), PARSE_OK) << c.name;
        const CalendarTime t = ToCalendar(record_->MsgDate);
        if (c.year) {
            EXPECT_EQ(t.year, c.year) << c.name;
            EXPECT_EQ(t.month, c.month) << c.name;
            EXPECT_EQ(record_->DateDefaulted, 0) << c.name;
        } else {
            EXPECT_EQ(record_->DateDefaulted, 1) << c.name;
            // A defaulted date is the current time, so only a lower bound on the year can be
            // checked.
            EXPECT_GE(t.year, 2024) << c.name;
        }
    }
}

struct SkipCase {
    const char* name;
    const char* message;
};

TEST_F(HeaderParserTest, SkippedAndEmptyMessages) {
    // With gSkipCalendarMsgs set, the message whose type is text/calendar is skipped along with
    // the others.
    gSkipCalendarMsgs = 1;
    const SkipCase cases[] = {
        {"deleted in a Mozilla mailbox", "X-Mozilla-Status: 0009\nSubject: s\n\nx\n"},
        {"calendar message under /D142", "Content-Type: text/calendar\n\nBEGIN:VCALENDAR\n"},
        {"no header lines", "\n\n"},
        {"empty file", ""},
    };
    for (const SkipCase& c : cases) {
        com_Deallocate(record_.get(), workDir_.c_str());
        // Each case expects PARSE_SKIPPED: a status value marking the message deleted, the
        // calendar type, a header block with no lines, and no bytes at all.
        EXPECT_EQ(Parse(c.message), PARSE_SKIPPED) << c.name;
    }
}

// For an empty file the parser releases the record itself. The caller's usual com_Deallocate that
// follows must then find nothing left to free.
TEST_F(HeaderParserTest, EmptyMessageReleasedByParserAndCallerFreesOnce) {
    ASSERT_EQ(Parse(""), PARSE_SKIPPED);
    EXPECT_EQ(record_->nparts, 0);
    // The caller releases as always; the sanitizers see no second free.
    com_Deallocate(record_.get(), workDir_.c_str());
    EXPECT_EQ(record_->PartList[0], nullptr);
}

// The hook lambda captures nothing, so it counts its calls and keeps the last line through these
// globals.
int gHookCalls = 0;
std::string gHookLine;

TEST_F(HeaderParserTest, SubjectLineGoesToTheSkipHook) {
    gLogSubject = 1;
    gHookCalls = 0;
    // With gLogSubject set, the hook receives a line built from the subject and the formatted
    // Date. A non-zero return skips the message.
    SetSkipSubjectHook([](const char* line) {
        ++gHookCalls;
        gHookLine = line;
        return std::strstr(line, "spam") ? 1 : 0;
    });
    EXPECT_EQ(Parse("Subject: hello\nDate: Tue, 11 Sep 2001 04:05:05 +0000\n\nx\n"), PARSE_OK);
    EXPECT_EQ(gHookLine, "RFC subject: hello; Date=9/11/2001 04:05");
    com_Deallocate(record_.get(), workDir_.c_str());
    // The second message has no Date header, yet the hook is still called, and its return of 1
    // turns the parse into PARSE_SKIPPED.
    EXPECT_EQ(Parse("Subject: spam\n\nx\n"), PARSE_SKIPPED);
    EXPECT_EQ(gHookCalls, 2);
}

// Attachment names are looked up only inside gAttachDir. ../secret.txt does not reach the outside
// file, a name that is missing becomes an empty part with .txt appended, and the Attachment-name
// values rename the files found, in order.
TEST_F(HeaderParserTest, ListedAttachmentsReadOnlyBareNamesInsideTheAttachmentDirectory) {
    const std::string dir = workDir_ + "attach/";
    std::filesystem::create_directory(dir);
    std::ofstream(dir + "one.bin") << "first";
    std::ofstream(dir + "two.bin") << "second";
    std::ofstream(workDir_ + "secret.txt") << "secret";
    std::snprintf(gAttachDir, sizeof gAttachDir, "%s", dir.c_str());
    ASSERT_EQ(Parse("Attachment: one.bin, ../secret.txt; two.bin; missing.bin\n"
                    "Attachment-name: First.doc; Second.doc\n\nx\n"),
              PARSE_OK);
    ASSERT_GE(record_->nparts, 4);
    EXPECT_STREQ(record_->PartList[1]->PartName, "First.doc");
    EXPECT_EQ(PartText(1), "first");
    EXPECT_STREQ(record_->PartList[2]->PartName, "Second.doc");
    EXPECT_EQ(PartText(2), "second");
    EXPECT_STREQ(record_->PartList[3]->PartName, "missing.bin.txt");
    EXPECT_EQ(record_->PartList[3]->Len, 0);
    // No part at any index may hold the outside file's bytes.
    for (int i = 1; i < record_->nparts; ++i) EXPECT_EQ(PartText(i).find("secret"), std::string::npos);
}

// With no attachment directory set, full paths in Attachment and FileID lines read no file, and
// the lines stay in the header part.
TEST_F(HeaderParserTest, ListedAttachmentsNeedAnAttachmentDirectory) {
    std::ofstream(workDir_ + "local.txt") << "local";
    ASSERT_EQ(Parse("Attachment: " + workDir_ + "local.txt\nFileID: " + workDir_ + "local.txt\n\nx\n"), PARSE_OK);
    EXPECT_EQ(record_->nparts, 2);  // headers and body only
    EXPECT_NE(PartText(0).find("Attachment: "), std::string::npos);
}

// FileID names the stored file behind the last Attachment entry, here gone.doc, so part 1 receives
// the 12 bytes of stored.dat.
TEST_F(HeaderParserTest, FileIdFillsTheLastListedAttachment) {
    const std::string dir = workDir_ + "attach/";
    std::filesystem::create_directory(dir);
    std::ofstream(dir + "stored.dat") << "stored bytes";
    std::snprintf(gAttachDir, sizeof gAttachDir, "%s", dir.c_str());
    ASSERT_EQ(Parse("Attachment: gone.doc\nFileID: stored.dat\n\nx\n"), PARSE_OK);
    EXPECT_EQ(PartText(1), "stored bytes");
    EXPECT_EQ(record_->PartList[1]->Len, 12);
}

TEST_F(HeaderParserTest, RawCopyHoldsTheCurrentMessageOnly) {
    // gKeepRawRfc keeps the message's raw text as a part. With two messages in one mailbox file,
    // only the first is copied, up to the next separator line.
    gKeepRawRfc = 1;
    const std::string first = "From a@example.com Sat Jan  3 01:05:34 1996\nSubject: one\n\nbody\n\n";
    ASSERT_EQ(Parse(first + "From b@example.com Sun Jan  4 01:05:34 1996\nSubject: two\n\nx\n"), PARSE_OK);
    ASSERT_STREQ(record_->PartList[1]->PartName, "RAWRFC.dat");
    // The empty line before the second separator belongs to the first message, so the copy
    // includes it.
    EXPECT_EQ(PartText(1), first);
    EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(first.size()));
    EXPECT_STREQ(record_->Subject, "one");
}

// Wraps depth message/rfc822 headers, each opening a nested message that holds the next one,
// around a single innermost message.
std::string NestedMessages(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "Subject: level " + std::to_string(i) + "\nContent-Type: message/rfc822\n\n";
    return text + "Subject: innermost\n\nx\n";
}

TEST_F(HeaderParserTest, NestingStopsAtThirtyLevels) {
    // Forty levels still parse. The loop below follows part 1's SubMsg downwards and finds 31
    // levels kept.
    EXPECT_EQ(Parse(NestedMessages(40)), PARSE_OK);
    int depth = 0;
    for (const mdat* r = record_.get(); r->nparts > 1 && r->PartList[1]->SubMsg; r = r->PartList[1]->SubMsg) ++depth;
    EXPECT_EQ(depth, 31);
    // gNestDepth is back at 0, so the parse leaves no nesting count behind for the next message.
    EXPECT_EQ(gNestDepth, 0);
}

}  // namespace
