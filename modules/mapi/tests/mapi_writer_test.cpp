// The mail writer over a new PST: items written through InitWrite, WriteMsg
// and CloseWrite and read back through the module's own reader, the answers
// to failing calls, the PST roll-over.
#include "hex_bytes.h"
#include "mapi_handles.h"
#include "mapi_mail_writer.h"
#include "mapi_named_props.h"
#include "mapi_recipient_writer.h"
#include "mapi/mapi_text.h"
#include "mapi_write_fixture.h"

#include <cjson/cJSON.h>
#include <ole/ole.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using mapi_testing::Back;
using mapi_testing::MapiWriterTest;

// The body's LF line ends come back as CR LF, and both files come back as parts of type 0. The
// content id of logo.png does not change how it reads back, and the record's own subject and
// recipients are left as they were.
TEST_F(MapiWriterTest, AMessageComesBackWithItsBodyRecipientsAndAttachments) {
    OpenTarget("");
    Record("Plans \u00e9t\u00e9", {{"Message Text", PART_TEXT, "line one\nline two\n"},
                                   {"a.txt", PART_FILE, "ab"},
                                   {"logo.png", PART_FILE, "PNG", "logo@x"}});
    ASSERT_EQ(Write(), WRITE_OK);
    EXPECT_STREQ(record_.Subject, "Plans \u00e9t\u00e9") << "the record is left as it was";
    EXPECT_STREQ(record_.RecipList[0]->RecipName, "Bob");
    ReadInbox();
    ASSERT_EQ(Back().subjects, std::vector<std::string>{"Plans \u00e9t\u00e9"});
    const std::vector<std::string> parts = {"Plans \u00e9t\u00e9: Message Text|1|line one\r\nline two\r\n",
                                            "Plans \u00e9t\u00e9: a.txt|0|ab",
                                            "Plans \u00e9t\u00e9: logo.png|0|PNG"};
    EXPECT_EQ(Back().parts, parts);
    // The numbers are the recipient types as the reader hands them on.
    const std::vector<std::string> recips = {"Plans \u00e9t\u00e9: 3|Bob|bob@example.com",
                                             "Plans \u00e9t\u00e9: 11|Cy|cy@example.com"};
    EXPECT_EQ(Back().recips, recips);
}

// A message is found again by its Message-ID, keeps an empty file as an
// attachment, and says where replies go as its Reply-To field did.
TEST_F(MapiWriterTest, MessageIdEmptyFilesAndReplyRecipientsArrive) {
    OpenTarget("");
    // The encoded-word name in Reply-To is decoded. Its folded second line becomes a second reply
    // recipient, with the bare address as its name.
    Record("kept", {{"Internet Headers.txt", PART_HEADERS,
                     "Subject: kept\r\nReply-To: =?UTF-8?Q?H=C3=A9l=C3=A8ne?= <helene@example.com>,\r\n"
                     " desk@example.com\r\nX-Other: 1\r\n"},
                    {"Message Text", PART_TEXT, "x\n"},
                    {"empty.gif", PART_FILE, ""},
                    {"Plans.eml", PART_FILE, "Subject: Plans\r\n\r\nx\r\n"}});
    std::strcpy(record_.MessageId, "<kept.1@example.com>");
    ASSERT_EQ(Write(), WRITE_OK);
    Record("placeholder", {{"Message Text", PART_TEXT, "y\n"}});
    std::strcpy(record_.MessageId, "No Message ID");  // the reader's word for none
    ASSERT_EQ(Write(), WRITE_OK);

    // The writer is closed and logged off so that mapidump reads a finished file.
    CloseWrite(0);
    Logoff(1);
    ResetWriteTarget();

    // The message as the store holds it.
    const ProgramRun dump = RunProgram(VELMORA_PROGRAM_DIR "/mapidump", {dir_ + "a.pst", dir_ + "dump.json"},
                                       dir_ + "dump.log");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(mapi_testing::ReadWhole(dir_ + "dump.json").c_str()),
                                                               cJSON_Delete);
    // Every message's properties, wherever its folder lies.
    std::string names, entries, messageIds, mimeTags;
    // Gives a property's string value, or an empty string when the property is missing or is not a
    // string.
    const auto text = [](const cJSON* props, const char* tag) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(props, tag);
        return std::string(cJSON_IsString(v) ? v->valuestring : "");
    };
    // Visits every node of the dump. Any object with a "messages" member adds each message's
    // Message-ID, followed by "|", to messageIds. Only the message titled "kept" fills names,
    // entries and mimeTags.
    const std::function<void(const cJSON*)> walk = [&](const cJSON* node) {
        const cJSON* messages = cJSON_IsObject(node) ? cJSON_GetObjectItemCaseSensitive(node, "messages") : nullptr;
        for (const cJSON* m = messages ? messages->child : nullptr; m; m = m->next) {
            const cJSON* props = cJSON_GetObjectItemCaseSensitive(m, "props");
            messageIds += text(props, "0x1035001E") + "|";
            if (text(props, "0x0037001F") != "kept") continue;
            names = text(props, "0x0050001F");
            entries = FromHex(text(props, "0x004F0102"));
            const cJSON* attachments = cJSON_GetObjectItemCaseSensitive(m, "attachments");
            for (const cJSON* a = attachments ? attachments->child : nullptr; a; a = a->next) {
                const cJSON* attach = cJSON_GetObjectItemCaseSensitive(a, "props");
                mimeTags += text(attach, "0x3707001F") + "=" + text(attach, "0x370E001E") + ";";
            }
        }
        for (const cJSON* c = node ? node->child : nullptr; c; c = c->next) walk(c);
    };
    walk(root.get());
    EXPECT_EQ(names, "H\u00e9l\u00e8ne;desk@example.com");
    const std::vector<mapi::BYTE> helene = OneOffEntryId("H\u00e9l\u00e8ne", "SMTP", "helene@example.com");
    const std::vector<mapi::BYTE> desk = OneOffEntryId("desk@example.com", "SMTP", "desk@example.com");
    // Builds the expected flat entry list: a count of 2, a 4-byte total filled in below, then each
    // id after a 4-byte length and padded to a multiple of 4. A 45-byte id would get (4-45%4)%4 =
    // 3 zero bytes. flat[4] takes the total minus the first 8 bytes, and only the low byte of each
    // length is set, so every id here must be under 256 bytes.
    std::string flat = std::string("\2\0\0\0", 4) + std::string(4, '\0');
    for (const auto& id : {helene, desk}) {
        flat += std::string(1, static_cast<char>(id.size())) + std::string(3, '\0') + std::string(id.begin(), id.end());
        flat += std::string((4 - id.size() % 4) % 4, '\0');
    }
    flat[4] = static_cast<char>(flat.size() - 8);
    EXPECT_EQ(entries, flat) << "a flat entry list of two one-off ids";
    // The empty GIF gets no MIME tag, while the attached .eml is tagged message/rfc822.
    EXPECT_EQ(mimeTags, "empty.gif=;Plans.eml=message/rfc822;") << "an attached message says its type";
    EXPECT_NE(messageIds.find("<kept.1@example.com>|"), std::string::npos) << messageIds;
    // "No Message ID" never reaches the store, and the reader then hands on an empty Message-ID
    // for that message.
    EXPECT_EQ(messageIds.find("No Message ID"), std::string::npos) << messageIds;

    ReadInbox();
    EXPECT_EQ(Back().subjects, (std::vector<std::string>{"kept", "placeholder"}));
    EXPECT_EQ(Back().messageIds, (std::vector<std::string>{"<kept.1@example.com>", ""}));
    // The empty file reads back as a part with no content.
    EXPECT_NE(std::find(Back().parts.begin(), Back().parts.end(), "kept: empty.gif|0|"), Back().parts.end());
}

