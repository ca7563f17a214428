// The module's entry points against the mock mailbox over HTTPS.
#include "contact_reader.h"
#include "file_size_limit.h"
#include "contact_writer.h"
#include "mock_calendar.h"
#include "zone_name_map.h"
#include "ews_dates.h"
#include "ews_folders.h"
#include "mail_reader.h"
#include "codec_options.h"
#include "module.h"
#include "item_routines.h"
#include "rfc822_reader.h"
#include "workmail_settings.h"

#include "mock_fixture.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <set>

namespace {

// Copies of a record's fields taken inside the output callback, so tests can check them after the
// conversion has moved on.
struct Captured {
    int flagged, replied, forwarded, unread;
    std::string categories, subject;
    std::vector<std::pair<int, int>> parts;  // type and size of each part
};

// Each part's type and length in part order; compared between a converted message and the same
// file parsed directly.
std::vector<std::pair<int, int>> PartsOf(const mdat* Record) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < Record->nparts; ++i) out.emplace_back(Record->PartList[i]->PartType, Record->PartList[i]->Len);
    return out;
}
// Globals filled by the callbacks below and cleared in ModuleTest::SetUp.
std::vector<Captured> gOutput;
std::vector<int> gStatuses;
int gOutputAnswer = 0;

// Output callback for ConvertFolder; its return value gOutputAnswer lets a test answer
// OUTPUT_STOP_JOB and end the job.
int CaptureOutput(mdat* Record, const char*, const char*, int) {
    gOutput.push_back({Record->flagged, Record->Replied, Record->Forwarded, Record->MsgUnRead,
                       Record->Categories, Record->Subject, PartsOf(Record)});
    return gOutputAnswer;
}

bool gAbortAfterReport = false;
// Status callback: keeps each reported status in order, and with gAbortAfterReport sets *AbortEx,
// which AbortAfterAReportEndsTheFolder expects to end the folder after the first report.
int CaptureStatus(mdat*, const char*, int ItemStatus, int*, int*, int* AbortEx) {
    gStatuses.push_back(ItemStatus);
    if (gAbortAfterReport) *AbortEx = 1;
    return 0;
}

std::vector<std::string> gFolderTexts;
// Receives each folder text GetFolderNames hands on, in the order given.
int CaptureFolder(const char* Text) {
    gFolderTexts.push_back(Text);
    return 0;
}

// call is left at its default; tests set it afterwards to aim a fault at a later call.
ewsmock::Fault FaultOf(const std::string& operation, const std::string& kind, int status = 0) {
    ewsmock::Fault fault;
    fault.operation = operation;
    fault.kind = kind;
    fault.status = status;
    return fault;
}

// The body grows in 52-byte lines until it holds at least bodyBytes: 40 gives one line, and 9000
// gives 174 lines (9048 bytes). The subject is also the Message-ID's local part.
std::string Message(const std::string& subject, size_t bodyBytes = 40) {
    std::string body;
    while (body.size() < bodyBytes) body += "A line of the message body to make it long enough.\r\n";
    return "From: Bob <bob@example.com>\r\nTo: Ann <ann@example.com>\r\nSubject: " + subject +
           "\r\nDate: Mon, 1 Jun 2020 10:00:00 +0000\r\nMessage-ID: <" + subject +
           "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
}

class ModuleTest : public MockTest {
protected:
    // Clears the capture globals and their switches, which outlive a test because they are
    // file-level.
    void SetUp() override {
        MockTest::SetUp();
        gOutput.clear();
        gStatuses.clear();
        gFolderTexts.clear();
        gOutputAnswer = 0;
        gAbortAfterReport = false;
    }
    void TearDown() override {
        // Logoff runs while the mock is still up; MockTest::TearDown stops it afterwards.
        Logoff(0);
        MockTest::TearDown();
    }

    // A mailbox of nested folders: Inbox/Projects/2020, a hidden Conflicts,
    // Contacts, and messages in Inbox.
    static ewsmock::Seed MailboxSeed() {
        ewsmock::Seed seed = DefaultSeed();
        auto& m = seed.mailbox;
        m.folders = {{"f-inbox", "", "Inbox", "IPF.Note"},
                     {"f-projects", "f-inbox", "Projects", "IPF.Note"},
                     {"f-2020", "f-projects", "2020 & more", "IPF.Note"},
                     {"f-conflicts", "", "Conflicts", "IPF.Note"},
                     {"f-contacts", "", "Contacts", "IPF.Contact"}};
        m.items = {{"i-1", "f-inbox", Message("first"), true, {}, 0, 0, "2020-06-01T10:00:00Z"},
                   {"i-2", "f-inbox", Message("large", 9000), false, {"Red", "Blue & Green"}, 2, 262,
                    "2020-06-02T10:00:00Z"},
                   {"i-3", "f-2020", Message("nested"), true, {}, 1, 261, "2020-06-03T10:00:00Z"}};
        return seed;
    }

    // Logon through the entry point; switches beside the CA bundle of the mock.
    int DoLogon(const std::string& switches = "", const std::string& user = "ann@example.com",
                const std::string& password = "Pw-Ann-1", int Reader = 1, std::string server = "") {
        // The CA bundle switch comes first so each logon trusts the trusted set; caller switches
        // follow it.
        com_UpdateParams(("/CABUNDLE^" + trusted_.caCert + "^" + switches).c_str());
        if (server.empty()) server = EwsUrl("ews.us-east-1.localhost");
        // A writable, zero-padded buffer of the size Logon takes, holding the server URL.
        std::vector<char> database(server.begin(), server.end());
        database.resize(LOGON_DATABASE_CAP);
        char info[LOGON_INFO_CAP] = "x";
        // Reader 1 logs on for reading and 0 for writing; WritingSideListsConflicts shows that the
        // writing side keeps Conflicts in the folder table.
        return Logon(user.c_str(), password.c_str(), database.data(), "", "", "", "", "", "", "", info, 0,
                     1, Reader, ADRTYPE_MAIL, "49", CaptureStatus);
    }

    // Linear search of gFolderTable by exact path; -1 when absent.
    int FolderNumber(const std::string& path) {
        for (size_t i = 0; i < gFolderTable.size(); ++i)
            if (gFolderTable[i].path == path) return static_cast<int>(i);
        return -1;
    }

    void Convert(const std::string& path, int* items = nullptr, OutputMsgProc output = CaptureOutput) {
        mdat record{};
        int count = 0, attachments = 0;
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on.
        ASSERT_GE(FolderNumber(path), 0) << path;
        // ConvertFolder must answer 0; the record's allocations are released afterwards in the
        // work directory.
        EXPECT_EQ(ConvertFolder(&record, output, FolderNumber(path), "", "", "", "", 0, 0, nullptr,
                                Dir().c_str(), &count, &attachments, CaptureStatus),
                  0);
        com_Deallocate_All(&record, Dir().c_str());
        if (items) *items = count;
    }
};

TEST_F(ModuleTest, PanelDescriptionByDataType) {
    char labels[5][LOGON_LABEL_CAP], defaults[4][LOGON_DATABASE_CAP] = {}, filter[LOGON_FILTER_CAP],
        options[LOGON_OPTIONS_CAP];
    int check = 0;
    // The logon panel for the first set of arguments; the labels, options and defaults below are
    // what it fills.
    EXPECT_EQ(GetLogonParameters(4, 99, "49", labels[0], labels[1], labels[2], labels[3], labels[4], defaults[0],
                                 defaults[1], defaults[2], defaults[3], filter, &check, options),
              0);
    EXPECT_STREQ(labels[0], "User Email:");
    EXPECT_STREQ(labels[2], "Server Name:");
    EXPECT_STREQ(labels[4], "Upcoming events only");
    EXPECT_STREQ(options, "/AUTHAMZD;/CAF");
    // The default server text is checked only for its two tab characters, not its exact content.
    EXPECT_EQ(std::count(defaults[2], defaults[2] + std::strlen(defaults[2]), '\t'), 2) << defaults[2];
    // A server name set by the caller must survive the second call, which asks with other
    // arguments and gets other options and an empty fifth label.
    std::strcpy(defaults[2], "mine.example.com");
    GetLogonParameters(3, 1, "49", labels[0], labels[1], labels[2], labels[3], labels[4], defaults[0], defaults[1],
                       defaults[2], defaults[3], filter, &check, options);
    EXPECT_STREQ(options, "/AUTHAMZD2;/CF;/LASTFIRST;/D219");
    EXPECT_STREQ(labels[4], "");
    EXPECT_STREQ(defaults[2], "mine.example.com");
}

TEST_F(ModuleTest, LogonListsNestedFoldersAndHidesServerFolders) {
    StartMock(MailboxSeed());
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    EXPECT_EQ(GetFolderNames("", CaptureFolder), 0);
    // Sorted by path, with Conflicts left out. The number after VL matches each folder's item
    // count in MailboxSeed (Inbox 2, 2020 & more 1, the rest 0), and FCLASS is 1 only for the
    // contact folder.
    EXPECT_EQ(gFolderTexts, (std::vector<std::string>{"Contacts {VL:0:FCLASS:1}", "Inbox {VL:2:FCLASS:0}",
                                                      "Inbox^Projects {VL:0:FCLASS:0}",
                                                      "Inbox^Projects^2020 & more {VL:1:FCLASS:0}"}));
    char name[LOGON_DATABASE_CAP];
    // Index 2 of the listing above is Inbox^Projects (0 Contacts, 1 Inbox), and the call answers
    // that index.
    EXPECT_EQ(GetTrueFolder(2, name), 2);
    EXPECT_STREQ(name, "Inbox^Projects");
    EXPECT_NE(Log().find("WorkMail EWS server version: 15"), std::string::npos);
    // Once the folders are listed, requests ride on the session cookie alone.
    Convert("Inbox");
    // Only the first GetItem is checked; it follows FindFolder and FindItem in the same session.
    const auto items = Requests("GetItem");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].headers.count("Authorization"), 0u);
    EXPECT_EQ(items[0].headers.count("Cookie"), 1u);
}

