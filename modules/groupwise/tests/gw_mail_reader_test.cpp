// Mail folders of a seeded mailbox read into message records and handed to
// the target: header fields, recipients, the wrapped body, attachments and
// messages embedded three deep, the folder's filters and the target's
// answers.
#include "com/com_date.h"
#include "gw_dates.h"
#include "gw_mail_reader.h"
#include "gw_mail_capture.h"
#include "gw_wrapped_text.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>

namespace gw_testing {
namespace {

TEST_F(MailReaderTest, TheMailboxFolderBecomesMessageRecords) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    int count = -1, attachments = -1;
    ASSERT_EQ(ConvertListed("Mailbox", &count, &attachments), 0);
    // The sent copy, the appointment and the account-properties item are
    // passed over.
    EXPECT_EQ(capture_.statuses,
              (std::vector<int>{ITEM_CONVERTED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(attachments, 2 + 1);  // the headers part is no attachment
    EXPECT_EQ(totalSeen_, 5);
    EXPECT_NE(Log().find("Sent items skipped: 1"), std::string::npos);
    EXPECT_NE(Log().find("VL Info: skipping message with class: GW.MESSAGE.APPOINTMENT"), std::string::npos);
    EXPECT_NE(Log().find("VL Info: skipping zero length attachment name"), std::string::npos);
    ASSERT_EQ(capture_.written.size(), 2u);

    const Mail& m = capture_.written[0];
    EXPECT_EQ(m.subject, "Quarterly figures");
    EXPECT_EQ(m.sender, "Bob Sender");  // the gateway suffix and its quotes go
    EXPECT_EQ(m.senderEmail, "bob@example.org");
    EXPECT_EQ(m.messageId, "<figures@example.org>");
    EXPECT_EQ(m.priority, PRIORITY_URGENT);
    EXPECT_EQ(m.isPrivate, 1);
    EXPECT_EQ(m.unread, 1);
    EXPECT_EQ(m.recips, (std::vector<std::string>{
                            std::to_string(RECIP_TO) + "|Ann Example|ann@example.org",
                            std::to_string(RECIP_CC) + "|Jörg Cc|joerg@example.org",
                            std::to_string(RECIP_BCC) + "|audit@example.org|audit@example.org"}));
    ASSERT_EQ(m.parts.size(), 3u);
    EXPECT_EQ(m.parts[0].type, PART_TEXT);
    EXPECT_EQ(m.parts[0].name, "Message Text");
    EXPECT_EQ(m.parts[0].bytes, "Dear Ann,\r\nhere are the figures.\r\n" + std::string(80, 'x') + "\r\n" +
                                    std::string(20, 'x') + "\r\n");
    EXPECT_EQ(m.parts[1].type, PART_FILE);
    EXPECT_EQ(m.parts[1].name, "figures.csv");
    EXPECT_EQ(m.parts[1].bytes, "q1;q2\n1;2\n");
    // Three levels of embedded messages, the last with its own attachment.
    const Part* level = &m.parts[2];
    for (const char* subject : {"Level 1", "Level 2", "Level 3"}) {
        ASSERT_EQ(level->type, PART_MESSAGE) << subject;
        EXPECT_EQ(level->nestedSubject, subject);
        ASSERT_EQ(level->nested.size(), 2u) << subject;
        EXPECT_EQ(level->nested[0].type, PART_TEXT);
        level = &level->nested[1];
    }
    EXPECT_EQ(level->name, "deep.txt");
    EXPECT_EQ(level->bytes, "at the bottom");

    // The item after a private, urgent one keeps none of its fields; a
    // priority GroupWise does not know is normal.
    const Mail& plain = capture_.written[1];
    EXPECT_EQ(plain.isPrivate, 0);
    EXPECT_EQ(plain.priority, PRIORITY_NORMAL);
    EXPECT_EQ(plain.unread, 0);
    ASSERT_EQ(plain.parts.size(), 3u);
    EXPECT_EQ(plain.parts[1].type, PART_HEADERS);
    EXPECT_EQ(plain.parts[2].name, "Part.2");
}

TEST_F(MailReaderTest, SwitchesChooseItemsAndAttachments) {
    struct Case {
        const char* switches;
        std::vector<int> statuses;
        std::vector<size_t> parts;  // of each item written
    };
    const Case cases[] = {
        {"/CBO^5", {ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED}, {3}},
        {"/NOATTACH", {ITEM_CONVERTED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED}, {1, 1}},
        // Past the folder's count until the items run out: none is failed.
        {"/D67^/NOATTACH", {ITEM_CONVERTED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED}, {1, 1}},
        {"/D31^/D80", {ITEM_CONVERTED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED}, {3, 1}},
        {"/D53^/D144", {ITEM_CONVERTED, ITEM_CONVERTED, ITEM_CONVERTED, ITEM_SKIPPED, ITEM_CONVERTED}, {3, 1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        ResetGwSettings();
        Switches(c.switches);
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        capture_ = {};
        ASSERT_EQ(ConvertListed("Mailbox"), 0);
        EXPECT_EQ(capture_.statuses, c.statuses);
        std::vector<size_t> parts;
        for (const Mail& m : capture_.written) parts.push_back(m.parts.size());
        EXPECT_EQ(parts, c.parts);
        Logoff(0);
    }
}

// /LSUB logs a summary line per item and per embedded message, with the
// local date as GroupWise gave it.
TEST_F(MailReaderTest, SummaryLinesShowItemsAndEmbeddedMessages) {
    Switches("/LSUB");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ASSERT_EQ(ConvertListed("Mailbox"), 0);
    const std::string log = Log();
    for (const char* line : {"GW: sender=Bob Sender, senderemail=bob@example.org, subject=Quarterly figures, "
                             "date=7/1/2024 10:15, priority=2, boxtype=1, class=GW.MESSAGE.MAIL\n",
                             "GW: sender=Carl, subject=Level 1, date=6/30/2024 09:00\n",
                             "GW: sender=Dora, subject=Level 2, date=0/0/0 00:00\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// An item the mail reader passes over on purpose leaves a line naming it and
// saying why.
TEST_F(MailReaderTest, ASkippedItemSaysWhichAndWhy) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ASSERT_EQ(ConvertListed("Mailbox", nullptr, nullptr, CaptureOutput, CaptureStatus, "Plain"), 0);
    const std::string log = Log();
    for (const char* line : {"VL Info: message skipped, it does not hold the search text: Quarterly figures\n",
                             "VL Info: skipping GroupWise's account settings item GWOpenAccountProperties\n",
                             "VL Info: skipping message with class: GW.MESSAGE.APPOINTMENT\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    ASSERT_EQ(capture_.written.size(), 1u);
    EXPECT_EQ(capture_.written[0].subject, "Plain note");
}

// The target's answer counts: an item it did not write is skipped and stays
// in GroupWise under /DELETEGWMSG; a written one is deleted; a stop ends the
// folder.
TEST_F(MailReaderTest, TargetAnswersDecideReportsAndDeletion) {
    // A mailbox of its own: this test deletes items.
    const fs::path copy = Dir() + "po";
    fs::copy(Seeded(kMailJson, "mail"), copy, fs::copy_options::recursive);
    gw::SetPostOffice(copy.string() + "/");
    Switches("/DELETEGWMSG");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    capture_.answer = OUTPUT_NOT_WRITTEN;
    int count = -1;
    ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>(5, ITEM_SKIPPED)));

    capture_ = {};
    capture_.answer = OUTPUT_STOP_JOB;
    ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_SKIPPED}));

    capture_ = {};
    ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
    EXPECT_EQ(count, 2);
    Logoff(0);
    // Only the two written items left the mailbox.
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    capture_ = {};
    ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>(3, ITEM_SKIPPED)));
}

TEST_F(MailReaderTest, AnItemKeepsAtMost500Parts) {
    std::string json =
        R"({"default_user": "ann", "users": [{"id": "ann", "name": "Ann", "email": "ann@example.org",
            "password": "ann-pw", "mailbox": {"folders": [{"name": "Bulk", "items": [{"subject": "many",
            "body": "see the files", "attachments": [)";
    for (int i = 1; i <= 600; ++i) json += std::string(i > 1 ? "," : "") + R"({"name": "f)" + std::to_string(i) + R"(.txt", "text": "x"})";
    json += "]}]}]}}]}";
    const fs::path description = Dir() + "bulk.json";
    std::ofstream(description) << json;
    gw::SetPostOffice(Seeded(description.string(), "bulk"));
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    int count = -1, attachments = -1;
    ASSERT_EQ(ConvertListed("Bulk", &count, &attachments), 0);
    ASSERT_EQ(capture_.written.size(), 1u);
    EXPECT_EQ(capture_.written[0].parts.size(), static_cast<size_t>(MAX_PARTS));
    EXPECT_EQ(capture_.written[0].parts.back().name, "f499.txt");
    EXPECT_EQ(attachments, MAX_PARTS - 1);
}

TEST_F(MailReaderTest, AClientFaultEndsTheAttachmentsOnly) {
    gw::Faults().attachmentFaultAt = 2;  // the nameless attachment's turn
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    int count = -1;
    ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_FALSE(capture_.written.empty());
    EXPECT_EQ(capture_.written[0].parts.size(), 2u);
    EXPECT_NE(Log().find("VL Warning: 2 attachments left unread after a fault in the GroupWise client"),
              std::string::npos);
}

// Dates are local to the machine GroupWise runs on and arrive as UTC, in
// two-second steps.
TEST_F(MailReaderTest, DatesArriveAsUtcInEveryZone) {
    struct Case {
        const char* zone;
        FILETIME utc;
    };
    const Case cases[] = {{"America/New_York", Utc(7, 1, 2024, 14, 15, 30)},
                          {"Asia/Kolkata", Utc(7, 1, 2024, 4, 45, 30)},
                          {"UTC", Utc(7, 1, 2024, 10, 15, 30)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ZoneScope zone(c.zone);
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        capture_ = {};
        ASSERT_EQ(ConvertListed("Mailbox"), 0);
        ASSERT_FALSE(capture_.written.empty());
        EXPECT_TRUE(Same(capture_.written[0].date, c.utc));
        Logoff(0);
    }
}

// Dates outside the DOS years keep their day and time; only no date gives none.
TEST(GwDateTest, DatesOutsideTheDosYearsKeepTheirDay) {
    const ZoneScope zone("UTC");
    Settings().zone = LocalZoneBiases();
    for (const com::CivilTime t : {com::CivilTime{1965, 3, 14, 9, 30, 0}, com::CivilTime{1979, 12, 31, 23, 0, 0},
                                   com::CivilTime{2108, 1, 1, 0, 0, 0}}) {
        com::DATE date = 0;
        ASSERT_TRUE(com::CivilToDate(t, &date));
        FILETIME out{};
        ASSERT_TRUE(GwDateToUtc(date, &out)) << t.year;
        EXPECT_TRUE(Same(out, Utc(t.month, t.day, t.year, t.hour, t.minute, 0))) << t.year;
    }
    FILETIME out{1, 1};
    EXPECT_FALSE(GwDateToUtc(0, &out));  // no date at all
    EXPECT_EQ(out.dwLowDateTime | out.dwHighDateTime, 0u);
}

TEST(WriteWrappedTextTest, LinesEndInCrLfAndBreakAt80Bytes) {
    const std::string words = std::string(70, 'a') + " " + std::string(20, 'b');
    const std::string umlauts = std::string(79, 'c') + "\xC3\xBC" + "d";  // ü straddles byte 80
    struct Case {
        std::string text, written;
    } cases[] = {
        {std::string(100, 'x'), std::string(80, 'x') + "\r\n" + std::string(20, 'x') + "\r\n"},
        {words, std::string(70, 'a') + "\r\n" + std::string(20, 'b') + "\r\n"},
        {"one\r\ntwo\n\nlast", "one\r\ntwo\r\n\r\nlast\r\n"},
        {umlauts, std::string(79, 'c') + "\r\n\xC3\xBC" "d\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrittenBy(WriteWrappedText, c.text), c.written) << c.text;
    }
    // A long body is cut where its base64 copy of an attachment begins.
    const std::string body = "text\nContent-Transfer-Encoding: BASE64\n" + std::string(200000, 'A');
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(WriteWrappedText(body, file));
    EXPECT_EQ(std::ftell(file), 6);
    std::fclose(file);
}

}  // namespace
}  // namespace gw_testing

namespace gw_testing {
namespace {

// Sent items come from the "(SENT)" query, the mailbox's sent copy among
// them; recipients keep their addresses and every attachment is a file.
TEST_F(MailReaderTest, SentItemsComeFromTheSentQuery) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    int count = -1, attachments = -1;
    ASSERT_EQ(ConvertListed("Sent Items", &count, &attachments), 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(attachments, 1);
    ASSERT_EQ(capture_.written.size(), 2u);
    const Mail* report = &capture_.written[0];
    if (report->subject != "Report sent") report = &capture_.written[1];
    ASSERT_EQ(report->subject, "Report sent");
    EXPECT_EQ(report->sender, "Ann Example");
    EXPECT_TRUE(Same(report->date, Utc(2, 1, 2024, 9, 30, 0)));
    EXPECT_EQ(report->recips, (std::vector<std::string>{std::to_string(RECIP_TO) + "|bob|bob@example.org",
                                                        std::to_string(RECIP_CC) + "|Carl Copy|carl@example.org"}));
    ASSERT_EQ(report->parts.size(), 2u);
    EXPECT_EQ(report->parts[0].bytes, "the report\r\n");
    EXPECT_EQ(report->parts[1].type, PART_FILE);
    EXPECT_EQ(report->parts[1].name, "mime.822");

    // /SENT reads every mail folder through the query.
    Logoff(0);
    Switches("/SENT");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    capture_ = {};
    ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
    EXPECT_EQ(count, 2);
}

// A /GWQUERY expression reads every mail folder through the query, as the
// sent items are read: items GroupWise did not send need /D53.
TEST_F(MailReaderTest, AQueryExpressionReadsItsItems) {
    for (const auto& [switches, status] : {std::pair{"/GWQUERY^SUBJECT CONTAINS 'Kick'", ITEM_SKIPPED},
                                           std::pair{"/GWQUERY^SUBJECT CONTAINS 'Kick'^/D53", ITEM_CONVERTED}}) {
        SCOPED_TRACE(switches);
        ResetGwSettings();
        Switches(switches);
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        capture_ = {};
        ASSERT_EQ(ConvertListed("Mailbox"), 0);
        EXPECT_EQ(capture_.statuses, (std::vector<int>{status}));
        if (status == ITEM_CONVERTED) {
            ASSERT_EQ(capture_.written.size(), 1u);
            EXPECT_EQ(capture_.written[0].subject, "Kick-off notes");
        } else {
            EXPECT_NE(Log().find("VL Info: message skipped, it was not sent from this mailbox (/D53 reads it): "
                                 "Kick-off notes\n"),
                      std::string::npos)
                << Log();
        }
        Logoff(0);
    }
}

// An unreadable deleted item is failed and the trash read on; the counts
// say what was handed on, and a target that does not write an item leaves
// it skipped.
TEST_F(MailReaderTest, TrashItemsAreReadOnPastAnUnreadableOne) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    int count = -1, attachments = -1;
    ASSERT_EQ(ConvertListed("Trash", &count, &attachments), 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED}));
    ASSERT_EQ(capture_.written.size(), 2u);
    const Mail& gone = capture_.written[0];
    EXPECT_EQ(gone.subject, "Thrown away");
    EXPECT_EQ(gone.senderEmail, "carl@example.org");
    EXPECT_EQ(gone.priority, PRIORITY_LOW);
    EXPECT_EQ(gone.recips, (std::vector<std::string>{std::to_string(RECIP_CC) + "|Ann Example|ann@example.org"}));
    ASSERT_EQ(gone.parts.size(), 2u);
    EXPECT_EQ(gone.parts[1].type, PART_HEADERS);
    EXPECT_EQ(attachments, 0);

    ExpectFirstUnreadableThenNoneWritten("Trash", "recipients", "VL Warning: Cannot find recipients", ITEM_FAILED);
}

TEST(CleanFromTextTest, RecipientNamesOfSentAndDeletedItems) {
    const std::pair<std::string, std::string> cases[] = {
        {"TO: bob.sender", "bob"},
        {"TO: " + std::string(300, 'x'), ""},
        {"Ann Example; Team", "Ann Example"},
        {"\"Carl Copy\".example", "Carl Copy"},
        {"Plain", "Plain"},
    };
    for (const auto& [text, cleaned] : cases) {
        std::string name = text;
        CleanFromText(name);
        EXPECT_EQ(name, cleaned) << text;
    }
}

}  // namespace
}  // namespace gw_testing

namespace gw_testing {
namespace {

// A listed item the store does not give, or an attachment that cannot be
// saved, fails its item with an error naming it; the folder goes on.
TEST_F(MailReaderTest, AnItemReadShortIsFailedNotSkipped) {
    struct Case {
        const char* fault;
        std::vector<int> statuses;
        int written;
        const char* error;
    } cases[] = {
        {"countextra", {ITEM_CONVERTED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED, ITEM_FAILED}, 2,
         "VL Error: unable to retrieve item 6"},
        {"attachsave", {ITEM_FAILED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_SKIPPED, ITEM_CONVERTED}, 1,
         "VL Error: Unable to save the attachment figures.csv to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        gw::ResetFaults();
        if (std::string(c.fault) == "countextra") gw::Faults().extraCount = 1;
        else gw::Faults().failAttachmentSave = 1;
        std::remove((Dir() + "vlmaster.log").c_str());
        capture_ = {};
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        int count = -1;
        ASSERT_EQ(ConvertListed("Mailbox", &count), 0);
        Logoff(0);
        EXPECT_EQ(capture_.statuses, c.statuses);
        EXPECT_EQ(count, c.written);
        EXPECT_NE(Log().find(c.error), std::string::npos) << Log();
    }
}

}  // namespace
}  // namespace gw_testing