// A message's importance arrives, and where it says nothing its priority
// stands in: a message marked only by X-Priority or "Priority: urgent"
// shows high (and urgent) in the store, one marked only low shows low.
TEST_F(MapiWriterTest, ImportanceArrivesAndPriorityStandsInForIt) {
    OpenTarget("");
    struct Case {
        const char* subject;
        int importance, priority;
    } const cases[] = {{"high", IMPORTANCE_HIGH, PRIORITY_NORMAL}, {"low", IMPORTANCE_LOW, PRIORITY_NORMAL},
                       {"urgent only", IMPORTANCE_NORMAL, PRIORITY_URGENT},
                       {"not urgent only", IMPORTANCE_NORMAL, PRIORITY_LOW},
                       {"low but urgent", IMPORTANCE_LOW, PRIORITY_URGENT},
                       {"plain", IMPORTANCE_NORMAL, PRIORITY_NORMAL}};
    // Each case is written once with its importance and priority. The pairs read back are compared
    // after sorting, so the order in which items are read does not matter.
    for (const Case& c : cases) {
        Record(c.subject, {{"Message Text", PART_TEXT, "x\n"}});
        record_.Importance = c.importance;
        record_.Priority = c.priority;
        ASSERT_EQ(Write(), WRITE_OK) << c.subject;
    }
    ReadInbox();
    const auto item = [](const char* subject, int importance, int priority) {
        return std::string(subject) + ": " + std::to_string(importance) + "|" + std::to_string(priority);
    };
    std::vector<std::string> read = Back().importances;
    // Whole strings are sorted, so "low but urgent: ..." comes before "low: ...": the space after
    // "low" sorts before the colon.
    std::sort(read.begin(), read.end());
    // Priority stands in only where importance is normal. Urgent raises the item to high, and low
    // priority lowers it to low and then reads back as normal priority. A low importance is kept
    // next to an urgent priority.
    EXPECT_EQ(read, (std::vector<std::string>{item("high", IMPORTANCE_HIGH, PRIORITY_NORMAL),
                                              item("low but urgent", IMPORTANCE_LOW, PRIORITY_URGENT),
                                              item("low", IMPORTANCE_LOW, PRIORITY_NORMAL),
                                              item("not urgent only", IMPORTANCE_LOW, PRIORITY_NORMAL),
                                              item("plain", IMPORTANCE_NORMAL, PRIORITY_NORMAL),
                                              item("urgent only", IMPORTANCE_HIGH, PRIORITY_URGENT)}));
}

TEST_F(MapiWriterTest, WrittenItemsCarryTheMarkerThatReadersPassOver) {
    OpenTarget("");
    Record("marked", {{"Message Text", PART_TEXT, "x\n"}});
    ASSERT_EQ(Write(), WRITE_OK);
    // With /VIAVL^NO^ the reader passes over marked items, so nothing is handed on and the one
    // status recorded is ITEM_MARKER_FILTERED.
    ReadInbox("a.pst", "/VIAVL^NO^");
    EXPECT_TRUE(Back().subjects.empty());
    EXPECT_EQ(Back().statuses, std::vector<int>{ITEM_MARKER_FILTERED});
}