TEST_F(ModuleTest, LocalZoneOfTheCalendarPartsAndTheDateHeader) {
    // The getenv pointer may be invalidated by setenv, so its text is copied before the loop
    // changes TZ.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    // standardBias is minutes to add to local time to reach UTC: Kolkata at +05:30 gives -330 and
    // Bogota at -05:00 gives 300. daylightOffset is 0 without daylight saving. A null dateZone
    // skips the Date check for zones whose offset depends on the season.
    const struct {
        const char* tz;
        const char* switches;
        const char* dateZone;  // Date header in January
        const char* name;
        int standardBias, daylightOffset;
    } cases[] = {
        {"UTC", "", "+0000", "UTC", 0, 0},
        {"Asia/Kolkata", "", "+0530", "India Standard Time", -330, 0},
        {"America/Bogota", "", "-0500", "SA Pacific Standard Time", 300, 0},
        {"America/New_York", "", nullptr, "Eastern Standard Time", 300, -60},
        {"Europe/Paris", "", nullptr, "Romance Standard Time", -60, -60},
        {"Europe/Paris", "/DSTOFFSET^-30^", nullptr, "Romance Standard Time", -60, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        // tzset makes the C library reread TZ; without it the previous zone stays in effect.
        tzset();
        com_UpdateParams(c.switches);
        ParseWorkmailSwitches();
        // Reads the zone after the switches are parsed, so /DSTOFFSET^-30^ replaces Paris's -60
        // with -30.
        TakeLocalZone();
        if (c.dateZone) {
            EXPECT_STREQ(gDateZone, c.dateZone);
        }
        EXPECT_EQ(gWm.localZoneName, c.name);
        EXPECT_EQ(gWm.standardBias, c.standardBias);
        EXPECT_EQ(gWm.daylightOffset, c.daylightOffset);
    }
    // Clears the switches so the /DSTOFFSET of the last case does not reach later tests.
    com_UpdateParams("");
    // Restores the saved TZ, or removes it when there was none, and rereads it.
    if (saved) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(ModuleTest, WritingSideListsConflicts) {
    StartMock(MailboxSeed());
    // Reader 0 logs on for writing; on that side the hidden Conflicts folder stays in the table.
    ASSERT_EQ(DoLogon("", "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
    EXPECT_GE(FolderNumber("Conflicts"), 0);
}

TEST_F(ModuleTest, LogonFailures) {
    ewsmock::Seed noVersion = MailboxSeed();
    // A major version of 0 makes the mock give no usable server version, which the logon reports
    // as a system failure.
    noVersion.mailbox.majorVersion = 0;
    ewsmock::Seed folderError = MailboxSeed();
    // An error answer to the folder listing ends the logon as not done rather than as a system
    // failure.
    folderError.faults.push_back(FaultOf("FindFolder", "error"));
    ewsmock::Seed status500 = MailboxSeed();
    // Any other HTTP status is reported with its number in the log.
    status500.faults.push_back(FaultOf("GetFolder", "status", 503));
    struct Case {
        const char* name;
        ewsmock::Seed seed;
        std::string password;
        bool noServer;
        int expected;
        const char* logged;
    } cases[] = {
        {"wrong password", MailboxSeed(), "wrong", false, LOGON_NOT_DONE, "invalid user name or password"},
        {"no server", MailboxSeed(), "Pw-Ann-1", true, LOGON_BAD_DATABASE, "VL Error: invalid server name"},
        {"no version", noVersion, "Pw-Ann-1", false, LOGON_SYSTEM_FAILURE, "VL Error: cannot find EWS server"},
        {"folder error", folderError, "Pw-Ann-1", false, LOGON_NOT_DONE, "VL Error: FindFolder failed"},
        {"other status", status500, "Pw-Ann-1", false, LOGON_SYSTEM_FAILURE, "VL Error: HTTP Response=503"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartMock(c.seed);
        // Port 1 on the loopback address, used as a server nothing is expected to listen on.
        const std::string server = c.noServer ? "https://127.0.0.1:1/EWS/Exchange.asmx" : "";
        EXPECT_EQ(DoLogon("", "ann@example.com", c.password, 1, server), c.expected);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        // Each case logs off and stops its mock, since the next StartMock replaces mock_.
        Logoff(0);
        mock_->Stop();
    }
}

TEST_F(ModuleTest, AskingOnlySendsNothing) {
    StartMock(MailboxSeed());
    char database[LOGON_DATABASE_CAP] = "ews.example.com";
    char info[LOGON_INFO_CAP];
    // Unlike DoLogon's call, the argument after info's 0 is 0 here and no status callback is
    // given; the logon answers LOGON_NOT_DONE, and the mock records no request.
    EXPECT_EQ(Logon("ann@example.com", "x", database, "", "", "", "", "", "", "", info, 0, 0, 1, 0, "49", nullptr),
              LOGON_NOT_DONE);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ModuleTest, DelegateLogonAsksForTheUsersMailbox) {
    ewsmock::Seed seed = MailboxSeed();
    // The mock accepts only the administrator's credentials, so the logon can succeed only through
    // the /AUTHAMZD pair.
    seed.user = "admin@example.com";
    seed.password = "Admin-Pw";
    StartMock(seed);
    // The user's own password is not the one sent; the address with '&' must reach the request
    // XML-escaped, as checked below.
    ASSERT_EQ(DoLogon("/AUTHAMZD^admin@example.com|Admin-Pw", "ann&co@example.com", "unused"), LOGON_OK) << Log();
    const auto folders = Requests("GetFolder");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(folders[0].body.find("<t:EmailAddress>ann&amp;co@example.com</t:EmailAddress>"), std::string::npos)
        << folders[0].body;
}

TEST_F(ModuleTest, TokenLogonSendsBearerAndHidesSecret) {
    StartMock(MailboxSeed());
    // Points the token requests at the mock under a host name the certificates cover.
    setenv("VELMORA_WORKMAIL_API_HOST", ("workmail.us-east-1.localhost:" + std::to_string(mock_->port())).c_str(), 1);
    // /DEBUG makes the log verbose enough to show the key line; the key id and secret are
    // DefaultSeed's, which the mock expects.
    ASSERT_EQ(DoLogon("/DEBUG^/AUTHAMZI^role-1|org-1|AKIDEXAMPLE|wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"),
              LOGON_OK)
        << Log();
    const auto folders = Requests("FindFolder");
    ASSERT_FALSE(folders.empty());
    // rfind with position 0 is a starts-with check on the Authorization header.
    EXPECT_EQ(folders[0].headers.find("Authorization")->second.rfind("Bearer ", 0), 0u);
    // The secret must appear nowhere in the log; the masked form below must appear instead.
    EXPECT_EQ(Log().find("wJalrXUtnFEMI"), std::string::npos);
    EXPECT_NE(Log().find("AccessSecret=*****"), std::string::npos);
}

TEST_F(ModuleTest, ManyFoldersArePaged) {
    ewsmock::Seed seed = DefaultSeed();
    // 1200 top-level folders, which take three FindFolder pages at 500 each: offsets 0, 500 and
    // 1000, the last page holding 200.
    for (int i = 0; i < 1200; ++i) seed.mailbox.folders.push_back({"f" + std::to_string(i), "", "F" + std::to_string(i)});
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    EXPECT_EQ(gFolderTable.size(), 1200u);
    std::vector<std::string> offsets;
    for (const auto& r : Requests("FindFolder")) {
        // The 8 skipped characters are Offset=" itself; the value runs to the next quote.
        const size_t at = r.body.find("Offset=\"");
        offsets.push_back(r.body.substr(at + 8, r.body.find('"', at + 8) - at - 8));
    }
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "500", "1000"}));
}

// A server that holds its pages to fewer entries than asked: each next page
// starts at the offset the server gave, and every folder and message is
// listed once.
TEST_F(ModuleTest, ShortPagesGoOnWhereTheServerSays) {
    ewsmock::Seed seed = MailboxSeed();
    // The mock answers at most two entries per page. Inbox then holds 2 + 5 = 7 items: FindItem
    // offsets 0, 2, 4, 6. The five folders, Conflicts included, take three FindFolder pages (2, 2,
    // 1).
    seed.mailbox.pageCap = 2;
    for (int i = 0; i < 5; ++i)
        seed.mailbox.items.push_back({"p-" + std::to_string(i), "f-inbox", Message("paged" + std::to_string(i))});
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    EXPECT_EQ(gFolderTable.size(), 4u);  // the hidden Conflicts left out
    int items = 0;
    Convert("Inbox", &items);
    EXPECT_EQ(items, 7);
    std::vector<std::string> offsets;
    for (const auto& r : Requests("FindItem")) {
        const size_t at = r.body.find("Offset=\"");
        offsets.push_back(r.body.substr(at + 8, r.body.find('"', at + 8) - at - 8));
    }
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "2", "4", "6"}));
    EXPECT_EQ(Requests("FindFolder").size(), 3u);
}

// A server whose pages never say they are the last, or carry nothing, must
// not be asked for ever.
TEST_F(ModuleTest, PagingEndsOnPagesThatCannotBePagedOn) {
    // A page that says it is not the last but carries no folders, so no next offset can follow
    // from it.
    const std::string page =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<m:FindFolderResponse xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
        "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><m:ResponseMessages>"
        "<m:FindFolderResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
        "<m:RootFolder IncludesLastItemInRange=\"false\"><t:Folders/></m:RootFolder>"
        "</m:FindFolderResponseMessage></m:ResponseMessages></m:FindFolderResponse></s:Body></s:Envelope>";
    ewsmock::Seed seed = MailboxSeed();
    // Answers each FindFolder with this fixed body instead of the mailbox listing.
    seed.answers["FindFolder"] = page;
    StartMock(seed);
    EXPECT_EQ(DoLogon(), LOGON_OK) << Log();
    // One request only: paging stops instead of asking for the same offset again, and the logon
    // still succeeds.
    EXPECT_EQ(Requests("FindFolder").size(), 1u);
    EXPECT_NE(Log().find("cannot be paged on"), std::string::npos);
}

TEST_F(ModuleTest, MailReachesOutputWithItsFlags) {
    StartMock(MailboxSeed());
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    int items = 0;
    Convert("Inbox", &items);
    // Both Inbox messages are converted; i-3 lies in a subfolder.
    EXPECT_EQ(items, 2);
    ASSERT_EQ(gOutput.size(), 2u);
    EXPECT_EQ(gOutput[0].subject, "first");
    // i-1 is stored as read, so it arrives with unread 0.
    EXPECT_EQ(gOutput[0].unread, 0);
    // The large message's properties follow its MIME content in the answer.
    EXPECT_EQ(gOutput[1].subject, "large");
    // The flag status goes on as it stands: 2 flagged, 1 completed.
    EXPECT_EQ(gOutput[1].flagged, 2);
    EXPECT_EQ(gOutput[1].forwarded, 1);
    EXPECT_EQ(gOutput[1].replied, 0);
    EXPECT_EQ(gOutput[1].unread, 1);
    EXPECT_EQ(gOutput[1].categories, "Red;Blue & Green");
    // One status per message, in listing order.
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED}));
    Convert("Inbox^Projects^2020 & more", &items);
    EXPECT_EQ(items, 1);
    // The nested message is the last output of the second conversion, whose items count is set
    // afresh to 1.
    EXPECT_EQ(gOutput.back().replied, 1);
    EXPECT_EQ(gOutput.back().flagged, 1);
}

// With /D207 meeting requests are answered with the logon user's response
// from the item's attendee summary, and only they are migrated.
TEST_F(ModuleTest, MeetingResponseModeAnswersRequestsAndSkipsOtherItems) {
    ewsmock::Seed seed = MailboxSeed();
    // Appended to the message body; only the logon user's line (Tentative) decides the answer, and
    // Bob's is ignored.
    const std::string summary = "Please come.\r\n\r\n------ Attendee Responses ------\r\n"
                                "bob@example.com (Declined)\r\nann@example.com (Tentative)\r\n";
    // The last field marks i-answered and i-open as meeting requests; i-plain lacks it and is
    // skipped.
    seed.mailbox.items = {{"i-plain", "f-inbox", Message("plain"), true, {}, 0, 0, "2020-06-01T10:00:00Z"},
                          {"i-answered", "f-inbox", Message("answered") + summary, true, {}, 0, 0,
                           "2020-06-02T10:00:00Z", true},
                          {"i-open", "f-inbox", Message("open"), true, {}, 0, 0, "2020-06-03T10:00:00Z", true}};
    StartMock(seed);
    ASSERT_EQ(DoLogon("/D207^"), LOGON_OK) << Log();
    int items = 0;
    Convert("Inbox", &items);
    EXPECT_EQ(items, 2);
    // i-plain is skipped. i-open has no line for the user, so it is converted without any answer
    // being sent.
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_SKIPPED, ITEM_CONVERTED, ITEM_CONVERTED}));
    const auto responses = Requests("CreateItem");
    ASSERT_EQ(responses.size(), 1u) << Log();
    // SendOnly: the answer is sent and not saved in the mailbox.
    EXPECT_NE(responses[0].body.find("MessageDisposition=\"SendOnly\""), std::string::npos) << responses[0].body;
    EXPECT_NE(responses[0].body.find("<t:TentativelyAcceptItem>"), std::string::npos) << responses[0].body;
    EXPECT_NE(responses[0].body.find("<t:ReferenceItemId Id=\"i-answered\""), std::string::npos)
        << responses[0].body;
    EXPECT_EQ(Log().find("unable to send invite response"), std::string::npos) << Log();
    // The request file written for the answer is removed once sent.
    EXPECT_FALSE(std::filesystem::exists(Dir() + "invres.xml"));
}

TEST_F(ModuleTest, ItemFailuresAndStop) {
    ewsmock::Seed seed = MailboxSeed();
    // The error fault falls on the first GetItem. i-4 gives Inbox a third item, which the stop
    // must keep from being reached.
    seed.faults.push_back(FaultOf("GetItem", "error"));
    seed.mailbox.items.push_back({"i-4", "f-inbox", Message("third"), true, {}, 0, 0, ""});
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    gOutputAnswer = OUTPUT_STOP_JOB;
    // The second item reaches the output, whose stop answer makes it reported skipped and ends the
    // folder; the third item gets no report.
    Convert("Inbox");
    // The error answer says the item is gone since the listing; the stop
    // ends the folder after one item.
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_DELETED_IN_SOURCE, ITEM_SKIPPED}));
    EXPECT_EQ(gOutput.size(), 1u);
    EXPECT_NE(Log().find("message was deleted from the mailbox after the folder was listed"), std::string::npos)
        << Log();
}

TEST_F(ModuleTest, AbortAfterAReportEndsTheFolder) {
    StartMock(MailboxSeed());
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    // The first status report asks for the abort, so the folder ends after one GetItem.
    gAbortAfterReport = true;
    Convert("Inbox");
    EXPECT_EQ(gStatuses.size(), 1u);
    EXPECT_EQ(Requests("GetItem").size(), 1u);
}

TEST_F(ModuleTest, FindItemErrorEndsThePaging) {
    ewsmock::Seed seed = MailboxSeed();
    // The first FindItem answers with an error, so no page follows and nothing is converted; the
    // failure is only a warning.
    seed.faults.push_back(FaultOf("FindItem", "error"));
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    Convert("Inbox");
    EXPECT_TRUE(gOutput.empty());
    EXPECT_EQ(Requests("FindItem").size(), 1u);
    EXPECT_NE(Log().find("VL Warning: FindItem failed"), std::string::npos);
}

// A page that is not the server's listing (a proxy's maintenance page with
// HTTP 200) fails the listing; it is not taken for the last page. The
// items of the pages before it stay listed.
TEST_F(ModuleTest, AListingPageThatIsNoEwsAnswerFailsTheListing) {
    ewsmock::Seed seed = MailboxSeed();
    // 501 items plus MailboxSeed's two make 503 in Inbox: the first FindItem page holds 500, and
    // the second call is the one answered with HTML.
    for (int i = 0; i < 501; ++i)
        seed.mailbox.items.push_back({"p-" + std::to_string(i), "f-inbox", "x", true, {}, 0, 0, ""});
    seed.faults.push_back(FaultOf("FindItem", "body"));
    seed.faults.back().call = 2;
    seed.faults.back().body = "<html><body>Down for maintenance</body></html>";
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    std::vector<ItemId> ids;
    // ListItemIds answers false for the whole listing, yet ids keep the 500 from the first page.
    EXPECT_FALSE(ListItemIds(gFolderTable[FolderNumber("Inbox")], Dir(), "", &ids));
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_EQ(Requests("FindItem").size(), 2u);
    EXPECT_NE(Log().find("VL Error: the FindItem answer at offset 500 of folder Inbox is not an EWS answer"),
              std::string::npos) << Log();
}