TEST_F(MapiWriterTest, BodiesAsTheWriterBuildsThem) {
    struct BodyCase {
        const char* name;
        std::string switches;
        std::vector<Part> parts;
        std::vector<std::string> expected;  // parts read back
    };
    // Bodies come back as written, with CR LF line ends; the reader adds an
    // empty text body beside an HTML one, and a charset declaration to an
    // HTML body that has none.
    const std::string html = "b: HTML Part|9|<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n";
    // Cases to note: an HTML part of three bytes is joined to the text body instead of becoming
    // the HTML body. In the last case the byte 0x96 is not valid UTF-8 and becomes U+FFFD (EF BF
    // BD) alone, while the Cyrillic letters before it and the text after it are kept.
    const std::vector<BodyCase> cases = {
        {"a text part joined into an HTML body shows as text", "",
         {{"HTML Part", PART_HTML, "<p>hi</p>\n"}, {"Inline.txt", PART_INLINE, "<script>x</script>\n"}},
         {html + "<p>hi</p>\r\n<html>\r\n&lt;script&gt;x&lt;/script&gt;<BR>\r\n</html>\r\n",
          "b: Message Text|1|"}},
        {"an HTML part of 3 bytes leaves a text body", "",
         {{"Message Text", PART_TEXT, "plain\n"}, {"HTML Part", PART_HTML, "<p>"}},
         {"b: Message Text|1|plain\r\n<p>"}},
        {"a second HTML part is attached", "",
         {{"HTML Part", PART_HTML, "<p>one</p>\n"}, {"HTML Part", PART_HTML, "<p>two</p>\n"}},
         {html + "<p>one</p>\r\n", "b: Message Text|1|", "b: HTML Attachment.html|0|<p>two</p>\n"}},
        {"a text body beside an HTML one is attached", "",
         {{"Message Text", PART_TEXT, "plain\n"}, {"HTML Part", PART_HTML, "<p>rich</p>\n"}},
         {html + "<p>rich</p>\r\n", "b: Message Text|1|", "b: Message Text.txt|0|plain\n"}},
        {"/D28 leaves it out", "/D28^",
         {{"Message Text", PART_TEXT, "plain\n"}, {"HTML Part", PART_HTML, "<p>rich</p>\n"}},
         {html + "<p>rich</p>\r\n", "b: Message Text|1|"}},
        {"a byte that is not UTF-8 costs only itself", "",
         {{"Message Text", PART_TEXT, "\xD0\x9F\xD1\x80\xD0\xB8\x96 Ivan\nbye\n"}},
         {"b: Message Text|1|\xD0\x9F\xD1\x80\xD0\xB8\xEF\xBF\xBD Ivan\r\nbye\r\n"}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown and SetUp give each case a fresh directory, PST, settings and Back(), so the
        // parts of one case never mix with another's.
        TearDown();
        SetUp();
        OpenTarget(c.switches);
        Record("b", c.parts);
        ASSERT_EQ(Write(), WRITE_OK);
        ReadInbox();
        EXPECT_EQ(Back().parts, c.expected);
    }
}

TEST_F(MapiWriterTest, AnEmbeddedMessageIsWrittenInsideItsAttachment) {
    OpenTarget("");
    Record("outer", {{"Message Text", PART_TEXT, "see inner\n"}});
    // The message part is built by hand. The sub-message is tied to the part's index before nparts
    // is raised, and its own part file is named from the inner record.
    mdat_part* part = com_AllocPart(&record_);
    part->PartType = PART_MESSAGE;
    mdat* inner = com_AllocSubMsg(&record_, record_.nparts);
    ASSERT_NE(inner, nullptr);
    part->SubMsg = inner;
    ++record_.nparts;
    std::strcpy(inner->Subject, "inner");
    AddPart(*inner, {"Message Text", PART_TEXT, "inner text\n"});
    ASSERT_EQ(Write(), WRITE_OK);
    ReadInbox();
    ASSERT_EQ(Back().parts.size(), 2u);
    // The embedded message reads back as a part with no name, type 14 and the inner subject,
    // because BackOutput shows a sub-message by its subject.
    EXPECT_EQ(Back().parts[1], "outer: |14|inner");
}

TEST_F(MapiWriterTest, FailingCallsLeaveTheItemForALaterRun) {
    struct FaultCase {
        const char* name;
        std::string knobs;  // applied after the folder is open
        int answer;
        const char* logged;
    };
    // CreateMessage is retried: two failures still give WRITE_OK with a retry logged, while three
    // give WRITE_ITEM_FAILED. A full store answers WRITE_TARGET_REFUSES instead of an item
    // failure.
    const std::vector<FaultCase> cases = {
        {"CreateMessage fails three times", "createmsg=3", WRITE_ITEM_FAILED, "timeout on CreateMessage"},
        {"CreateMessage fails twice", "createmsg=2", WRITE_OK, "retrying"},
        {"the first SetProps fails", "setprops=1", WRITE_ITEM_FAILED, "in WriteExchMsg, value"},
        {"SaveChanges fails for a reason other than room", "savemsg=1", WRITE_ITEM_FAILED, "unable to SaveChanges"},
        {"the store is full", "storecap=1", WRITE_TARGET_REFUSES,
         "VL Error: Exchange database full, aborting conversion"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OpenTarget("");
        Record("f", {{"Message Text", PART_TEXT, "x\n"}});
        // The knob names are mapped onto the fault fields by hand; a knob not listed here sets
        // nothing.
        if (c.knobs == "createmsg=3") mapi::Faults().failCreateMessage = 3;
        if (c.knobs == "createmsg=2") mapi::Faults().failCreateMessage = 2;
        if (c.knobs == "setprops=1") mapi::Faults().failSetProps = 1;
        if (c.knobs == "savemsg=1") mapi::Faults().failSaveMessage = 1;
        if (c.knobs == "storecap=1") mapi::Faults().storeSizeCap = 1;
        EXPECT_EQ(Write(), c.answer);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        // The faults are cleared before the read so that the reader's own calls do not fail.
        mapi::Faults() = mapi::FaultKnobs{};
        ReadInbox();
        EXPECT_EQ(Back().subjects.size(), c.answer == WRITE_OK ? 1u : 0u) << "nothing half written stays";
    }
}

TEST_F(MapiWriterTest, ThePstRollsOverIntoNumberedFiles) {
    // Items of one unit each: a file takes three before its size passes 2.
    OpenTarget("/MAXPST^2^");
    // Seven 801-byte bodies, at three per file, land as 3, 3 and 1 items in a.pst, a2.pst and
    // a3.pst.
    for (int i = 1; i <= 7; ++i) {
        Record("m" + std::to_string(i), {{"Message Text", PART_TEXT, std::string(800, 'x') + "\n"}});
        ASSERT_EQ(Write(), WRITE_OK) << i;
    }
    std::vector<std::string> all;
    for (const char* name : {"a.pst", "a2.pst", "a3.pst"}) {
        ReadInbox(name);
        // ReadInbox clears subjects for each file, so each count covers that file alone, while all
        // gathers every file's subjects in order.
        all.insert(all.end(), Back().subjects.begin(), Back().subjects.end());
        EXPECT_EQ(Back().subjects.size(), std::string(name) == "a3.pst" ? 1u : 3u) << name;
    }
    EXPECT_EQ(all, (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6", "m7"})) << "none lost or doubled";
    EXPECT_FALSE(std::filesystem::exists(dir_ + "a4.pst"));

}

// Contacts, calendar entries and tasks count towards /MAXPST as mail does,
// and a job of each class goes on in the class's folder of the next file.
TEST_F(MapiWriterTest, EveryClassOfItemRollsOverIntoNumberedFiles) {
    struct Case {
        int folderClass, objectType;
        const char* folder;
    };
    const Case cases[] = {{FCLASS_CONTACTS, OBJ_CONTACT, "Contacts"},
                          {FCLASS_CALENDAR, OBJ_APPT, "Calendar"},
                          {FCLASS_TASKS, OBJ_TASK, "Tasks"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TearDown();
        SetUp();
        // The target is opened by hand rather than through OpenTarget, so that each class's own
        // folder and class reach InitWrite.
        com_UpdateParams("/MAXPST^2^");
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%sa.pst", dir_.c_str());
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr), LOGON_OK);
        ASSERT_EQ(InitWrite(&record_, c.folder, 1, c.folderClass), INITWRITE_READY) << Log();
        for (int i = 1; i <= 7; ++i) {
            com_Deallocate_All(&record_, work_.c_str());
            record_.ObjectType = c.objectType;
            const std::string name = "item " + std::to_string(i);
            com_strncpy(record_.ApptTitle, name.c_str(), sizeof record_.ApptTitle - 1);
            com_strncpy(record_.LastName, name.c_str(), sizeof record_.LastName - 1);
            com_strncpy(record_.DisplayName, name.c_str(), sizeof record_.DisplayName - 1);
            // The same raw FILETIME start and end are used for every item, so only the item count
            // decides when the file rolls over.
            record_.StartDate = {0xD53E8000, 0x01D9A000};
            record_.EndDate = {0x1DCD6500 + 0xD53E8000u, 0x01D9A000};
            if (c.objectType == OBJ_TASK) record_.ApptType = APPT_TODO;
            // i is passed as each item's number.
            ASSERT_EQ(WriteMsg(&record_, "", work_.c_str(), i), WRITE_OK) << i << Log();
        }
        CloseWrite(c.folderClass);
        Logoff(1);
        // Three items a file: the fourth finds the first file past 2 units.
        for (const auto& [file, items] : std::vector<std::pair<std::string, int>>{{"a.pst", 3}, {"a2.pst", 3}, {"a3.pst", 1}}) {
            std::snprintf(database, sizeof database, "%s%s", dir_.c_str(), file.c_str());
            ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 1, 0, "OUTLOOK", nullptr), LOGON_OK);
            mapi_testing::Listed().clear();
            GetFolderNames("", mapi_testing::Collect);
            // A folder's listing line holds "{VL:" followed by its item count, so "^Tasks {VL:3:"
            // matches a Tasks folder holding three items.
            const std::string wanted = std::string("^") + c.folder + " {VL:" + std::to_string(items) + ":";
            EXPECT_TRUE(std::any_of(mapi_testing::Listed().begin(), mapi_testing::Listed().end(),
                                    [&](const std::string& line) { return line.find(wanted) != std::string::npos; }))
                << file << " holds " << items << ": " << ::testing::PrintToString(mapi_testing::Listed());
            Logoff(1);
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ + "a4.pst"));
    }
}

TEST_F(MapiWriterTest, ARollOverThatCannotOpenTheNewFileStopsTheJob) {
    // A directory named a2.pst sits where the roll-over puts its next file, so the Logon to that
    // file fails.
    std::filesystem::create_directories(dir_ + "a2.pst");  // not a file Logon can use
    OpenTarget("/MAXPST^1^");
    for (int i = 1; i <= 2; ++i) {
        Record("m" + std::to_string(i), {{"Message Text", PART_TEXT, "x\n"}});
        ASSERT_EQ(Write(), WRITE_OK) << i;
    }
    Record("m3", {{"Message Text", PART_TEXT, "x\n"}});
    EXPECT_EQ(Write(), WRITE_TARGET_REFUSES) << "never written into a closed folder";
    EXPECT_NE(Log().find("VL Error: unable to continue in the new PST file"), std::string::npos);
    ReadInbox();
    // m3 is in no file: a.pst keeps exactly the two items written before it.
    EXPECT_EQ(Back().subjects, (std::vector<std::string>{"m1", "m2"}));
}

TEST_F(MapiWriterTest, AReadOnlyPstIsRefusedAtTheFolder) {
    // A PST file of Outlook's own (read through libpff) opens but takes no items.
    const std::string real = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/dist-list.pst";
    if (!std::filesystem::exists(real)) FAIL() << "no real PST file in " << real;
    // The file is copied first, so the source data itself is never opened for writing.
    std::filesystem::copy_file(real, dir_ + "real.pst");
    com_UpdateParams("");
    char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
    std::snprintf(database, sizeof database, "%sreal.pst", dir_.c_str());
    ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr), LOGON_OK);
    // Logon succeeds; only InitWrite refuses the store, and it logs why.
    EXPECT_EQ(InitWrite(&record_, "Inbox", 1, FCLASS_MAIL), INITWRITE_FAILED);
    EXPECT_NE(Log().find("VL Error: the target store is read-only"), std::string::npos);
}