TEST_F(ModuleTest, TargetFoldersFoundOrCreatedLevelByLevel) {
    ewsmock::Seed seed = MailboxSeed();
    seed.mailbox.folders.push_back({"f-archive", "", "Archive", "IPF.Note"});
    StartMock(seed);
    ASSERT_EQ(DoLogon("/D49^1", "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
    EXPECT_NE(Log().find("Contacts folder: Contacts"), std::string::npos);
    mdat record{};
    // Same GroupFolder as the other writing tests give InitWrite.
    std::strcpy(record.GroupFolder, "root");
    // One level dropped: Mailbox^Inbox is the existing Inbox.
    EXPECT_EQ(InitWrite(&record, "Mailbox^Inbox", 0, FCLASS_MAIL), INITWRITE_READY);
    EXPECT_TRUE(Requests("CreateFolder").empty());
    // Archive exists, so two levels are created: "2019 & on" under f-archive, then Q1 under the
    // new folder, in that order.
    EXPECT_EQ(InitWrite(&record, "Mailbox^Archive^2019 & on^Q1", 0, FCLASS_MAIL), INITWRITE_READY);
    const auto created = Requests("CreateFolder");
    ASSERT_EQ(created.size(), 2u);
    // The first created level names the existing folder as its parent.
    EXPECT_NE(created[0].body.find("<t:FolderId Id=\"f-archive\"/>"), std::string::npos) << created[0].body;
    EXPECT_NE(created[0].body.find("<t:DisplayName>2019 &amp; on</t:DisplayName>"), std::string::npos);
    EXPECT_NE(created[1].body.find("<t:DisplayName>Q1</t:DisplayName>"), std::string::npos);
    // The new levels are in the table: asking again creates nothing.
    EXPECT_EQ(InitWrite(&record, "Mailbox^Archive^2019 & on^Q1", 0, FCLASS_MAIL), INITWRITE_READY);
    EXPECT_EQ(Requests("CreateFolder").size(), 2u);
    // Another source folder that lands in the Inbox too is named.
    EXPECT_EQ(InitWrite(&record, "Other^INBOX", 0, FCLASS_MAIL), INITWRITE_READY);
    // INBOX matches Inbox regardless of case, so two source folders share one target and the log
    // names both.
    EXPECT_NE(Log().find("VL Warning: folders Mailbox^Inbox and Other^INBOX are written into one target folder, Inbox"),
              std::string::npos) << Log();
    // Writing the Archive path again comes from the same source folder, so it draws no such
    // warning.
    EXPECT_EQ(Log().find("VL Warning: folders Mailbox^Archive"), std::string::npos) << Log();
}

// A '^' in a folder's name splits no level of its path: it reads as '<',
// as the other readers give it, and its child stays under it. A path with
// empty levels makes no folder without a name.
TEST_F(ModuleTest, CaretsInFolderNamesAndEmptyLevels) {
    ewsmock::Seed seed = MailboxSeed();
    // A name with carets under Inbox, and a child under it, to show the caret does not split the
    // path.
    seed.mailbox.folders.push_back({"f-caret", "f-inbox", "L7 ^caret^", "IPF.Note"});
    seed.mailbox.folders.push_back({"f-child", "f-caret", "child", "IPF.Note"});
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    EXPECT_EQ(GetFolderNames("", CaptureFolder), 0);
    EXPECT_NE(std::find(gFolderTexts.begin(), gFolderTexts.end(), "Inbox^L7 <caret< {VL:0:FCLASS:0}"),
              gFolderTexts.end());
    EXPECT_NE(std::find(gFolderTexts.begin(), gFolderTexts.end(), "Inbox^L7 <caret<^child {VL:0:FCLASS:0}"),
              gFolderTexts.end());
    Logoff(0);
    // Logs on for writing; the folder table is rebuilt on this logon.
    ASSERT_EQ(DoLogon("", "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
    mdat record{};
    std::strcpy(record.GroupFolder, "root");
    // Leading, doubled and trailing '^' give empty levels, which are skipped: only Archive and Q1
    // are created, in that order.
    EXPECT_EQ(InitWrite(&record, "^Archive^^Q1^", 0, FCLASS_MAIL), INITWRITE_READY);
    const auto created = Requests("CreateFolder");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_NE(created[0].body.find("<t:DisplayName>Archive</t:DisplayName>"), std::string::npos);
    EXPECT_NE(created[1].body.find("<t:DisplayName>Q1</t:DisplayName>"), std::string::npos);
}

TEST_F(ModuleTest, SslVersionThreeIsRefusedClearly) {
    StartMock(MailboxSeed());
    // Refused before any request is sent, with its own log line.
    EXPECT_EQ(DoLogon("/SSLVER^3"), LOGON_SYSTEM_FAILURE);
    EXPECT_NE(Log().find("SSL version 3 is not offered"), std::string::npos) << Log();
    EXPECT_TRUE(Requests().empty());
    // Logoff between the two logons; version 2 is accepted and logged as forced.
    Logoff(0);
    EXPECT_EQ(DoLogon("/SSLVER^2"), LOGON_OK) << Log();
    EXPECT_NE(Log().find("Forcing TLS version 2"), std::string::npos);
}

// Every message of the public corpora, served as MIME content, reaches the
// output with the parts the codec gives the file itself.
TEST_F(ModuleTest, CorpusMessagesArriveAsTheirFilesParse) {
    // The source tree's test data; each corpus directory may be absent, and the test fails only
    // when neither yields a file.
    const std::filesystem::path corpora = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" / "data";
    std::vector<std::filesystem::path> files;
    for (const char* name : {"python-email", "mime-tools"}) {
        if (!std::filesystem::exists(corpora / name)) continue;
        for (const auto& e : std::filesystem::directory_iterator(corpora / name)) {
            const std::string file = e.path().filename(), extension = e.path().extension();
            // Text and .msg files other than the two named files, which are left out.
            if ((extension == ".txt" || extension == ".msg") && file != "SOURCE.txt" && file != "LICENSE-PSF.txt")
                files.push_back(e.path());
        }
    }
    if (files.empty()) FAIL() << "no corpora in tests/data";
    // Sorted so that item c-i and output record i come from the same file.
    std::sort(files.begin(), files.end());
    ewsmock::Seed seed = DefaultSeed();
    seed.mailbox.folders = {{"f-corpus", "", "Corpus", "IPF.Note"}};
    for (size_t i = 0; i < files.size(); ++i)
        seed.mailbox.items.push_back({"c-" + std::to_string(i), "f-corpus", ReadWholeFile(files[i]), true, {}, 0, 0, ""});
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    // One Convert sends the whole corpus through the mock; the count check comes before the
    // per-file loop indexes gOutput.
    Convert("Corpus");
    ASSERT_EQ(gOutput.size(), files.size()) << Log();
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        mdat record{};
        FILE* in = std::fopen(files[i].c_str(), "rb");
        ASSERT_NE(in, nullptr);
        // The same file parsed directly gives the reference subject and parts.
        Parse_RFC822_Msg(in, &record, Dir().c_str(), "", 1);
        std::fclose(in);
        EXPECT_EQ(gOutput[i].subject, record.Subject);
        EXPECT_EQ(gOutput[i].parts, PartsOf(&record));
        com_Deallocate_All(&record, Dir().c_str());
    }
}

TEST_F(ModuleTest, UserListFromUtf16) {
    // UTF-16 text with a byte-order mark; entries are separated by a blank line, and the second
    // has no DisplayName.
    const std::u16string text = u"\uFEFFDisplayName : Ann \u00C9\r\nPrimarySmtpAddress : ann@example.com\r\n"
                                u"\r\nPrimarySmtpAddress : bob@example.com\r\n";
    // The raw bytes of the UTF-16 text in the machine's byte order.
    WriteWholeFile(Dir() + "users.txt",
                   std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    // Each output line is address;address;name with the name in UTF-8 (É becomes C3 89); a missing
    // name leaves the last field empty.
    EXPECT_EQ(GetUserList((Dir() + "users.txt").c_str(), (Dir() + "out.txt").c_str()), 1);
    EXPECT_EQ(ReadWholeFile(Dir() + "out.txt"),
              "ann@example.com;ann@example.com;Ann \xC3\x89\nbob@example.com;bob@example.com;\n");
    // A missing input file answers 0.
    EXPECT_EQ(GetUserList((Dir() + "missing.txt").c_str(), (Dir() + "out.txt").c_str()), 0);
}

}  // namespace

namespace {

// The mock's mailbox items as they stand: id, folder, MIME text, read flag.
struct StoredItem {
    std::string id, folder, mime;
    bool isRead;
};

// Reads the mock's current mailbox in its JSON item order; a mailbox without items gives an empty
// list.
std::vector<StoredItem> StoredItems(const ewsmock::EwsMock& mock) {
    std::vector<StoredItem> out;
    cJSON* root = cJSON_Parse(mock.MailboxJson().c_str());
    const cJSON* items = cJSON_GetObjectItemCaseSensitive(root, "items");
    for (const cJSON* i = items ? items->child : nullptr; i; i = i->next)
        out.push_back({cJSON_GetObjectItemCaseSensitive(i, "id")->valuestring,
                       cJSON_GetObjectItemCaseSensitive(i, "folder")->valuestring,
                       cJSON_GetObjectItemCaseSensitive(i, "mime")->valuestring,
                       cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(i, "isRead")) != 0});
    cJSON_Delete(root);
    return out;
}

// Advances by one character, so overlapping matches count: "aa" in "aaaa" gives 3.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class WriteTest : public ModuleTest {
protected:
    void TearDown() override {
        // Releases the records the test built before ModuleTest logs off and stops the mock.
        for (mdat& r : records_) com_Deallocate_All(&r, Dir().c_str());
        ModuleTest::TearDown();
    }
    // Logs on to an empty mailbox for writing, with `switches`, into Inbox.
    void OpenTarget(ewsmock::Seed seed, const std::string& switches) {
        // The seed's folders are replaced with one Inbox, and its items are cleared, so the target
        // starts empty.
        seed.mailbox.folders = {{"f-inbox", "", "Inbox", "IPF.Note"}};
        seed.mailbox.items.clear();
        StartMock(seed);
        ASSERT_EQ(DoLogon(switches, "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
        mdat record{};
        std::strcpy(record.GroupFolder, "root");
        // The record only carries GroupFolder for InitWrite and is dropped afterwards.
        ASSERT_EQ(InitWrite(&record, "Inbox", 0, FCLASS_MAIL), INITWRITE_READY) << Log();
    }
    // A mail record parsed from the message text.
    mdat* Record(const std::string& text) {
        // in.eml is overwritten on each call and read right away, so earlier records stay
        // unaffected.
        WriteWholeFile(Dir() + "in.eml", text);
        mdat& record = records_.emplace_back();
        FILE* in = std::fopen((Dir() + "in.eml").c_str(), "rb");
        Parse_RFC822_Msg(in, &record, Dir().c_str(), "", 1);
        std::fclose(in);
        // Marked as mail for the writer after parsing.
        record.ObjectType = OBJ_MAIL;
        return &record;
    }
    // Writes through WriteMsg with the work directory.
    int Write(mdat* record) { return WriteMsg(record, "", Dir().c_str(), 1); }

    // A deque, so pointers and references handed out by Record stay valid as further records are
    // added.
    std::deque<mdat> records_;
};

// /D251 3: two messages wait in the bundle, the third sends all three in
// one request, and the close sends what is left.
TEST_F(WriteTest, BundlesOfThreeAreSentWithOneCreateItem) {
    OpenTarget(DefaultSeed(), "/D251^3^");
    mdat* first = Record(Message("first"));
    first->flagged = 5;
    first->MsgUnRead = 1;
    // Split on ';' with empty entries dropped; the control byte and the lone 0xC3 byte each come
    // out as '?', so the last entry is sent as "Bad? ?".
    std::strcpy(first->Categories, "Red; Blue & Green;;Bad\x01 \xC3");
    // The first two writes are held as taken; the third fills the bundle of three and sends it.
    EXPECT_EQ(Write(first), WRITE_TAKEN);
    mdat* completed = Record(Message("second"));
    completed->flagged = 1;
    EXPECT_EQ(Write(completed), WRITE_TAKEN);
    EXPECT_TRUE(Requests("CreateItem").empty());
    EXPECT_EQ(Write(Record(Message("third"))), WRITE_OK) << Log();
    auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Count(sent[0].body, "<t:Message>"), 3u);
    EXPECT_NE(sent[0].body.find("<t:String>Blue &amp; Green</t:String>"), std::string::npos) << sent[0].body;
    EXPECT_NE(sent[0].body.find("<t:String>Bad? ?</t:String>"), std::string::npos);
    // The flag values the writer derives for the first record (flagged 5): 2 under one tag and 6
    // under the other; the completed record's flagged 1 gives 1.
    EXPECT_NE(sent[0].body.find("PropertyTag=\"0x1090\" PropertyType=\"Integer\"/>\n<t:Value>2</t:Value>"),
              std::string::npos);
    EXPECT_NE(sent[0].body.find("PropertyTag=\"0x1095\" PropertyType=\"Integer\"/>\n<t:Value>6</t:Value>"),
              std::string::npos);
    EXPECT_NE(sent[0].body.find("PropertyTag=\"0x1090\" PropertyType=\"Integer\"/>\n<t:Value>1</t:Value>"),
              std::string::npos);
    auto stored = StoredItems(*mock_);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_NE(stored[0].mime.find("Subject: first"), std::string::npos) << stored[0].mime;
    // MsgUnRead 1 on the first record is stored as unread; the others are stored as read.
    EXPECT_FALSE(stored[0].isRead);
    EXPECT_TRUE(stored[1].isRead);
    EXPECT_EQ(stored[2].folder, "f-inbox");

    EXPECT_EQ(Write(Record(Message("fourth"))), WRITE_TAKEN);
    EXPECT_EQ(Write(Record(Message("fifth"))), WRITE_TAKEN);
    // The close sends the two held messages as a second bundle.
    EXPECT_EQ(CloseWrite(FCLASS_MAIL), CLOSE_OK);
    sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Count(sent[1].body, "<t:Message>"), 2u);
    EXPECT_EQ(StoredItems(*mock_).size(), 5u);
    // The bundle's request file is gone once sent.
    EXPECT_FALSE(std::filesystem::exists(Dir() + "msg-in.xml"));
    // A second close finds an empty bundle and sends nothing.
    EXPECT_EQ(CloseWrite(FCLASS_MAIL), CLOSE_OK);
    EXPECT_EQ(Requests("CreateItem").size(), 2u);
}

// A server failure is resent after 2, 3 and 4 seconds; one that lasts, or a
// client error, fails the message; a lost answer is not resent blindly; an error message inside a 200 answer
// fails only the messages it names.
TEST_F(WriteTest, FailedSendsAndRefusedMessages) {
    struct Case {
        const char* name;
        std::vector<ewsmock::Fault> faults;
        int bundle;
        std::vector<int> answers;
        size_t requests, stored;
        std::vector<int> waits;
        int close;
    };
    // One status fault for each of the first calls CreateItem gets.
    auto statusFaults = [](int status, int calls) {
        std::vector<ewsmock::Fault> out;
        for (int c = 1; c <= calls; ++c) {
            out.push_back(FaultOf("CreateItem", "status", status));
            out.back().call = c;
        }
        return out;
    };
    // Refuses the second message of a bundle with the mock's default code, which the log line
    // checked at the end names.
    ewsmock::Fault refuseSecond = FaultOf("CreateItem", "refuse");
    refuseSecond.items = {2};
    ewsmock::Fault refuseLast = refuseSecond;
    refuseLast.items = {3};
    refuseLast.code = "ErrorInvalidRequest";
    // Cuts the answer off after 100 bytes, after the mock has stored the message.
    ewsmock::Fault cutOff = FaultOf("CreateItem", "drop");
    cutOff.bytes = 100;
    // requests and stored count CreateItem calls and stored messages; waits are the pauses
    // recorded on clock_. Busy three times: 503 on calls 1 to 3 with waits 2, 3 and 4, then call 4
    // succeeds. Four 503s exhaust those waits and fail the message. A 400 fails at once without
    // waiting.
    const Case cases[] = {
        // Without an item key (no job) nothing tells whether the server
        // holds the message: it is not sent again, and counts as failed.
        {"answer cut off", {cutOff}, 1, {WRITE_ITEM_FAILED}, 1, 1, {2}, CLOSE_OK},
        {"busy three times", statusFaults(503, 3), 1, {WRITE_OK}, 4, 1, {2, 3, 4}, CLOSE_OK},
        {"busy four times", statusFaults(503, 4), 1, {WRITE_ITEM_FAILED}, 4, 0, {2, 3, 4}, CLOSE_OK},
        {"client error", statusFaults(400, 1), 1, {WRITE_ITEM_FAILED}, 1, 0, {}, CLOSE_OK},
        {"bundle lost", statusFaults(503, 4), 3, {WRITE_TAKEN, WRITE_TAKEN, WRITE_ITEM_FAILED}, 4, 0, {2, 3, 4},
         CLOSE_OK},
        {"second refused", {refuseSecond}, 3, {WRITE_TAKEN, WRITE_TAKEN, WRITE_OK}, 1, 2, {}, CLOSE_OK},
        {"last refused", {refuseLast}, 3, {WRITE_TAKEN, WRITE_TAKEN, WRITE_ITEM_FAILED}, 1, 2, {}, CLOSE_OK},
        {"refused at close", {refuseSecond}, 5, {WRITE_TAKEN, WRITE_TAKEN, WRITE_TAKEN}, 1, 2, {}, CLOSE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ewsmock::Seed seed = DefaultSeed();
        seed.faults = c.faults;
        // Each case starts its own mock with the case's bundle size.
        OpenTarget(seed, "/D251^" + std::to_string(c.bundle) + "^");
        // Cleared per case so the waits compared are this case's only.
        clock_.waits.clear();
        std::vector<int> answers;
        for (size_t i = 0; i < c.answers.size(); ++i)
            answers.push_back(Write(Record(Message("m" + std::to_string(i)))));
        EXPECT_EQ(answers, c.answers) << Log();
        EXPECT_EQ(CloseWrite(FCLASS_MAIL), c.close);
        EXPECT_EQ(Requests("CreateItem").size(), c.requests);
        EXPECT_EQ(StoredItems(*mock_).size(), c.stored);
        EXPECT_EQ(clock_.waits, c.waits);
        EXPECT_FALSE(std::filesystem::exists(Dir() + "msg-in.xml"));
        // Logs off, closes the session and stops the mock so the next OpenTarget starts afresh.
        Logoff(0);
        CloseEwsSession();
        mock_->Stop();
    }
    // The mock's default refusal code; refuseLast sets its own, so this line comes from the
    // refuseSecond cases.
    EXPECT_NE(Log().find("the server refused message 2 of the bundle: ErrorQuotaExceeded"), std::string::npos);
}

// Messages written into the notes folder (the name exactly as /CAN gives it,
// "Notes" by default) are sticky notes; elsewhere they keep their class.
TEST_F(WriteTest, StickyNotesInTheNotesFolderOnly) {
    OpenTarget(DefaultSeed(), "");
    const struct {
        const char *switches, *folder;
        bool sticky;
    } cases[] = {{"", "Notes", true},          {"", "notes", false},          {"", "Inbox", false},
                 {"/CAN^Memos^", "Memos", true}, {"/CAN^Memos^", "Notes", false}};
    const std::string stickyClass = "PropertyTag=\"0x001A\" PropertyType=\"String\"/>\n<t:Value>IPM.StickyNote</t:Value>";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + " " + c.folder);
        // Logs off the previous logon, OpenTarget's included, before each case's switches take
        // effect.
        Logoff(0);
        ASSERT_EQ(DoLogon(c.switches, "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
        mdat folder{};
        std::strcpy(folder.GroupFolder, "root");
        ASSERT_EQ(InitWrite(&folder, c.folder, 0, FCLASS_MAIL), INITWRITE_READY) << Log();
        EXPECT_EQ(Write(Record(Message("note"))), WRITE_OK) << Log();
        const std::string body = Requests("CreateItem").back().body;
        // On failure prints the request from the end of the MIME content, where the class property
        // would be.
        EXPECT_EQ(body.find(stickyClass) != std::string::npos, c.sticky) << body.substr(body.find("</t:MimeContent>"));
    }
}

// A message that cannot be rendered never enters the bundle; a bundle that
// cannot take a message (the file limit reached) is cut back to the
// messages it held, which are then sent whole.
TEST_F(WriteTest, RenderAndBundleWriteFailures) {
    OpenTarget(DefaultSeed(), "/D251^3^");
    // A work directory that does not exist keeps the message from being rendered; it fails without
    // entering the bundle.
    EXPECT_EQ(WriteMsg(Record(Message("lost")), "", (Dir() + "missing/").c_str(), 1), WRITE_ITEM_FAILED);
    EXPECT_EQ(Write(Record(Message("kept", 120000))), WRITE_TAKEN);
    // The bundle file's size with one message held, to compare after the failed append.
    const auto heldBytes = std::filesystem::file_size(Dir() + "msg-in.xml");

    const int answer =
        velmora::testing::UnderFileSizeLimit(200000, [&] { return Write(Record(Message("too much", 120000))); });
    EXPECT_EQ(answer, WRITE_ITEM_FAILED);
    EXPECT_EQ(std::filesystem::file_size(Dir() + "msg-in.xml"), heldBytes);
    EXPECT_NE(Log().find("VL Error: cannot write"), std::string::npos) << Log();

    // The close sends the bundle with only the kept message.
    EXPECT_EQ(CloseWrite(FCLASS_MAIL), CLOSE_OK);
    const auto stored = StoredItems(*mock_);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].mime.find("Subject: kept"), std::string::npos);
}

// What a task record carries through the writer, the mock and the reader.
struct TaskFields {
    std::string title, categories, notes;
    int importance, status, percent, isPrivate;
    std::string start, due;
    std::vector<std::pair<std::string, int>> files;  // name and size of each file part

    // Compares every field in declaration order, so one mismatch fails the round trip.
    bool operator==(const TaskFields&) const = default;
};

std::string DateText(const FILETIME& Date) {
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return text;
}

TaskFields FieldsOf(mdat* Record, const std::string& WorkDir) {
    // Aggregate order follows the declaration: title, categories, notes, importance, status,
    // percent, isPrivate, start, due, files.
    TaskFields f{Record->ApptTitle, Record->Categories, "", Record->Importance, Record->TaskStatus,
                 Record->percent,   Record->Private,    DateText(Record->StartDate), DateText(Record->EndDate), {}};
    for (int i = 0; i < Record->nparts; ++i) {
        char path[1200];
        // The path is formatted for each part, but only a text part's file is read; a later text
        // part replaces an earlier one.
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir.c_str(), Record->Gen, i);
        if (Record->PartList[i]->PartType == PART_FILE)
            f.files.emplace_back(Record->PartList[i]->PartName, Record->PartList[i]->Len);
        else if (Record->PartList[i]->PartType == PART_TEXT)
            f.notes = ReadWholeFile(path);
    }
    return f;
}