// "Case" and "case" are one folder of a PST: the second source folder
// written there is named in a warning; a folder written again is not.
TEST_F(MapiWriterTest, TwoSourceFoldersInOnePstFolderAreNamed) {
    OpenTarget("");
    // Of "Case" twice and "case" once, the warning names only the pair that differs in case, and
    // names the first one, Case, as the target. Neither the repeat of "Case" nor the Inbox opened
    // at logon is named.
    for (const char* folder : {"Case", "Projects", "Case", "case"})
        ASSERT_EQ(InitWrite(&record_, folder, 1, FCLASS_MAIL), INITWRITE_READY) << folder;
    const std::string log = Log();
    EXPECT_NE(log.find("VL Warning: folders Case and case are written into one target folder, Case"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("VL Warning: folders Case and Case"), std::string::npos) << log;
    EXPECT_EQ(log.find("VL Warning: folders Inbox"), std::string::npos) << log;
}

TEST(MapiWriterRules, PstUnitsAndNames) {
    // Byte sizes become whole thousands, rounded to the nearest and never below 1: 1499 gives 1,
    // 1501 gives 2, 0 gives 1 and 600000 gives 600.
    const std::vector<std::pair<int, unsigned>> units = {{1499, 1}, {1501, 2}, {999, 1}, {0, 1}, {600000, 600}};
    for (const auto& [bytes, expected] : units) EXPECT_EQ(PstUnits(bytes), expected) << bytes;
    // The number goes in front of the file name's extension only, and the extension is written as
    // ".pst" in lower case; ".pst.d" in a directory name is left alone.
    EXPECT_EQ(RollOverPstName("/x/Mail.PST", 2), "/x/Mail2.pst");
    EXPECT_EQ(RollOverPstName("/m/mail.pst.d/x.PST", 2), "/m/mail.pst.d/x2.pst");
    EXPECT_EQ(RollOverPstName("/m/a.pst", 3), "/m/a3.pst");
}

TEST(MapiWriterRules, TopicsAndFolderPaths) {
    // Reply and forward prefixes, in any case and with a "[n]" count, are stripped repeatedly
    // along with leading blanks. "Reply" has no colon, so it stays.
    EXPECT_EQ(ConversationTopic("RE: FW: Budget"), "Budget");
    EXPECT_EQ(ConversationTopic("Re[2]: Plan"), "Plan");
    EXPECT_EQ(ConversationTopic("  fwd: x"), "x");
    EXPECT_EQ(ConversationTopic("Reply"), "Reply");
    // "inbox/OLD" matches the last two levels of the PST path regardless of case, but "Inbox"
    // alone does not.
    EXPECT_TRUE(SameFolderPath("Mailbox - Ann^Inbox^Old", "inbox/OLD"));
    EXPECT_FALSE(SameFolderPath("Mailbox - Ann^Inbox^Old", "Inbox"));
    EXPECT_FALSE(SameFolderPath("Mailbox - Ann^Inbox", "Mailbox - Ann/Inbox"));
    EXPECT_EQ(InternetCodePage("ISO-8859-8-i"), 28598);
    // An unknown charset name falls back to code page 1252.
    EXPECT_EQ(InternetCodePage("x-unknown"), 1252);
}

}  // namespace

namespace {

using mapi_testing::Back;
using mapi_testing::MapiWriterTest;
using mapi_testing::ReadWhole;

// Path of one file in the .msg test corpus under the source tree.
std::string MsgCorpus(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/tests/data/msg/" + name;
}

TEST_F(MapiWriterTest, AMsgAttachmentIsTheMessageUnlessItIsDamaged) {
    const std::string msg = MsgCorpus("Subject.msg");
    if (!std::filesystem::exists(msg)) FAIL() << "tests/data/msg is absent";
    OpenTarget("");
    // A .msg attachment that parses is written as the message itself, so "Subject" is read instead
    // of "carrier". One that is not a compound file stays an attachment under its own name, and a
    // warning is logged.
    Record("carrier", {{"Message Text", PART_TEXT, "x\n"}, {"mail.msg", PART_FILE, ReadWhole(msg)}});
    ASSERT_EQ(Write(), WRITE_OK);
    Record("damaged", {{"Message Text", PART_TEXT, "y\n"}, {"broken.MSG", PART_FILE, "not a compound file"}});
    ASSERT_EQ(Write(), WRITE_OK);
    ReadInbox("a.pst", "/VIAVL^YES^");  // both carry the marker
    EXPECT_EQ(Back().subjects, (std::vector<std::string>{"Subject", "damaged"}));
    EXPECT_NE(std::find(Back().parts.begin(), Back().parts.end(), "damaged: broken.MSG|0|not a compound file"),
              Back().parts.end());
    EXPECT_NE(Log().find("VL Warning: Invalid MSG file"), std::string::npos);
}

TEST_F(MapiWriterTest, MsgCopiesTakeCleanNamesAndNeverOverwrite) {
    const std::string copies = dir_ + "copies/";
    std::filesystem::create_directories(copies);
    // The directory given after /D54^ receives one .msg copy of each written message.
    OpenTarget("/D54^" + copies + "^/D218^");
    // The same name containing "../" is given twice. Each copy stays in copies/ with no '/' in its
    // name, and the second copy does not overwrite the first.
    for (const char* name : {"../../evil", "../../evil"}) {
        Record("c", {{"Message Text", PART_TEXT, "x\n"}});
        std::strcpy(record_.MsgFile, name);
        ASSERT_EQ(Write(), WRITE_OK);
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(copies)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names) EXPECT_EQ(n.find('/'), std::string::npos);
    EXPECT_NE(names[0], names[1]);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "evil.msg"));
    // Each copy is a .msg file that opens as the message written.
    mapi::MSGSESS* session = nullptr;
    // The first copy is opened as a compound file through an IMsg session, and its comment
    // property must read "via VL"; everything opened is then released in reverse order.
    ASSERT_EQ(mapi::OpenIMsgSession(mapi::MAPIGetDefaultMalloc(), 0, &session), mapi::S_OK);
    ole::IStorage* storage = nullptr;
    ASSERT_FALSE(ole::Failed(ole::StgOpenStorage((copies + names[0]).c_str(), ole::STGM_READ, &storage)));
    mapi::IMessage* message = nullptr;
    ASSERT_EQ(mapi::OpenIMsgOnIStg(session, mapi::MAPIAllocateBuffer, mapi::MAPIAllocateMore, mapi::MAPIFreeBuffer,
                                   mapi::MAPIGetDefaultMalloc(), nullptr, storage, nullptr, 0, 0, &message),
              mapi::S_OK);
    mapi::SPropValue* comment = nullptr;
    ASSERT_EQ(mapi::HrGetOneProp(message, mapi::PR_COMMENT_A, &comment), mapi::S_OK);
    EXPECT_STREQ(comment->Value.lpszA, "via VL");
    mapi::MAPIFreeBuffer(comment);
    message->Release();
    storage->Release();
    mapi::CloseIMsgSession(session);
}

TEST_F(MapiWriterTest, ADeletionRequestRemovesTheWrittenMessage) {
    OpenTarget("/D120^");
    Record("keep", {{"Message Text", PART_TEXT, "x\n"}});
    ASSERT_EQ(Write(), WRITE_OK);
    Record("drop", {{"Message Text", PART_TEXT, "y\n"}});
    ASSERT_EQ(Write(), WRITE_OK);
    // The entry id is copied out before record_ is used again.
    const std::string id = record_.UNID;
    ASSERT_FALSE(id.empty()) << "the new message's entry id comes back in UNID";
    // The folder table is read again, as at the next job's logon.
    CloseWrite(0);
    Logoff(1);
    ResetWriteTarget();
    OpenTarget("/D120^");
    // A deletion request carries TargetSystem 123, the folder name in Subject and the entry id of
    // "drop" in UNID. WriteMsg answers WRITE_OK, and "drop" is gone from the Inbox.
    mdat request{};
    request.ObjectType = OBJ_MAIL;
    request.TargetSystem = 123;
    std::strcpy(request.Subject, "INBOX");
    std::strcpy(request.UNID, id.c_str());
    EXPECT_EQ(WriteMsg(&request, "", work_.c_str(), 1), WRITE_OK);
    ReadInbox();
    EXPECT_EQ(Back().subjects, std::vector<std::string>{"keep"}) << Log();
}

}  // namespace

namespace {

using mapi_testing::MapiWriterTest;

// Each test gets a new, unsaved message created in the root folder of the first store slot, on
// which named properties are set and read.
class MapiNamedPropsTest : public MapiWriterTest {
protected:
    void SetUp() override {
        MapiWriterTest::SetUp();
        OpenTarget("");
        mapi::IMsgStore* store = Session().folders.slots[0];
        ASSERT_NE(store, nullptr);
        mapi::ULONG type = 0;
        mapi::IUnknown* root = nullptr;
        // An entry id of length 0 opens the store's root folder.
        ASSERT_EQ(store->OpenEntry(0, nullptr, nullptr, mapi::MAPI_BEST_ACCESS, &type, &root), mapi::S_OK);
        ASSERT_EQ(static_cast<mapi::IMAPIFolder*>(root)->CreateMessage(nullptr, 0, &message_), mapi::S_OK);
        root->Release();
    }
    void TearDown() override {
        mapi::UlRelease(message_);
        MapiWriterTest::TearDown();
    }
    // The value of a named property as the store holds it.
    mapi::SPropValue* Named(const mapi::GUID& set, mapi::ULONG kind, int id, const std::u16string& name,
                            mapi::ULONG type) {
        // guid and text are copied because MAPINAMEID takes non-const pointers.
        mapi::GUID guid = set;
        std::u16string text = name;
        mapi::MAPINAMEID nameId{&guid, kind, {}};
        if (kind == mapi::MNID_ID) nameId.Kind.lID = id;
        else nameId.Kind.lpwstrName = text.data();
        mapi::MAPINAMEID* names[] = {&nameId};
        mapi::SPropTagArray* tags = nullptr;
        if (message_->GetIDsFromNames(1, names, 0, &tags) != mapi::S_OK) return nullptr;
        const mapi::ULONG tag = (tags->aulPropTag[0] & 0xFFFF0000u) | type;
        mapi::MAPIFreeBuffer(tags);
        mapi::SPropValue* value = nullptr;
        mapi::HrGetOneProp(message_, tag, &value);
        values_.emplace_back(value);
        return value;
    }
    static constexpr mapi::GUID kCommon = {0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    static constexpr mapi::GUID kPublic = {0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    mapi::IMessage* message_ = nullptr;
    // Holds every value Named returns, so each stays valid until the fixture ends and is freed
    // then.
    std::vector<MapiProps> values_;
};

TEST_F(MapiNamedPropsTest, ValuesTakeTheTypeOfTheirKind) {
    // Binary values are given as hex text: "0A0B0C" gives three bytes and the odd-length "0A0B0"
    // gives two. Numbers go in the fourth argument: 50 as a double reads back as 0.5, and 7 as a
    // boolean reads back as 1.
    SetNamedProp(NPS_COMMON, message_, 0x8501, "0A0B0C", 0, nullptr, NPK_BINARY);
    SetNamedProp(NPS_COMMON, message_, 0x8502, "0A0B0", 0, nullptr, NPK_BINARY);
    SetNamedProp(NPS_COMMON, message_, 0x8503, "", 50, nullptr, NPK_DOUBLE);
    SetNamedProp(NPS_COMMON, message_, 0x8504, "", 7, nullptr, NPK_BOOLEAN);
    SetNamedProp(NPS_COMMON, message_, 0x8505, "gr\u00fc\u00df", 0, nullptr, NPK_UNICODE);
    mapi::SPropValue* bin = Named(kCommon, mapi::MNID_ID, 0x8501, u"", mapi::PT_BINARY);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bin->Value.bin.lpb), bin->Value.bin.cb), "\x0A\x0B\x0C");
    mapi::SPropValue* odd = Named(kCommon, mapi::MNID_ID, 0x8502, u"", mapi::PT_BINARY);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->Value.bin.cb, 2u) << "an odd last character is dropped";
    mapi::SPropValue* dbl = Named(kCommon, mapi::MNID_ID, 0x8503, u"", mapi::PT_DOUBLE);
    ASSERT_NE(dbl, nullptr);
    EXPECT_DOUBLE_EQ(dbl->Value.dbl, 0.5);
    mapi::SPropValue* flag = Named(kCommon, mapi::MNID_ID, 0x8504, u"", mapi::PT_BOOLEAN);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->Value.b, 1);
    mapi::SPropValue* text = Named(kCommon, mapi::MNID_ID, 0x8505, u"", mapi::PT_UNICODE);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text->Value.lpszW), u"gr\u00fc\u00df");
}