std::vector<TaskFields> gTasks;
std::string gTaskDir;
// Also used for calendar items in CalendarItemsThatCannotBeReadAreReportedAndTheFolderGoesOn;
// gTaskDir must be set before ConvertFolder runs.
int CaptureTask(mdat* Record, const char*, const char*, int) {
    gTasks.push_back(FieldsOf(Record, gTaskDir));
    return WRITE_OK;
}

// A text ParseEwsDate cannot read leaves the zeroed value.
FILETIME Date(const char* text) {
    FILETIME out{};
    ParseEwsDate(text, &out);
    return out;
}

// A task written into the mock and read back carries its fields, its text
// and every file attachment; its status stays, its percent is clamped.
TEST_F(WriteTest, TasksRoundTripWithTheirAttachments) {
    ewsmock::Seed seed = DefaultSeed();
    StartMock(seed);
    mock_->Stop();
    seed.mailbox.folders = {{"f-tasks", "", "Tasks", "IPF.Task"}};
    StartMock(seed);
    // /CAT names Tasks as the task folder for the writing logon.
    ASSERT_EQ(DoLogon("/CAT^Tasks^", "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
    ASSERT_EQ(InitWrite(nullptr, "Tasks", 0, FCLASS_TASKS), INITWRITE_READY) << Log();
    mdat& task = records_.emplace_back();
    task.ObjectType = OBJ_TASK;
    task.Gen = 7;
    // '&', '<' and '>' are escaped in the request, and the control byte comes back as '?'.
    std::strcpy(task.ApptTitle, "Plan & <do> \x01it");
    std::strcpy(task.Categories, "Work;Home");
    task.Importance = IMPORTANCE_HIGH;
    task.TaskStatus = 3;  // completed
    // Above 100, so the read-back percent is expected clamped to 100; status 3 is expected
    // unchanged.
    task.percent = 150;
    task.Private = 1;
    task.StartDate = Date("2021-03-01T09:00:00Z");
    task.EndDate = Date("2021-03-05T17:00:00Z");
    // The notes hold "]]>", which the request must split across two CDATA sections, as the find
    // for "]]]]><![CDATA[>" checks.
    ASSERT_EQ(com_WriteNotes(&task, "Step one ]]> step two\r\nand the rest of the plan", Dir().c_str()), 1);
    for (const char* name : {"plan.txt", "diagram.png"}) {
        // The part's index is taken before the allocation, so the file name matches the part the
        // writer reads.
        const int index = task.nparts;
        mdat_part* part = com_AllocPart(&task);
        ASSERT_NE(part, nullptr);
        part->PartType = PART_FILE;
        std::strcpy(part->PartName, name);
        char path[1200];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, Dir().c_str(), task.Gen, index);
        // Sizes of 100 plus the index differ per part, so a swapped or truncated attachment shows
        // in the comparison.
        WriteWholeFile(path, std::string(100 + index, 'x'));
        part->Len = 100 + index;
        ++task.nparts;
    }
    // Captured before Write; adjusted below only where the writer changes fields.
    TaskFields written = FieldsOf(&task, Dir());
    EXPECT_EQ(Write(&task), WRITE_OK) << Log();
    const auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("<t:Subject>Plan &amp; &lt;do&gt; ?it</t:Subject>"), std::string::npos) << sent[0].body;
    EXPECT_NE(sent[0].body.find("]]]]><![CDATA[>"), std::string::npos);
    // One CreateAttachment per file part.
    EXPECT_EQ(Requests("CreateAttachment").size(), 2u);

    Logoff(0);
    gTasks.clear();
    gTaskDir = Dir();
    // A reading logon, the default for DoLogon, brings the task back through ConvertFolder.
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    mdat record{};
    int count = 0, attachments = 0;
    ASSERT_GE(FolderNumber("Tasks"), 0);
    ConvertFolder(&record, CaptureTask, FolderNumber("Tasks"), "", "", "", "", 0, 0, nullptr, Dir().c_str(), &count,
                  &attachments, CaptureStatus);
    com_Deallocate_All(&record, Dir().c_str());
    ASSERT_EQ(gTasks.size(), 1u) << Log();
    // The expectation takes the title as sent, with '?' for the control byte, and the clamped
    // percent.
    std::strcpy(task.ApptTitle, "Plan & <do> ?it");
    written.title = task.ApptTitle;
    written.percent = 100;
    EXPECT_EQ(gTasks[0], written);
    // A task without recurrence draws no series warning.
    EXPECT_EQ(Log().find("is converted as one task"), std::string::npos) << Log();
}

// A weekly series is read as one task: its text says so, and the log names it.
TEST_F(WriteTest, ATaskSeriesIsReadAsOneTaskAndNamed) {
    ewsmock::Seed seed = DefaultSeed();
    seed.mailbox.folders = {{"f-tasks", "", "Tasks", "IPF.Task"}};
    // An item with no MIME text; its element and properties make it a task series.
    ewsmock::MockItem series{"t-1", "f-tasks", "", true, {}, 0, 0, ""};
    series.element = "Task";
    series.properties = "<t:Subject>Weekly sync</t:Subject><t:Body BodyType=\"Text\">Agenda</t:Body>"
                        "<t:IsRecurring>true</t:IsRecurring><t:Recurrence><t:WeeklyRecurrence><t:Interval>1"
                        "</t:Interval><t:DaysOfWeek>Monday</t:DaysOfWeek></t:WeeklyRecurrence></t:Recurrence>";
    seed.mailbox.items = {series};
    StartMock(seed);
    gTasks.clear();
    gTaskDir = Dir();
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    mdat record{};
    int count = 0, attachments = 0;
    ConvertFolder(&record, CaptureTask, FolderNumber("Tasks"), "", "", "", "", 0, 0, nullptr, Dir().c_str(), &count,
                  &attachments, CaptureStatus);
    com_Deallocate_All(&record, Dir().c_str());
    ASSERT_EQ(gTasks.size(), 1u) << Log();
    EXPECT_NE(Log().find("VL Warning: task \"Weekly sync\" repeats on a weekly basis; it is converted as one task"),
              std::string::npos)
        << Log();
}

// The status's absence leaves the element out; a failed CreateItem fails
// the task, and a 200 answer with an error message too.
TEST_F(WriteTest, TaskFailures) {
    ewsmock::Seed seed = DefaultSeed();
    seed.mailbox.folders = {{"f-tasks", "", "Tasks", "IPF.Task"}};
    // The first CreateItem answers 200 with an error message and the second answers 400; the third
    // has no fault.
    seed.faults = {FaultOf("CreateItem", "error")};
    seed.faults.push_back(FaultOf("CreateItem", "status", 400));
    seed.faults.back().call = 2;
    StartMock(seed);
    ASSERT_EQ(DoLogon("/CAT^Tasks^", "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
    ASSERT_EQ(InitWrite(nullptr, "Tasks", 0, FCLASS_TASKS), INITWRITE_READY) << Log();
    mdat& task = records_.emplace_back();
    task.ObjectType = OBJ_TASK;
    std::strcpy(task.ApptTitle, "t");
    EXPECT_EQ(Write(&task), WRITE_ITEM_FAILED);
    EXPECT_EQ(Write(&task), WRITE_ITEM_FAILED);
    EXPECT_EQ(Write(&task), WRITE_OK);
    const auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 3u);
    // The task's status is 0, and the request leaves the Status element out.
    EXPECT_EQ(sent[2].body.find("<t:Status>"), std::string::npos);
    // A weekly series is written as one task, and the log names it.
    EXPECT_EQ(Log().find("recurring series"), std::string::npos) << Log();
    // The same record marked weekly is written as one task (the fourth, fault-free CreateItem),
    // and the log warns.
    task.Recur_Type = RECUR_WEEKLY;
    EXPECT_EQ(Write(&task), WRITE_OK);
    EXPECT_NE(Log().find("VL Warning: task \"t\" is a recurring series; it is written as one task"), std::string::npos)
        << Log();
}

// A task the server does not give after the retries is reported skipped and
// the folder goes on with the next; an error answer is reported the same.
TEST_F(WriteTest, TasksThatCannotBeFetchedAreReportedAndTheFolderGoesOn) {
    ewsmock::Seed seed = DefaultSeed();
    seed.mailbox.folders = {{"f-tasks", "", "Tasks", "IPF.Task"}};
    for (const char* id : {"t-1", "t-2", "t-3"}) {
        seed.mailbox.items.emplace_back();
        seed.mailbox.items.back().id = id;
        seed.mailbox.items.back().folderId = "f-tasks";
        seed.mailbox.items.back().element = "Task";
        seed.mailbox.items.back().properties = std::string("<t:Subject>") + id + "</t:Subject>";
    }
    // GetItem calls 1 to 3 answer 503, using up t-1's attempts; call 4 gives t-2, and call 5's
    // error answer falls on t-3.
    for (int call = 1; call <= 3; ++call) {
        seed.faults.push_back(FaultOf("GetItem", "status", 503));
        seed.faults.back().call = call;
    }
    seed.faults.push_back(FaultOf("GetItem", "error"));
    seed.faults.back().call = 5;
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    gTasks.clear();
    gTaskDir = Dir();
    mdat record{};
    int count = 0, attachments = 0;
    ConvertFolder(&record, CaptureTask, FolderNumber("Tasks"), "", "", "", "", 0, 0, nullptr, Dir().c_str(), &count,
                  &attachments, CaptureStatus);
    com_Deallocate_All(&record, Dir().c_str());
    // The mock's error answer says the item is not found: gone since the listing.
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_FAILED, ITEM_CONVERTED, ITEM_DELETED_IN_SOURCE}));
    ASSERT_EQ(gTasks.size(), 1u);
    EXPECT_EQ(gTasks[0].title, "t-2");
    EXPECT_NE(Log().find("VL Error: EWS server is unavailable (http error 503), task entry not read"),
              std::string::npos) << Log();
}

// What a contact record carries through the writer, the mock and the reader.
std::vector<std::string> ContactFields(const mdat* r) {
    // Field values in a fixed order plus entry_type, then each recipient as "name <address>", so
    // whole records compare as lists.
    std::vector<std::string> out = {r->FirstName, r->MiddleName, r->LastName, r->Company, r->Email, r->Email2,
                                    r->Email3, r->BusinessStreet, r->BusinessStreet2, r->BusinessCity,
                                    r->BusinessState, r->BusinessCountry, r->BusinessPostalCode, r->HomeStreet,
                                    r->HomeCity, r->OtherStreet, r->OtherStreet2, r->OtherCity, r->OtherState,
                                    r->OtherCountry, r->OtherPostalCode, r->AssistantPhone, r->BusinessFax,
                                    r->BusinessPhone, r->BusinessPhone2, r->HomePhone, r->MobilePhone,
                                    r->OtherPhone, r->Pager, r->Assistant, r->WebPage, r->Department,
                                    r->ApptTitle, r->Manager, r->Categories, r->Children,
                                    std::to_string(r->entry_type)};
    for (int i = 0; i < r->nrecip; ++i)
        out.push_back(std::string(r->RecipList[i]->RecipName) + " <" + r->RecipList[i]->RecipEmail + ">");
    return out;
}

std::vector<std::vector<std::string>> gContacts;
std::vector<std::string> gDisplayNames;
// Keeps the display name apart, since ContactFields leaves it out.
int CaptureContact(mdat* Record, const char*, const char*, int) {
    gContacts.push_back(ContactFields(Record));
    gDisplayNames.push_back(Record->DisplayName);
    return WRITE_OK;
}

class ContactTest : public WriteTest {
protected:
    void OpenContacts(ewsmock::Seed seed, const std::string& switches = "") {
        seed.mailbox.folders = {{"f-contacts", "", "Contacts", "IPF.Contact"}};
        StartMock(seed);
        // /CF names Contacts as the contact folder; caller switches follow.
        ASSERT_EQ(DoLogon("/CF^Contacts^" + switches, "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
        ASSERT_EQ(InitWrite(nullptr, "Contacts", 0, FCLASS_CONTACTS), INITWRITE_READY) << Log();
    }
    mdat* Person() {
        mdat& r = records_.emplace_back();
        r.ObjectType = OBJ_CONTACT;
        std::strcpy(r.FirstName, "Ann");
        std::strcpy(r.MiddleName, "B.");
        std::strcpy(r.LastName, "O'Neil & Sons");
        std::strcpy(r.Company, "Example <Ltd>");
        std::strcpy(r.Email, "ann@example.com");
        std::strcpy(r.Email3, "ann3@example.com");
        std::strcpy(r.BusinessStreet, "1 Main St");
        std::strcpy(r.BusinessStreet2, "Floor 2");
        std::strcpy(r.BusinessCity, "Springfield");
        std::strcpy(r.BusinessPostalCode, "12345");
        std::strcpy(r.HomeCity, "Shelbyville");
        std::strcpy(r.OtherStreet, "9 Mill Rd");
        std::strcpy(r.OtherStreet2, "Unit 3");
        std::strcpy(r.OtherCity, "Cork");
        std::strcpy(r.OtherCountry, "Ireland");
        std::strcpy(r.BusinessPhone, "+1 555 0100");
        std::strcpy(r.Pager, "555 0199");
        std::strcpy(r.OtherPhone, "555 0142");
        std::strcpy(r.WebPage, "example.com/ann");
        std::strcpy(r.ApptTitle, "Engineer");
        std::strcpy(r.Categories, "Friends");
        std::strcpy(r.Children, "Ida;Ole & Co");
        return &r;
    }
    // Three members: a named SMTP address, an unnamed one, and a non-SMTP address sent with
    // routing type UNKNOWN.
    mdat* List(const char* name) {
        mdat& r = records_.emplace_back();
        r.ObjectType = OBJ_CONTACT;
        r.entry_type = ENTRY_DISTLIST;
        std::strcpy(r.ApptTitle, name);
        AddRecipient(&r, RECIP_TO, "Bob", "bob@example.com", 0);
        AddRecipient(&r, RECIP_TO, "", "carol@example.com", 0);
        AddRecipient(&r, RECIP_TO, "Dave", "DAVE/ORG", 0);
        return &r;
    }
    // Logs off the writing side and reads the folder back through a reading logon.
    void ReadBack() {
        Logoff(0);
        gContacts.clear();
        gDisplayNames.clear();
        ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
        mdat record{};
        int count = 0, attachments = 0;
        ASSERT_GE(FolderNumber("Contacts"), 0);
        ConvertFolder(&record, CaptureContact, FolderNumber("Contacts"), "", "", "", "", 0, 0, nullptr,
                      Dir().c_str(), &count, &attachments, CaptureStatus);
        com_Deallocate_All(&record, Dir().c_str());
    }
};

// A person and a list of the newer forms come back as they were written; a
// person without a display name is read under the name it is filed as.
TEST_F(ContactTest, ContactsAndListsRoundTrip) {
    OpenContacts(DefaultSeed(), "/D234^");
    mdat* person = Person();
    EXPECT_EQ(Write(person), WRITE_OK) << Log();
    mdat* list = List("Team & friends");
    EXPECT_EQ(Write(list), WRITE_OK) << Log();
    const auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 2u);
    // FileAs is "Last, First Middle", escaped with &apos; and &amp;.
    EXPECT_NE(sent[0].body.find("<t:FileAs>O&apos;Neil &amp; Sons, Ann B.</t:FileAs>"), std::string::npos)
        << sent[0].body;
    EXPECT_NE(sent[0].body.find("<t:BusinessHomePage>https://example.com/ann</t:BusinessHomePage>"),
              std::string::npos);
    EXPECT_NE(sent[1].body.find("<t:RoutingType>UNKNOWN</t:RoutingType>"), std::string::npos) << sent[1].body;
    ReadBack();
    ASSERT_EQ(gContacts.size(), 2u) << Log();
    // The expectation takes the normalized web page the server now holds.
    std::strcpy(person->WebPage, "https://example.com/ann");
    EXPECT_EQ(gContacts[0], ContactFields(person));
    // The person was written without a display name and is read under its FileAs text.
    EXPECT_EQ(gDisplayNames[0], "O'Neil & Sons, Ann B.");
    // The expected name of the unnamed member is set to empty before comparing.
    std::strcpy(list->RecipList[1]->RecipName, "");
    EXPECT_EQ(gContacts[1], ContactFields(list));
    // Without /D221 the reader changes nothing in the mailbox.
    EXPECT_TRUE(Requests("UpdateItem").empty());
    // With /D221 a list read is marked editable in its mailbox.
    Logoff(0);
    ASSERT_EQ(DoLogon("/D221^"), LOGON_OK) << Log();
    mdat record{};
    int count = 0, attachments = 0;
    ConvertFolder(&record, CaptureContact, FolderNumber("Contacts"), "", "", "", "", 0, 0, nullptr, Dir().c_str(),
                  &count, &attachments, CaptureStatus);
    com_Deallocate_All(&record, Dir().c_str());
    const auto updates = Requests("UpdateItem");
    ASSERT_EQ(updates.size(), 1u) << Log();
    // The list is the second item created in this mailbox, after the person.
    EXPECT_NE(updates[0].body.find("<t:ItemId Id=\"w-2\""), std::string::npos) << updates[0].body;
    EXPECT_NE(updates[0].body.find("PropertyTag=\"0x3016\""), std::string::npos);
    EXPECT_EQ(Log().find("unable to update list"), std::string::npos) << Log();
}

TEST(ContactNames, FileAsAndWebPages) {
    struct Case {
        const char *first, *last, *middle, *company, *email, *fileAs;
    };
    // Last and first when present; else the e-mail; else the company, which wins over an e-mail; a
    // middle name alone; "No Name" when every field is empty.
    const Case cases[] = {{"Ann", "Lee", "", "", "", "Lee, Ann"},
                          {"", "", "", "", "ann@example.com", "ann@example.com"},
                          {"", "", "", "Acme", "a@b", "Acme"},
                          {"", "", "M", "", "", "M"},
                          {"", "", "", "", "", "No Name"}};
    for (const Case& c : cases) {
        mdat r{};
        std::strcpy(r.FirstName, c.first);
        std::strcpy(r.LastName, c.last);
        std::strcpy(r.MiddleName, c.middle);
        std::strcpy(r.Company, c.company);
        std::strcpy(r.Email, c.email);
        EXPECT_EQ(FileAsName(&r), c.fileAs);
    }
    EXPECT_EQ(NormalizeWebPage("example.com"), "https://example.com");
    EXPECT_EQ(NormalizeWebPage("FTP:host/x"), "FTP:host/x");
    EXPECT_EQ(NormalizeWebPage("http://a"), "http://a");
}

// A member without an address that names another list of the folder: the
// newer forms link that list by its item id, the older form (one-off entry
// ids only) takes its members; a list written after the one that names it
// is linked as the folder closes. A name no list has stays a member without
// an address, and the log says so.
class NestedListTest : public ContactTest {
protected:
    // Answers the members part of the request that created Outer, or of the
    // update that set them again.
    std::string WriteNestedList(const std::string& switches, bool innerFirst) {
        // With innerFirst, Inner is created first and Outer at the close, so Outer's members are
        // in the second CreateItem. Otherwise Outer is held, Inner is created, and the close links
        // Inner through one UpdateItem.
        OpenContacts(DefaultSeed(), switches);
        if (innerFirst) {
            EXPECT_EQ(Write(List("Inner")), WRITE_OK) << Log();
        }
        mdat* outer = List("Outer");
        AddRecipient(outer, RECIP_TO, "Inner", "", 0);
        AddRecipient(outer, RECIP_TO, "Nobody", "", 0);
        // Answered as taken: recorded once its members are settled at the close.
        EXPECT_EQ(Write(outer), WRITE_TAKEN) << Log();
        if (!innerFirst) {
            EXPECT_EQ(Write(List("Inner")), WRITE_OK) << Log();
        }
        EXPECT_EQ(CloseWrite(FCLASS_CONTACTS), CLOSE_OK);
        // Nobody names no list of the folder and is warned about; Inner resolves and is not.
        EXPECT_NE(Log().find("VL Warning: the member Nobody of the list Outer has no address"), std::string::npos);
        EXPECT_EQ(Log().find("the member Inner of the list Outer"), std::string::npos);
        const auto updates = Requests("UpdateItem");
        EXPECT_EQ(updates.size(), innerFirst ? 0u : 1u);
        // An empty result fails the checks in the caller, which look for the link in it.
        if (!innerFirst) return updates.empty() ? "" : updates[0].body;
        const auto created = Requests("CreateItem");
        return created.size() == 2 ? created[1].body : "";
    }
    // The id and the stored properties of the list named Name.
    std::pair<std::string, std::string> StoredList(const std::string& name) {
        std::pair<std::string, std::string> list;
        cJSON* root = cJSON_Parse(mock_->MailboxJson().c_str());
        const cJSON* items = cJSON_GetObjectItemCaseSensitive(root, "items");
        for (const cJSON* i = items ? items->child : nullptr; i; i = i->next) {
            const cJSON* properties = cJSON_GetObjectItemCaseSensitive(i, "properties");
            if (cJSON_IsString(properties) &&
                std::string(properties->valuestring).find("<t:Subject>" + name + "</t:Subject>") != std::string::npos)
                list = {cJSON_GetObjectItemCaseSensitive(i, "id")->valuestring, properties->valuestring};
        }
        cJSON_Delete(root);
        return list;
    }
};

TEST_F(NestedListTest, TheNewerFormsLinkTheList) {
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "Inner first" : "Outer first");
        const std::string body = WriteNestedList("/D234^", innerFirst);
        // Inner linked as a private list by the id the mock gave it.
        const std::string linked = "<t:Name>Inner</t:Name>\n<t:MailboxType>PrivateDL</t:MailboxType>\n<t:ItemId Id=\"" +
                                   StoredList("Inner").first + "\"/>";
        EXPECT_NE(body.find(linked), std::string::npos) << body;
        // Five members: Outer's three, Inner as a link, and Nobody.
        EXPECT_EQ(Count(body, "<t:Member>"), 5u);
        // The stored Outer holds the link too, not only the request.
        EXPECT_NE(StoredList("Outer").second.find(linked), std::string::npos) << StoredList("Outer").second;
        Logoff(0);
    }
}