TEST_F(MapiNamedPropsTest, ListsSplitAtSemicolons) {
    struct ListCase {
        const char* name;
        bool narrow;
        std::string text;
        std::vector<std::string> expected;
    };
    // 120 items, "c0;" to "c119;", of which only c0 to c99 are kept.
    std::string many;
    for (int i = 0; i < 120; ++i) many += "c" + std::to_string(i) + ";";
    std::vector<std::string> first100;
    for (int i = 0; i < 100; ++i) first100.push_back("c" + std::to_string(i));
    const std::vector<ListCase> cases = {
        {"empty pieces skipped, blanks kept", false, "Red; Blue;;Green", {"Red", " Blue", "Green"}},
        {"at most 100", false, many, first100},
        {"8-bit under /NOUNICODE", true, "Rot;Gr\u00fcn", {"Rot", "Gr\u00fcn"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // noUnicode decides the stored type, so the read asks for PT_MV_STRING8 or PT_MV_UNICODE
        // to match.
        Settings().noUnicode = c.narrow;
        SetCategories(message_, c.text);
        mapi::SPropValue* v =
            Named(kPublic, mapi::MNID_STRING, 0, u"Keywords", c.narrow ? mapi::PT_MV_STRING8 : mapi::PT_MV_UNICODE);
        ASSERT_NE(v, nullptr);
        std::vector<std::string> got;
        for (mapi::ULONG i = 0; i < v->Value.MVszA.cValues; ++i)
            got.push_back(c.narrow ? std::string(v->Value.MVszA.lppszA[i]) : mapi::Utf16ToUtf8(v->Value.MVszW.lppszW[i]));
        EXPECT_EQ(got, c.expected);
    }
    Settings().noUnicode = false;
    // On a plain multi-valued tag, SetMultiValue drops the blank after a semicolon and keeps an
    // empty piece. Categories do the opposite: they keep the blank and drop the empty piece.
    const mapi::ULONG tag = 0x6800101E;
    const std::vector<std::pair<std::string, std::vector<std::string>>> multi = {
        {"a; b", {"a", "b"}}, {"a;;b", {"a", "", "b"}}};
    for (const auto& [text, expected] : multi) {
        SetMultiValue(message_, tag, text);
        mapi::SPropValue* v = nullptr;
        ASSERT_EQ(mapi::HrGetOneProp(message_, tag, &v), mapi::S_OK);
        MapiProps hold(v);
        std::vector<std::string> got(v->Value.MVszA.lppszA, v->Value.MVszA.lppszA + v->Value.MVszA.cValues);
        EXPECT_EQ(got, expected) << text;
    }
}

TEST(MapiOneOffIds, SizedToTheirTextsAndNamesRewritten) {
    Settings() = MapiSettings{};
    const std::string longName(511, 'n');
    const std::vector<mapi::BYTE> id = OneOffEntryId(longName, "SMTP", "a@b.example");
    // The length is 24 fixed bytes plus each text in UTF-16 with its terminator: 24 + 2*512 + 2*5
    // + 2*12 = 1082, so the 511-character name is kept whole.
    EXPECT_EQ(id.size(), 24u + 2 * (511 + 1) + 2 * (4 + 1) + 2 * (11 + 1)) << "never cut";
    EXPECT_EQ(id[22], 0x01);
    EXPECT_EQ(id[23], 0x80);
    Settings().noUnicode = true;
    const std::vector<mapi::BYTE> narrow = OneOffEntryId("Ann", "SMTP", "a@b");
    // Under noUnicode each character takes one byte, plus a terminator per text: 24 + 4 ("Ann") +
    // 5 ("SMTP") + 4 ("a@b") = 37, and byte 23 reads 0x00 instead of 0x80.
    EXPECT_EQ(narrow.size(), 24u + 4 + 5 + 4);
    EXPECT_EQ(narrow[23], 0x00);
    Settings() = MapiSettings{};
    // "Last, First" names, quoted or not, are turned round in front of the address, and a name
    // without a comma is unchanged. StripAngleAddress leaves text with no closing '>' as it is.
    // AddressInName quotes a name containing a comma and adds no brackets when there is no
    // address.
    EXPECT_EQ(SwapLastFirst("Smith, Ann <ann@x.example>"), "Ann Smith <ann@x.example>");
    EXPECT_EQ(SwapLastFirst("\"Smith, Ann\" <ann@x.example>"), "Ann Smith <ann@x.example>");
    EXPECT_EQ(SwapLastFirst("Ann Smith"), "Ann Smith");
    EXPECT_EQ(StripAngleAddress("Ann <ann@x.example>"), "ann@x.example");
    EXPECT_EQ(StripAngleAddress("Ann <ann"), "Ann <ann");
    EXPECT_EQ(AddressInName("Smith, Ann", "ann@x.example"), "\"Smith, Ann\" <ann@x.example>");
    EXPECT_EQ(AddressInName("Ann", "ann@x.example"), "Ann <ann@x.example>");
    EXPECT_EQ(AddressInName("Ann", ""), "Ann");
}

}  // namespace

namespace {

using mapi_testing::Back;
using mapi_testing::MapiWriterTest;

TEST_F(MapiWriterTest, ABodyPastTheBudgetGoesAlongAsAFile) {
    OpenTarget("");
    // Twelve million and one bytes ending in a newline go past the body budget. The RTF part still
    // becomes the RTF body, and the text is kept whole as an attachment.
    std::string big(12000001, 'b');
    big.back() = '\n';
    Record("big", {{"Message Text", PART_TEXT, big}, {"Message.rtf", PART_FILE, "{\\rtf1 hi}"}});
    ASSERT_EQ(Write(), WRITE_OK);
    EXPECT_NE(Log().find("VL Warning: Text size (12000257) exceeded max allowed - not converted"), std::string::npos);
    EXPECT_EQ(Log().find("Set RTF failed"), std::string::npos) << "the RTF part is the message's RTF body";
    ReadInbox();
    // The reader gives the RTF body back as HTML.
    ASSERT_EQ(Back().parts.size(), 3u);
    EXPECT_EQ(Back().parts[0].rfind("big: HTML Part|9|", 0), 0u);
    EXPECT_NE(Back().parts[0].find("hi"), std::string::npos);
    EXPECT_EQ(Back().parts[1],
              "big: Message Text|1|This text segment exceeded the maximum allowed, so it was not converted.\r\n");
    // EXPECT_TRUE on == keeps the twelve-megabyte strings out of any failure message.
    EXPECT_TRUE(Back().parts[2] == "big: Message Text.txt|0|" + big) << "nothing of the text is lost";
}

TEST_F(MapiNamedPropsTest, ArchivePropertiesAndAttendees) {
    SetArchiveProps("A1;S2;;1;2020-01-01", message_);
    const mapi::GUID archive = {0xD0F41A15, 0x9E91, 0xD111, {0x84, 0xE6, 0x00, 0x00, 0xF8, 0x77, 0xD4, 0x28}};
    // Empty fields are skipped: A1, S2, 1 and the date fill the first four
    // fields, so the date stands as the attachment flag and no date is left.
    const std::vector<std::pair<std::u16string, std::string>> fields = {
        {u"Archive ID", "A1"}, {u"Saveset ID", "S2"}, {u"Retention Category", "1"},
        {u"Archived Date", ""}};
    for (const auto& [name, value] : fields) {
        mapi::SPropValue* v = Named(archive, mapi::MNID_STRING, 0, name, mapi::PT_STRING8);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v->Value.lpszA), value);
    }

    // The record is on the heap and is deleted only after com_Deallocate_All has released its
    // recipients.
    mdat* record = new mdat{};
    const struct {
        const char* name;
        int type, status;
    } people[] = {{"Org", RECIP_ORGANIZER, RESP_NONE}, {"Dee", RECIP_TO, RESP_DECLINED}};
    for (const auto& p : people) {
        mdat_recip* r = com_AllocRecip(record);
        std::strcpy(r->RecipName, p.name);
        std::strcpy(r->RecipEmail, "x@example.com");
        r->RecipType = p.type;
        r->RecipStatus = p.status;
        ++record->nrecip;
    }
    std::string organizer;
    // nrecip is set by hand, first to write the organizer alone and then to write both recipients.
    record->nrecip = 1;
    // With only the organizer, WriteAttendees returns 0 and hands back the organizer's name
    // through its third argument.
    EXPECT_EQ(WriteAttendees(record, message_, organizer), 0) << "only the organizer";
    EXPECT_EQ(organizer, "Org");
    record->nrecip = 2;
    EXPECT_EQ(WriteAttendees(record, message_, organizer), 2);
    mapi::IMAPITable* table = nullptr;
    ASSERT_EQ(message_->GetRecipientTable(0, &table), mapi::S_OK);
    mapi::SPropTagArray* columns = nullptr;
    ASSERT_EQ(table->QueryColumns(mapi::TBL_ALL_COLUMNS, &columns), mapi::S_OK);
    mapi::SRowSet* rows = nullptr;
    ASSERT_EQ(mapi::HrQueryAllRows(table, columns, nullptr, nullptr, 0, &rows), mapi::S_OK);
    mapi::MAPIFreeBuffer(columns);
    MapiRows hold(rows);
    table->Release();
    // After the second call the table holds three rows, with the declined attendee last; its two
    // values are found by their tags.
    ASSERT_EQ(rows->cRows, 3u);
    const mapi::SRow& declined = rows->aRow[2];
    int track = -1, flags = -1;
    for (mapi::ULONG i = 0; i < declined.cValues; ++i) {
        if (declined.lpProps[i].ulPropTag == 0x5FFF0003) track = declined.lpProps[i].Value.l;
        if (declined.lpProps[i].ulPropTag == 0x5FFD0003) flags = declined.lpProps[i].Value.l;
    }
    EXPECT_EQ(track, 4);
    EXPECT_EQ(flags, 513);
    com_Deallocate_All(record, work_.c_str());
    delete record;
}

}  // namespace