TEST_F(NestedListTest, TheOlderFormTakesTheListsMembers) {
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "Inner first" : "Outer first");
        const std::string body = WriteNestedList("", innerFirst);
        // Its own three members, Inner's three, and Nobody.
        const size_t values = body.find("PropertyId=\"32852\"");
        ASSERT_NE(values, std::string::npos) << body;
        EXPECT_EQ(Count(body.substr(values, body.find("</t:Values>", values) - values), "<t:Value>"), 7u);
        Logoff(0);
    }
}

// A server failure for a contact is resent whole first; only when the
// resend fails too do the later ones go without the web page, and the log
// names the contact and the page it lacks. A list item of the older form
// carries its members as one-off entry ids, which an independent decoder
// reads back.
TEST_F(ContactTest, ResendsAndOneOffMembers) {
    ewsmock::Seed seed = DefaultSeed();
    ewsmock::Fault second = FaultOf("CreateItem", "status", 503);
    second.call = 3;
    // First mock: call 1 answers 500 and call 3 answers 503.
    seed.faults = {FaultOf("CreateItem", "status", 500), second};
    OpenContacts(seed);
    // Call 1 fails and call 2, the same body resent, succeeds: two requests, no warning.
    EXPECT_EQ(Write(Person()), WRITE_OK) << Log();
    auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find("BusinessHomePage"), std::string::npos);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(Log().find("without its web page"), std::string::npos) << Log();
    ewsmock::Fault fourth = second;
    fourth.call = 4;
    Logoff(0);
    // A new mock restarts the call count. Person 2: calls 1 (500) and 2 (OK). Person 3: calls 3
    // and 4 fail with the page, and call 5 goes without it. Person 4: calls 6 to 13 are busy and
    // call 14 succeeds. The list is call 15.
    seed.faults = {FaultOf("CreateItem", "status", 500), second, fourth};
    // A busy server eight times over: its answers count for no failure of
    // the contact, which keeps its web page.
    for (int call = 6; call <= 13; ++call) {
        seed.faults.push_back(FaultOf("CreateItem", "busy"));
        seed.faults.back().call = call;
    }
    OpenContacts(seed);
    EXPECT_EQ(Write(Person()), WRITE_OK) << Log();
    EXPECT_EQ(Write(Person()), WRITE_OK) << Log();
    sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_NE(sent[2].body.find("BusinessHomePage"), std::string::npos);
    EXPECT_EQ(sent[3].body, sent[2].body);
    EXPECT_EQ(sent[4].body.find("BusinessHomePage"), std::string::npos);
    EXPECT_NE(Log().find("VL Warning: contact O'Neil & Sons, Ann B. is sent again without its web page "
                         "example.com/ann"),
              std::string::npos)
        << Log();
    const size_t warned = Log().size();
    EXPECT_EQ(Write(Person()), WRITE_OK) << Log();
    sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 14u);
    // The fourth person's last attempt matches its first, so the busy answers did not drop the
    // page.
    EXPECT_EQ(sent[13].body, sent[5].body);
    // The search starts at warned, so only a warning logged after that point would count.
    EXPECT_EQ(Log().find("without its web page", warned), std::string::npos) << Log();
    EXPECT_EQ(Write(List("Older form")), WRITE_OK) << Log();
    sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 15u);
    const std::string& body = sent[14].body;
    EXPECT_NE(body.find("IPM.DistList"), std::string::npos);
    std::vector<std::string> ids;
    const size_t values = body.find("PropertyId=\"32852\"");
    ASSERT_NE(values, std::string::npos) << body;
    // Each Value text up to the next '<', taken only between this property and its closing Values
    // tag.
    for (size_t at = body.find("<t:Value>", values); at != std::string::npos && at < body.find("</t:Values>", values);
         at = body.find("<t:Value>", at + 1))
        ids.push_back(body.substr(at + 9, body.find('<', at + 9) - at - 9));
    ASSERT_EQ(ids.size(), 3u);
    std::vector<std::string> args = {"python3", std::string(VELMORA_SOURCE_DIR) + "/modules/workmail/tests/oneoff_decode.py"};
    args.insert(args.end(), ids.begin(), ids.end());
    std::string command;
    // Each argument in single quotes, so the shell passes it as one word.
    for (const std::string& a : args) command += "'" + a + "' ";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) decoded += line;
    // The decoder must exit with status 0; its output is shown on failure.
    EXPECT_EQ(pclose(pipe), 0) << decoded;
    // One line per member as name|type|address; the unnamed member is named by its address.
    EXPECT_EQ(decoded, "Bob|SMTP|bob@example.com\ncarol@example.com|SMTP|carol@example.com\nDave|UNKNOWN|DAVE/ORG\n");
}

// /DATADEBUG keeps every bundle sent and each contact request, with the
// answer of one that failed, under running numbers in the debug folder the
// switch names (else the logon user's name); no credential is in them.
TEST_F(ContactTest, DebugCopiesOfBundlesAndContacts) {
    // The base directory for the debug folder is the work directory.
    com_SetGlobal(GLOBAL_BASEDIR, 0, Dir().c_str());
    ewsmock::Seed seed = DefaultSeed();
    seed.faults = {FaultOf("CreateItem", "error")};
    // Bundles of two, copies into debug/dbg, and a verbose log for the copy lines.
    OpenContacts(seed, "/D251^2^/DATADEBUG^dbg^/DEBUG^");
    // The first CreateItem is answered with an error: its request and answer are kept as cont-in0
    // and cont-out0.
    EXPECT_EQ(Write(Person()), WRITE_ITEM_FAILED);
    EXPECT_EQ(Write(Person()), WRITE_OK) << Log();
    EXPECT_EQ(Write(List("Team")), WRITE_OK) << Log();
    mdat folder{};
    std::strcpy(folder.GroupFolder, "root");
    ASSERT_EQ(InitWrite(&folder, "Inbox", 0, FCLASS_MAIL), INITWRITE_READY) << Log();
    // Three messages in bundles of two: wmin0 holds two, and wmin1 the third, sent at the close.
    for (const char* subject : {"one", "two", "three"}) Write(Record(Message(subject)));
    EXPECT_EQ(CloseWrite(FCLASS_MAIL), CLOSE_OK);
    const std::filesystem::path copies = Dir() + "debug/dbg";
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(copies)) {
        names.insert(e.path().filename());
        const std::string text = ReadWholeFile(e.path().string());
        // Neither the password nor the encoded string after it may appear in a copy.
        EXPECT_EQ(text.find("Pw-Ann-1"), std::string::npos) << e.path();
        EXPECT_EQ(text.find("YW5uQGV4YW1wbGUuY29tOlB3LUFubi0x"), std::string::npos) << e.path();
    }
    EXPECT_EQ(names, (std::set<std::string>{"cont-in0.xml", "cont-out0.xml", "cont-in1.xml", "wmin0.xml", "wmin1.xml"}));
    EXPECT_NE(ReadWholeFile((copies / "cont-out0.xml").string()).find("ResponseClass=\"Error\""), std::string::npos);
    EXPECT_EQ(Count(ReadWholeFile((copies / "wmin0.xml").string()), "<t:Message>"), 2u);
    EXPECT_NE(Log().find("debug: copied contact xml to " + (copies / "cont-in1.xml").string()), std::string::npos) << Log();
    EXPECT_NE(Log().find("debug: copied output file to " + (copies / "cont-out0.xml").string()), std::string::npos);
    // Without a name the folder is the logon user's, up to '@'.
    Logoff(0);
    // /CONDEBUG without a name makes the folder from the logon user up to '@', which is ann.
    ASSERT_EQ(DoLogon("/CONDEBUG^", "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
    EXPECT_TRUE(std::filesystem::is_directory(Dir() + "debug/ann"));
}

// The member stream of a list, built by the test from its layout and written
// out by hand, is read within its bytes; one that does not match adds nobody.
std::string WideZ(const std::u16string& text) {
    // Two bytes per unit, low byte first, with a two-byte terminator: u"A" gives 41 00 00 00.
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out + std::string(2, '\0');
}

// Little-endian: 4 gives 04 00 00 00.
std::string Le32(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 24)};
}

std::string MemberStream(const std::vector<std::array<std::u16string, 3>>& members, uint32_t count) {
    // Two leading bytes the wrong-magic case alters, then 117 filler bytes.
    std::string s = "\x78\x9F" + std::string(117, 'h');
    const std::string name = WideZ(u"List");
    // The name's byte length (10 for "List" with its terminator), the name, three zero bytes, a
    // 0x01 byte and 27 filler bytes.
    s += Le32(static_cast<uint32_t>(name.size())) + name + std::string(3, '\0') + "\x01" + std::string(27, 's');
    // The member count, then 28 filler bytes.
    s += Le32(count) + std::string(28, 'k');
    // Per member, three terminated wide strings in order (name, type, address), then 28 filler
    // bytes.
    for (const auto& m : members) s += WideZ(m[0]) + WideZ(m[1]) + WideZ(m[2]) + std::string(28, 'z');
    return s;
}

TEST(ListMembers, StreamsReadWithinTheirBytes) {
    const std::string good = MemberStream({{u"B\u00F6b", u"SMTP", u"bob@example.com"}, {u"", u"EX", u"/o=x"}}, 2);
    // The same layout written out by hand for one member "A" at "a@b".
    const std::string hex = "789f" + std::string(117 * 2, '0') + "04000000" "41000000" "01" + std::string(27 * 2, '0') +
                            "01000000" + std::string(28 * 2, '0') + "41000000" "53004d00540050000000" +
                            "610040006200" "0000" + std::string(28 * 2, 'f');
    std::string handWritten;
    // Turns each pair of hex digits into one byte.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) handWritten += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    struct Case {
        const char* name;
        std::string stream;
        int result;
        std::vector<std::string> members;
    };
    // A member with an empty name reads as " <address>". The later cases must answer 0 and add
    // nobody: a count past the bytes, 30 bytes cut from the end, two altered leading bytes, and a
    // name-length field (bytes 119 to 122) set to 0xFFFFFFF0.
    const Case cases[] = {
        {"built", good, 1, {"B\xC3\xB6" "b <bob@example.com>", " </o=x>"}},
        {"hand-written", handWritten, 1, {"A <a@b>"}},
        {"count beyond the stream", MemberStream({{u"A", u"SMTP", u"a@b"}}, 1000000), 0, {}},
        {"cut short", good.substr(0, good.size() - 30), 0, {}},
        {"wrong magic", "\x78\x9E" + good.substr(2), 0, {}},
        {"name length beyond", good.substr(0, 119) + Le32(0xFFFFFFF0u) + good.substr(123), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdat r{};
        EXPECT_EQ(ParseTnefMembers(reinterpret_cast<const unsigned char*>(c.stream.data()), c.stream.size(), &r),
                  c.result);
        std::vector<std::string> members;
        for (int i = 0; i < r.nrecip; ++i)
            members.push_back(std::string(r.RecipList[i]->RecipName) + " <" + r.RecipList[i]->RecipEmail + ">");
        EXPECT_EQ(members, c.members);
        // Releases the recipients each case added.
        com_Deallocate_All(&r, "");
    }
}

// Calendar items: what the writer answers and sends, and how the reader
// reports items it cannot read.
class CalendarWriteTest : public WriteTest {
protected:
    void OpenCalendar(ewsmock::Seed seed, const std::string& switches = "") {
        seed.mailbox.folders = {{"f-cal", "", "Calendar", "IPF.Appointment"}};
        seed.mailbox.items.clear();
        StartMock(seed);
        // /CAF names Calendar as the calendar folder; caller switches follow.
        ASSERT_EQ(DoLogon("/CAF^Calendar^" + switches, "ann@example.com", "Pw-Ann-1", 0), LOGON_OK) << Log();
        ASSERT_EQ(InitWrite(nullptr, "Calendar", 0, FCLASS_CALENDAR), INITWRITE_READY) << Log();
    }
    mdat& Event(const char* title, const std::string& start, const std::string& end) {
        mdat& r = records_.emplace_back();
        r.ObjectType = OBJ_APPT;
        // Bounded copy, so a long title cannot overrun ApptTitle.
        std::snprintf(r.ApptTitle, sizeof r.ApptTitle, "%s", title);
        ParseEwsDate(start.c_str(), &r.StartDate);
        ParseEwsDate(end.c_str(), &r.EndDate);
        return r;
    }
    // Mondays 09:00 to 10:00 UTC in Room 4, four of them from 4 March 2030.
    mdat& WeeklySeries(const char* title) {
        mdat& series = Event(title, "2030-03-04T09:00:00Z", "2030-03-04T10:00:00Z");
        std::strcpy(series.Location, "Room 4");
        std::strcpy(series.TimeZoneName, "UTC");
        series.Recur_Type = RECUR_WEEKLY;
        series.Interval = 1;
        series.DaysOfWeek = 2;
        series.EndType = RECUR_END_AFTER;
        series.Occurrences = 4;
        return series;
    }
    // A breakout of the series; times "" for a cancelled one.
    static void AddBreakout(mdat& series, int type, const char* original, const char* start, const char* end,
                            const char* title, const char* place = "") {
        // Allocated on the series; counted only once breakouts is raised at the end.
        mdat_breakout* b = com_AllocBreakout(&series);
        ASSERT_NE(b, nullptr);
        b->BoType = type;
        ParseEwsDate(original, &b->BoOrig);
        ParseEwsDate(start, &b->BoStart);
        ParseEwsDate(end, &b->BoEnd);
        std::strcpy(b->BoSubject, title);
        std::strcpy(b->BoLocation, place);
        ++series.breakouts;
    }
    // Rereads the mock's mailbox through ParseSeed, giving the items ExpandCalendarItem works on.
    ewsmock::MockMailbox Mailbox() const {
        ewsmock::Seed seed;
        std::string error;
        EXPECT_TRUE(ewsmock::ParseSeed("{\"mailbox\": " + mock_->MailboxJson() + "}", &seed, &error)) << error;
        return seed.mailbox;
    }
};

// 0 for a created event, 1234 for one the server refused or answered
// without an id; texts are escaped into the request, the record keeps them;
// an end before the start is written at the start.
TEST_F(CalendarWriteTest, AnswersEscapingAndAnEndBeforeTheStart) {
    ewsmock::Seed seed = DefaultSeed();
    // CreateItem call 2 answers with an error. Call 3 answers 200 with success but no item, so no
    // id comes back.
    seed.faults = {FaultOf("CreateItem", "error"), FaultOf("CreateItem", "body", 200)};
    seed.faults[0].call = 2;
    seed.faults[1].call = 3;
    seed.faults[1].body = ewsmock::MessagesEnvelope(
        ewsmock::MockMailbox{}, "CreateItem",
        "<m:CreateItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode><m:Items/>"
        "</m:CreateItemResponseMessage>");
    OpenCalendar(seed);
    mdat& lunch = Event("Lunch & <Learn>", "2030-05-01T12:00:00Z", "2030-05-01T11:00:00Z");
    std::snprintf(lunch.Location, sizeof lunch.Location, "Caf\xC3\xA9 \"A\"");
    EXPECT_EQ(Write(&lunch), WRITE_OK) << Log();
    // The record keeps its text unescaped after the write.
    EXPECT_STREQ(lunch.ApptTitle, "Lunch & <Learn>");
    EXPECT_EQ(Write(&Event("refused", "2030-05-02T12:00:00Z", "2030-05-02T13:00:00Z")), WRITE_ITEM_FAILED);
    EXPECT_EQ(Write(&Event("no id", "2030-05-03T12:00:00Z", "2030-05-03T13:00:00Z")), WRITE_ITEM_FAILED);
    const auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].body.find("<t:Subject>Lunch &amp; &lt;Learn&gt;</t:Subject>"), std::string::npos);
    EXPECT_NE(sent[0].body.find("<t:Location>Caf\xC3\xA9 &quot;A&quot;</t:Location>"), std::string::npos);
    // The end is earlier than the start and is written equal to it; the log says so.
    EXPECT_NE(sent[0].body.find("<t:Start>2030-05-01T12:00:00Z</t:Start>\n<t:End>2030-05-01T12:00:00Z</t:End>"),
              std::string::npos);
    // Outside meeting-response mode no invitations are sent.
    EXPECT_NE(sent[0].body.find("SendMeetingInvitations=\"SendToNone\""), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("\"Lunch & <Learn>\" ends before it starts"), std::string::npos) << log;
    EXPECT_NE(log.find("unable to add calendar item"), std::string::npos) << log;
}

// An event keeps its reminder while an occurrence of it lies ahead (a series
// that began years ago, one at its start among them) and drops it when it
// is wholly past; one after the start, which a server refuses, goes off at
// the start. The server stores the reminder as set. Its UID goes with
// it; the server makes one for an event without.
TEST_F(CalendarWriteTest, RemindersWhileAnOccurrenceLiesAheadAndTheSourceUid) {
    OpenCalendar(DefaultSeed());
    const struct {
        const char* title;
        const char* start;
        int recurType, endType, occurrences, reminder, lead;
        const char* uid;
        const char* stored;
    } cases[] = {
        {"past", "2020-05-01T12:00:00Z", RECUR_NONE, RECUR_END_NEVER, 0, 1, 15, "past@example.com",
         "<t:ReminderIsSet>false</t:ReminderIsSet>"},
        {"ahead", "2030-05-01T12:00:00Z", RECUR_NONE, RECUR_END_NEVER, 0, 1, 15, "",
         "<t:ReminderIsSet>true</t:ReminderIsSet><t:ReminderMinutesBeforeStart>15</t:ReminderMinutesBeforeStart>"},
        {"weekly since 2020", "2020-05-04T12:00:00Z", RECUR_WEEKLY, RECUR_END_NEVER, 0, 1, 10, "call@example.com",
         "<t:ReminderIsSet>true</t:ReminderIsSet><t:ReminderMinutesBeforeStart>10</t:ReminderMinutesBeforeStart>"},
        {"at its start", "2020-05-04T12:00:00Z", RECUR_WEEKLY, RECUR_END_NEVER, 0, 1, 0, "",
         "<t:ReminderIsSet>true</t:ReminderIsSet><t:ReminderMinutesBeforeStart>0</t:ReminderMinutesBeforeStart>"},
        {"ended in 2020", "2020-05-04T12:00:00Z", RECUR_WEEKLY, RECUR_END_AFTER, 4, 1, 10, "",
         "<t:ReminderIsSet>false</t:ReminderIsSet>"},
        {"none", "2030-05-01T12:00:00Z", RECUR_NONE, RECUR_END_NEVER, 0, 0, 0, "",
         "<t:ReminderIsSet>false</t:ReminderIsSet>"},
        {"after the start", "2030-05-01T12:00:00Z", RECUR_NONE, RECUR_END_NEVER, 0, 1, -30, "",
         "<t:ReminderIsSet>true</t:ReminderIsSet><t:ReminderMinutesBeforeStart>0</t:ReminderMinutesBeforeStart>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Start and end the same; only the reminder and recurrence differ per case.
        mdat& r = Event(c.title, c.start, c.start);
        std::strcpy(r.TimeZoneName, "UTC");
        r.Recur_Type = static_cast<short>(c.recurType);
        r.Interval = 1;
        r.DaysOfWeek = 2;
        r.EndType = c.endType;
        r.Occurrences = c.occurrences;
        r.Reminder = c.reminder;
        r.Reminder_Period = c.lead;
        std::strcpy(r.UNID, c.uid);
        EXPECT_EQ(Write(&r), WRITE_OK) << Log();
    }
    const ewsmock::MockMailbox box = Mailbox();
    // One stored item per case, in write order, so item i belongs to case i.
    ASSERT_EQ(box.items.size(), std::size(cases));
    for (size_t i = 0; i < box.items.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        std::string stored = box.items[i].properties;
        // Newlines are removed so the expected strings, written without them, match.
        std::erase(stored, '\n');
        EXPECT_NE(stored.find(cases[i].stored), std::string::npos) << stored;
        // With a source UID, the first UID element is that UID; without one, no UID element is
        // stored.
        EXPECT_EQ(stored.find("<t:UID>"),
                  cases[i].uid[0] ? stored.find(std::string("<t:UID>") + cases[i].uid + "</t:UID>") : std::string::npos)
            << stored;
        // The first and last ReminderIsSet are the same position, so the element appears once.
        EXPECT_EQ(stored.find("<t:ReminderIsSet>"), stored.rfind("<t:ReminderIsSet>")) << stored;
    }
}

// In meeting-response mode an event someone else organizes is reported as
// not written and nothing is sent; the user's own meeting carries the
// attendees' responses and invites them.
TEST_F(CalendarWriteTest, MeetingResponseModeWritesOnlyTheUsersMeetings) {
    OpenCalendar(DefaultSeed(), "/D207^");
    mdat& theirs = Event("their meeting", "2030-05-01T12:00:00Z", "2030-05-01T13:00:00Z");
    std::strcpy(theirs.OrganizerEmail, "bob@example.com");
    AddRecipient(&theirs, RECIP_TO, "Cy", "cy@example.com", RESP_ACCEPTED);
    // Another organizer's event fails without any request being sent.
    EXPECT_EQ(Write(&theirs), WRITE_ITEM_FAILED);
    EXPECT_TRUE(Requests("CreateItem").empty());
    EXPECT_NE(Log().find("Event (their meeting) skipped because user is not the organizer"), std::string::npos);
    mdat& ours = Event("our meeting", "2030-05-01T12:00:00Z", "2030-05-01T13:00:00Z");
    std::strcpy(ours.OrganizerEmail, "ann@example.com");
    AddRecipient(&ours, RECIP_TO, "Cy", "cy@example.com", RESP_DECLINED);
    EXPECT_EQ(Write(&ours), WRITE_OK) << Log();
    const auto sent = Requests("CreateItem");
    ASSERT_EQ(sent.size(), 1u);
    // The user's own meeting invites its attendees, and the responses go into its text.
    EXPECT_NE(sent[0].body.find("SendMeetingInvitations=\"SendOnlyToAll\""), std::string::npos);
    EXPECT_NE(sent[0].body.find("------ Attendee Responses ------\ncy@example.com (Declined)"), std::string::npos);
    EXPECT_NE(sent[0].body.find("<t:EmailAddress>cy@example.com</t:EmailAddress>"), std::string::npos);
}

// A series without end whose deleted occurrence lies more than a year ahead:
// the occurrences are fetched five at a time until it is reached.
TEST_F(CalendarWriteTest, EndlessSeriesReachesItsLatestBreakout) {
    OpenCalendar(DefaultSeed());
    const std::time_t now = std::time(nullptr);
    // Today at 12:00 UTC; the end is 1800 seconds later, at 12:30.
    const std::string start = ewsmock::UtcText(now - now % 86400 + 43200);
    mdat& series = Event("weekly", start, ewsmock::UtcText(now - now % 86400 + 45000));
    series.Recur_Type = RECUR_DAILY;
    // Daily with an interval of 7 days, and no end.
    series.Interval = 7;
    series.EndType = RECUR_END_NEVER;
    // The 61st occurrence as the mock expands the series in the local zone.
    ewsmock::MockItem expected;
    expected.properties = "<t:Start>" + start + "</t:Start><t:End>" + start +
                          "</t:End><t:Recurrence><t:DailyRecurrence><t:Interval>7</t:Interval></t:DailyRecurrence>"
                          "<t:NoEndRecurrence/></t:Recurrence><t:StartTimeZone Id=\"" +
                          ewsmock::Escape(MapTimeZoneName(gWm.localZoneName)) + "\"/>";
    // The 61st occurrence, expanded the way the mock does in the local zone, is 60 weeks ahead,
    // more than a year.
    const std::time_t deleted = ewsmock::ExpandCalendarItem(expected, INT64_MAX, false, 61).back().original;
    mdat_breakout* breakout = com_AllocBreakout(&series);
    ASSERT_NE(breakout, nullptr);
    breakout->BoType = BO_DELETED;
    ParseEwsDate(ewsmock::UtcText(deleted).c_str(), &breakout->BoOrig);
    ++series.breakouts;
    EXPECT_EQ(Write(&series), WRITE_OK) << Log();
    // Five occurrences per GetItem: reaching the 61st takes 13 batches, since 12 cover only 60.
    EXPECT_EQ(Requests("GetItem").size(), 13u);
    EXPECT_EQ(Requests("DeleteItem").size(), 1u);
    const ewsmock::MockMailbox mailbox = Mailbox();
    ASSERT_EQ(mailbox.items.size(), 1u);
    const auto left = ewsmock::ExpandCalendarItem(mailbox.items[0], deleted + 86400, true);
    // Expanding up to a day past the deleted date leaves 60 occurrences, the last a week before
    // the deleted one.
    EXPECT_EQ(left.size(), 60u);
    EXPECT_EQ(left.back().original, deleted - 7 * 86400);
}

// An event as the reader hands it on: its title, place and times, and each
// breakout as "type original start-end title @ place".
struct EventFields {
    std::string text;
    std::vector<std::string> breakouts;
};
std::vector<EventFields> gEvents;
int CaptureEvent(mdat* Record, const char*, const char*, int) {
    // Title, place and times on one line, so one comparison checks them together.
    EventFields e{std::string(Record->ApptTitle) + " @ " + Record->Location + " " + DateText(Record->StartDate) + "-" +
                      DateText(Record->EndDate),
                  {}};
    for (int i = 0; i < Record->breakouts; ++i) {
        const mdat_breakout& b = *Record->BreakoutList[i];
        // A deleted breakout prints no times, e.g. "1 2030-03-11T09:00:00Z   @ ".
        e.breakouts.push_back(std::to_string(b.BoType) + " " + DateText(b.BoOrig) + " " +
                              (b.BoType == BO_DELETED ? "" : DateText(b.BoStart) + "-" + DateText(b.BoEnd)) + " " +
                              b.BoSubject + " @ " + b.BoLocation);
    }
    gEvents.push_back(e);
    return WRITE_OK;
}

// An event's notes as the reader hands them on, as its text.
int CaptureEventNotes(mdat* Record, const char*, const char* WorkDir, int) {
    std::string text;
    for (int i = 0; i < Record->nparts; ++i)
        if (Record->PartList[i]->PartType == PART_TEXT) {
            char path[1200];
            std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, Record->Gen, i);
            text = ReadWholeFile(path);
        }
    gEvents.push_back({text, {}});
    return WRITE_OK;
}

// A changed occurrence keeps its own title and place through the server:
// the UpdateItem of the occurrence sets them, and the reader learns them
// from the occurrence's own item, which the series' answer only names. A
// change of a date the series does not have (a Wednesday of a Monday
// series) is written as an appointment of its own, told; a cancelled date
// it does not have takes nothing away. The series is kept.
TEST_F(CalendarWriteTest, ChangedOccurrencesKeepTheirTitlesAndChangesOffThePatternStandApart) {
    OpenCalendar(DefaultSeed());
    // Mondays 4, 11, 18 and 25 March 2030.
    mdat& series = WeeklySeries("Weekly review");
    const struct {
        int type;
        const char *original, *start, *end, *title, *place;
    } changes[] = {
        {BO_CHANGED, "2030-03-11T09:00:00Z", "2030-03-12T14:00:00Z", "2030-03-12T15:00:00Z",
         "Weekly review (moved to Tuesday)", "Room 7"},
        {BO_CHANGED, "2030-03-13T09:00:00Z", "2030-03-13T12:00:00Z", "2030-03-13T13:00:00Z", "Review (Wednesday)", ""},
        {BO_DELETED, "2030-03-20T09:00:00Z", "", "", "", ""},
    };
    for (const auto& c : changes) AddBreakout(series, c.type, c.original, c.start, c.end, c.title, c.place);
    EXPECT_EQ(Write(&series), WRITE_OK) << Log();
    const auto updates = Requests("UpdateItem");
    ASSERT_EQ(updates.size(), 1u);
    // The moved occurrence's subject and location are set by one UpdateItem.
    EXPECT_NE(updates[0].body.find("<t:FieldURI FieldURI=\"item:Subject\" />\n<t:CalendarItem>\n"
                                   "<t:Subject>Weekly review (moved to Tuesday)</t:Subject>"),
              std::string::npos)
        << updates[0].body;
    EXPECT_NE(updates[0].body.find("<t:FieldURI FieldURI=\"calendar:Location\" />\n<t:CalendarItem>\n"
                                   "<t:Location>Room 7</t:Location>"),
              std::string::npos)
        << updates[0].body;
    const std::string log = Log();
    EXPECT_NE(log.find("VL Warning: event \"Weekly review\" has no occurrence at 2030-03-13T09:00:00Z"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("VL Info: event \"Weekly review\" has no occurrence at 2030-03-20T09:00:00Z to cancel"),
              std::string::npos)
        << log;
    // The cancelled date is not an occurrence, so nothing is deleted.
    EXPECT_TRUE(Requests("DeleteItem").empty());

    gEvents.clear();
    Convert("Calendar", nullptr, CaptureEvent);
    // The series with its one breakout, and the Wednesday change written apart.
    ASSERT_EQ(gEvents.size(), 2u) << Log();
    EXPECT_EQ(gEvents[0].text, "Weekly review @ Room 4 2030-03-04T09:00:00Z-2030-03-04T10:00:00Z");
    EXPECT_EQ(gEvents[0].breakouts,
              (std::vector<std::string>{"0 2030-03-11T09:00:00Z 2030-03-12T14:00:00Z-2030-03-12T15:00:00Z "
                                        "Weekly review (moved to Tuesday) @ Room 7"}));
    // The standalone appointment has no place of its own and carries the series' Room 4.
    EXPECT_EQ(gEvents[1].text, "Review (Wednesday) @ Room 4 2030-03-13T12:00:00Z-2030-03-13T13:00:00Z");
}

// A server keeps each occurrence between its neighbours: a change moving one
// past the next occurrence, or lasting into it, is refused; the writer takes
// that occurrence out of the series and writes the change as an
// appointment of its own, told; the series keeps its other changes. When
// the occurrence cannot be taken out, the series is removed again and the
// event fails.
TEST_F(CalendarWriteTest, ChangesTheServerRefusesForANeighbourStandApart) {
    ewsmock::Seed seed = DefaultSeed();
    seed.faults = {FaultOf("DeleteItem", "error")};
    // The second DeleteItem the mock gets is Planning's, removing its refused occurrence.
    seed.faults[0].call = 2;  // the second series' removal of its refused occurrence
    OpenCalendar(seed);
    mdat& review = WeeklySeries("Weekly review");
    AddBreakout(review, BO_CHANGED, "2030-03-04T09:00:00Z", "2030-03-05T14:00:00Z", "2030-03-05T15:00:00Z",
                "Weekly review (Tuesday)");
    // Moved from the 11th to the 19th, past the next Monday on the 18th.
    AddBreakout(review, BO_CHANGED, "2030-03-11T09:00:00Z", "2030-03-19T09:00:00Z", "2030-03-19T10:00:00Z",
                "Weekly review (after the next)");
    // The 18th lasting until the 25th at 09:30, into the next occurrence.
    AddBreakout(review, BO_CHANGED, "2030-03-18T09:00:00Z", "2030-03-18T09:00:00Z", "2030-03-25T09:30:00Z",
                "Offsite week");
    EXPECT_EQ(Write(&review), WRITE_OK) << Log();
    ASSERT_EQ(Requests("UpdateItem").size(), 1u);
    const auto deletes = Requests("DeleteItem");
    ASSERT_EQ(deletes.size(), 1u);
    // Both refused occurrences are taken out of the series in one DeleteItem.
    EXPECT_EQ(Count(deletes[0].body, "<t:ItemId "), 2u) << deletes[0].body;
    const std::string log = Log();
    for (const char* warning :
         {"VL Warning: event \"Weekly review\": the server refuses to move its occurrence at 2030-03-11T09:00:00Z to "
          "2030-03-19T09:00:00Z, onto or past a neighbouring occurrence (ErrorOccurrenceCrossingBoundary)",
          "VL Warning: event \"Weekly review\": the server refuses to move its occurrence at 2030-03-18T09:00:00Z to "
          "2030-03-18T09:00:00Z, onto or past a neighbouring occurrence (ErrorOccurrenceTimeSpanTooBig)"})
        EXPECT_NE(log.find(warning), std::string::npos) << log;

    mdat& planning = WeeklySeries("Planning");
    AddBreakout(planning, BO_CHANGED, "2030-03-11T09:00:00Z", "2030-03-19T09:00:00Z", "2030-03-19T10:00:00Z",
                "Planning");
    // Planning's occurrence cannot be taken out, so the series is removed again and the write
    // fails.
    EXPECT_EQ(Write(&planning), WRITE_ITEM_FAILED) << Log();
    EXPECT_NE(Log().find("VL Error: cannot delete calendar instances"), std::string::npos) << Log();

    gEvents.clear();
    Convert("Calendar", nullptr, CaptureEvent);
    // Review with its breakouts, plus its two refused changes as appointments; Planning is gone.
    ASSERT_EQ(gEvents.size(), 3u) << Log();
    EXPECT_EQ(gEvents[0].text, "Weekly review @ Room 4 2030-03-04T09:00:00Z-2030-03-04T10:00:00Z");
    // Type 0 is the accepted change; the two 1s are the occurrences taken out.
    EXPECT_EQ(gEvents[0].breakouts,
              (std::vector<std::string>{
                  "0 2030-03-04T09:00:00Z 2030-03-05T14:00:00Z-2030-03-05T15:00:00Z Weekly review (Tuesday) @ ",
                  "1 2030-03-11T09:00:00Z   @ ", "1 2030-03-18T09:00:00Z   @ "}));
    EXPECT_EQ(gEvents[1].text, "Weekly review (after the next) @ Room 4 2030-03-19T09:00:00Z-2030-03-19T10:00:00Z");
    EXPECT_EQ(gEvents[2].text, "Offsite week @ Room 4 2030-03-18T09:00:00Z-2030-03-25T09:30:00Z");
}

// The GetItem of a new series' occurrences answers the occurrence whose
// cancellation is to be applied busy (once, or every time), with another
// error, or leaves its message out. A busy answer is asked again; when the
// occurrence is not given after all, the series is removed again and the
// event fails, so that the re-run writes it whole.
TEST_F(CalendarWriteTest, ASeriesWhoseOccurrencesAreNotAllGivenIsRemovedAndFails) {
    const struct {
        const char* code;
        int answers;  // GetItem answers with the fault
        int result;
        size_t asked;  // GetItem requests
    } cases[] = {{"ErrorServerBusy", 1, WRITE_OK, 2},
                 {"ErrorServerBusy", 4, WRITE_ITEM_FAILED, 4},
                 {"ErrorItemNotFound", 1, WRITE_ITEM_FAILED, 1},
                 {"omit", 1, WRITE_ITEM_FAILED, 1}};
    // Each case's fault falls on the third occurrence, the 18th, the one to cancel. One busy
    // answer is asked again and succeeds (two GetItems, three occurrences left). Four busy answers
    // fail after four. Another code or a missing message fails after one.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " x" + std::to_string(c.answers));
        ewsmock::Seed seed = DefaultSeed();
        for (int call = 1; call <= c.answers; ++call) {
            ewsmock::Fault fault = FaultOf("GetItem", "messages");
            fault.call = call;
            fault.items = {3};
            fault.code = c.code;
            seed.faults.push_back(fault);
        }
        OpenCalendar(seed);
        mdat& series = WeeklySeries("Weekly review");
        AddBreakout(series, BO_DELETED, "2030-03-18T09:00:00Z", "", "", "");
        clock_.waits.clear();
        EXPECT_EQ(Write(&series), c.result) << Log();
        EXPECT_EQ(Requests("GetItem").size(), c.asked);
        const ewsmock::MockMailbox mailbox = Mailbox();
        if (c.result == WRITE_OK) {
            ASSERT_EQ(mailbox.items.size(), 1u);
            EXPECT_EQ(ewsmock::ExpandCalendarItem(mailbox.items[0], INT64_MAX, true).size(), 3u);
        } else {
            // On failure the series is removed again, so a rerun writes it whole.
            EXPECT_TRUE(mailbox.items.empty()) << "the series stays";
            EXPECT_NE(Log().find("VL Error: the occurrences of \"Weekly review\" from number 1 could not all be "
                                 "fetched"),
                      std::string::npos)
                << Log();
            // The missing occurrence is not taken for one the series lacks.
            EXPECT_EQ(Log().find("has no occurrence"), std::string::npos) << Log();
        }
        Logoff(0);
        mock_->Stop();
    }
}

// An event's description of 102,400 characters (more than one line of the
// answer reader and more than 16 KB) comes back whole, as a task's and a
// contact's do.
TEST_F(CalendarWriteTest, ALongDescriptionIsReadWhole) {
    OpenCalendar(DefaultSeed());
    mdat& event = Event("Long notes", "2030-05-02T09:00:00Z", "2030-05-02T10:00:00Z");
    std::string notes;
    // Lines are added until 102,400 characters are reached, then cut to exactly that size.
    for (int line = 0; notes.size() < 102400; ++line)
        notes += "Line " + std::to_string(line) + " of the agenda, \"quoted\" & kept.\n";
    notes.resize(102400);
    com_WriteNotes(&event, notes.c_str(), Dir().c_str());
    EXPECT_EQ(Write(&event), WRITE_OK) << Log();
    gEvents.clear();
    Convert("Calendar", nullptr, CaptureEventNotes);
    ASSERT_EQ(gEvents.size(), 1u) << Log();
    EXPECT_EQ(gEvents[0].text.size(), notes.size());
    // Compared with == so a failure does not print both 100 KB texts.
    EXPECT_TRUE(gEvents[0].text == notes);
}

// An item the server does not give after the retries, or one without a
// start, is reported skipped; the folder goes on.
TEST_F(WriteTest, CalendarItemsThatCannotBeReadAreReportedAndTheFolderGoesOn) {
    ewsmock::Seed seed = DefaultSeed();
    seed.mailbox.folders = {{"f-cal", "", "Calendar", "IPF.Appointment"}};
    const char* const items[][2] = {
        {"c-1", "<t:Subject>one</t:Subject><t:Start>2030-01-01T10:00:00Z</t:Start><t:End>2030-01-01T11:00:00Z</t:End>"},
        {"c-2", "<t:Subject>two</t:Subject><t:Start>2030-01-02T10:00:00Z</t:Start><t:End>2030-01-02T11:00:00Z</t:End>"},
        {"c-3", "<t:Subject>three</t:Subject><t:End>2030-01-03T11:00:00Z</t:End>"}};
    for (const auto& [id, properties] : items) {
        seed.mailbox.items.emplace_back();
        seed.mailbox.items.back().id = id;
        seed.mailbox.items.back().folderId = "f-cal";
        seed.mailbox.items.back().element = "CalendarItem";
        seed.mailbox.items.back().properties = properties;
    }
    // GetItem calls 1 to 3 answer 503, using up c-1's attempts; c-2 is read, and c-3 has no Start.
    for (int call = 1; call <= 3; ++call) {
        seed.faults.push_back(FaultOf("GetItem", "status", 503));
        seed.faults.back().call = call;
    }
    StartMock(seed);
    ASSERT_EQ(DoLogon(), LOGON_OK) << Log();
    gTasks.clear();
    gTaskDir = Dir();
    // CaptureTask only records the title here; the records are calendar items.
    Convert("Calendar", nullptr, CaptureTask);
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_FAILED, ITEM_CONVERTED, ITEM_FAILED}));
    ASSERT_EQ(gTasks.size(), 1u);
    EXPECT_EQ(gTasks[0].title, "two");
    EXPECT_NE(Log().find("calendar entry not read"), std::string::npos) << Log();
    EXPECT_NE(Log().find("VL Error: calendar entry without start or end, not read"), std::string::npos) << Log();
}

}  // namespace
