/*
 * Tests the EWS transport through SoapRequest against the mock server. Answers must reach the
 * answer file laid out line by line for the readers, however the mock splits them. Busy and 429
 * answers are retried after the waits the server asks for, as recorded by the fixture's clock. A
 * change whose outcome is unknown is not sent again, while a read is. HTTP and SOAP failures each
 * log exactly one warning, and certificates, authentication and keepalive messages are checked as
 * well. The fixture wraps SoapRequest for an in-memory GetFolder and for a CreateItem posted from
 * a body file. FaultOf builds a mock fault aimed at one numbered call of one operation.
 */
#include "answer_readers.h"
#include "soap_post.h"
#include "soap_request.h"

#include "mock_fixture.h"

#include <filesystem>

namespace {

// The GetFolder body, passed to SoapRequest in memory.
const char kGetFolderBody[] =
    "<FolderShape><t:BaseShape>Default</t:BaseShape></FolderShape>"
    "<FolderIds><t:DistinguishedFolderId Id=\"inbox\">#Delegate</t:DistinguishedFolderId></FolderIds>";

// A compact GetFolder answer on a single line. The escaped ampersand in the display name checks
// that the layout keeps entities escaped and that the readers decode them.
const char kFolderAnswer[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><m:GetFolderResponse "
    "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
    "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><m:ResponseMessages>"
    "<m:GetFolderResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
    "<m:Folders><t:Folder><t:FolderId Id=\"AQMk=\" ChangeKey=\"AQAA\"/><t:DisplayName>Inbox &amp; more"
    "</t:DisplayName><t:TotalCount>12</t:TotalCount></t:Folder></m:Folders>"
    "</m:GetFolderResponseMessage></m:ResponseMessages></m:GetFolderResponse></s:Body></s:Envelope>";

class TransportTest : public MockTest {
protected:
    int GetFolder() {
        // GetFolder passes its body in memory and an empty body-file path; CreateItemFromFile
        // passes a null body and a file path instead.
        return SoapRequest("GetFolder", "", kGetFolderBody, Answer(), "", 0, "");
    }
    // A body-file post of CreateItem.
    int CreateItemFromFile(const std::string& subject = "hello") {
        WriteWholeFile(Dir() + "bundle.xml",
                       "<Items><t:Message><t:Subject>" + subject + "</t:Subject></t:Message></Items>");
        return SoapRequest("CreateItem", "MessageDisposition=\"SaveOnly\"", nullptr, Answer(),
                           Dir() + "bundle.xml", 0, subject);
    }
    std::string Answer() const { return Dir() + "answer.xml"; }
    bool SoapFileLeft() const { return std::filesystem::exists(Dir() + "soap.xml"); }

    static ewsmock::Fault FaultOf(const std::string& operation, int call, const std::string& kind) {
        ewsmock::Fault fault;
        fault.operation = operation;
        fault.call = call;
        fault.kind = kind;
        return fault;
    }
};

TEST_F(TransportTest, AnswerLaidOutForTheReaders) {
    ewsmock::Seed seed = DefaultSeed();
    seed.answers["GetFolder"] = kFolderAnswer;
    StartMock(seed);
    OpenSession();
    ASSERT_EQ(GetFolder(), 1) << Log();
    EXPECT_EQ(gHTTPResponse, 200);
    const std::string answer = ReadWholeFile(Answer());
    // The layout puts each opening tag, each text and each closing tag on its own CRLF-ended line.
    // An empty element stays on one line, and entities stay escaped in the file.
    EXPECT_NE(answer.find("<t:Folder>\r\n<t:FolderId Id=\"AQMk=\" ChangeKey=\"AQAA\"/>\r\n"
                          "<t:DisplayName>\r\nInbox &amp; more\r\n</t:DisplayName>\r\n"),
              std::string::npos) << answer;
    char value[64];
    EXPECT_EQ(GetElementText(answer.c_str(), "DisplayName", value, sizeof value, nullptr), 1);
    // GetElementText decodes &amp; when it reads the value.
    EXPECT_STREQ(value, "Inbox & more");
    const auto requests = Requests("GetFolder");
    ASSERT_EQ(requests.size(), 1u);
    // An empty problem means the mock found nothing wrong with the request.
    EXPECT_EQ(requests[0].problem, "");
}


// The mock sends the answer in pieces: after a '>', before a '<', inside a
// tag, inside a text. The answer file is the one an unsplit answer gives.
TEST_F(TransportTest, SplitAnswersGiveTheSameLines) {
    const std::string answer = kFolderAnswer;
    // 15 is the length of "<t:DisplayName>", so this split falls just after that tag; the +5 on
    // "<t:TotalCount>" lands inside the tag name, after "<t:To".
    const size_t afterTag = answer.find("<t:DisplayName>") + 15;
    const size_t beforeTag = answer.find("</t:DisplayName>");
    const size_t insideTag = answer.find("<t:TotalCount>") + 5;
    const size_t insideText = answer.find("more");
    ewsmock::Seed seed = DefaultSeed();
    seed.answers["GetFolder"] = kFolderAnswer;
    ewsmock::Fault split = FaultOf("GetFolder", 2, "split");
    split.offsets = {afterTag, insideText, beforeTag, insideTag};
    seed.faults.push_back(split);
    StartMock(seed);
    OpenSession();
    // The first call gets the answer whole and the second, the faulted one, gets it in pieces; the
    // two answer files must be equal.
    ASSERT_EQ(GetFolder(), 1);
    const std::string whole = ReadWholeFile(Answer());
    ASSERT_EQ(GetFolder(), 1);
    EXPECT_EQ(ReadWholeFile(Answer()), whole);
}

TEST_F(TransportTest, BusyServerIsAskedAgainAfterOneTwoThreeSeconds) {
    // Three busy answers leave the fourth call to succeed; four busy answers use up all four
    // attempts, and the request fails.
    for (const int busy : {3, 4}) {
        ewsmock::Seed seed = DefaultSeed();
        for (int call = 1; call <= busy; ++call) seed.faults.push_back(FaultOf("CreateItem", call, "busy"));
        StartMock(seed);
        OpenSession();
        clock_.waits.clear();
        EXPECT_EQ(CreateItemFromFile(), busy == 3 ? 1 : 0) << busy;
        // Either way the waits are 1, 2 and 3 seconds, one before each of the three resends.
        EXPECT_EQ(clock_.waits, (std::vector<int>{1, 2, 3})) << busy;
        EXPECT_EQ(Requests("CreateItem").size(), 4u) << busy;
        // No soap.xml is left in the work directory, whether the post succeeded or failed.
        EXPECT_FALSE(SoapFileLeft()) << busy;
        const auto bodies = Requests("CreateItem");
        // Every resend carries exactly the envelope of the first attempt.
        for (const auto& r : bodies) EXPECT_EQ(r.body, bodies.front().body) << "resent envelope differs";
        CloseEwsSession();
        mock_->Stop();
    }
}

// The wait before a busy server is asked again is the one it asks for: the
// BackOffMilliseconds of its fault (rounded up to seconds), a 429's
// Retry-After; never less than the module's own and at most five minutes.
TEST_F(TransportTest, BusyWaitsAreTheOnesTheServerAsksFor) {
    struct Case { const char* kind; int status; int backOffMs; const char* retryAfter; int wait; };
    const Case cases[] = {
        {"busy", 0, 2500, "", 3}, {"busy", 0, 300, "", 1}, {"busy", 0, 900000, "", 300},
        {"status", 429, 0, "7", 7}, {"status", 429, 0, "", 1},
    };
    // Each case's fault answers the first of its two calls.
    ewsmock::Seed seed = DefaultSeed();
    // Faults go to calls 1, 3, 5 and so on, so each GetFolder below is first answered by its
    // case's fault and then succeeds on the retry.
    int call = 1;
    for (const Case& c : cases) {
        ewsmock::Fault fault = FaultOf("GetFolder", call, c.kind);
        fault.status = c.status;
        fault.backOffMs = c.backOffMs;
        fault.retryAfter = c.retryAfter;
        seed.faults.push_back(fault);
        call += 2;
    }
    StartMock(seed);
    OpenSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.backOffMs) + " " + c.retryAfter);
        clock_.waits.clear();
        EXPECT_EQ(GetFolder(), 1) << Log();
        // Worked cases: 2500 ms rounds up to 3 s, 300 ms rises to the module's own minimum of 1 s,
        // 900000 ms is capped at 300 s, and a 429 without Retry-After also waits 1 s.
        EXPECT_EQ(clock_.waits, (std::vector<int>{c.wait}));
    }
    // Each case must cost exactly two requests, one faulted and one retried.
    EXPECT_EQ(Requests("GetFolder").size(), 2 * std::size(cases));
}

// The server carries a request out, then the connection (one used before)
// closes before any byte of the answer. libcurl would send the request
// again on a fresh connection by itself: a change, from a file or from
// memory, is not sent again, and the caller learns of an unknown outcome; a
// read is sent again.
TEST_F(TransportTest, LibcurlDoesNotResendAChangeWhoseConnectionDiedUnanswered) {
    struct Case { const char* operation; size_t requests; int result; };
    const Case cases[] = {{"CreateItem", 1, 0}, {"UpdateItem", 1, 0}, {"GetFolder", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        ewsmock::Seed seed = DefaultSeed();
        seed.answers["GetFolder"] = kFolderAnswer;
        const std::string op = c.operation;
        // For GetFolder the fault hits the second call, because the first GetFolder below is the
        // one that opens the connection which then dies; for the other operations, their first
        // call already reuses that connection.
        seed.faults.push_back(FaultOf(op, op == "GetFolder" ? 2 : 1, "close"));
        StartMock(seed);
        OpenSession();
        // This first read leaves a connection that has been used before, which is the situation
        // the fault needs.
        ASSERT_EQ(GetFolder(), 1) << Log();
        int result = 0;
        if (op == "CreateItem") result = CreateItemFromFile("once");
        else if (op == "UpdateItem")
            result = SoapRequest("UpdateItem", "ConflictResolution=\"AlwaysOverwrite\"",
                                 "<ItemChanges><t:ItemChange><t:ItemId Id=\"w-1\"/><t:Updates/></t:ItemChange>"
                                 "</ItemChanges>",
                                 Answer(), "", 0, "");
        else result = GetFolder();
        EXPECT_EQ(result, c.result) << Log();
        // The opening GetFolder is taken off the count, so only the case's own requests are
        // compared.
        EXPECT_EQ(Requests(op).size() - (op == "GetFolder" ? 1 : 0), c.requests);
        // An unknown outcome leaves no HTTP status behind.
        if (c.result == 0) EXPECT_EQ(gHTTPResponse, 0);
        CloseEwsSession();
        mock_->Stop();
    }
}

// A busy in-memory request is resent identically.
TEST_F(TransportTest, BusyInMemoryRequestResendsTheSameEnvelope) {
    ewsmock::Seed seed = DefaultSeed();
    seed.faults.push_back(FaultOf("GetFolder", 1, "busy"));
    StartMock(seed);
    OpenSession();
    EXPECT_EQ(GetFolder(), 1);
    const auto requests = Requests("GetFolder");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(clock_.waits, (std::vector<int>{1}));
}

TEST_F(TransportTest, HttpFailuresLogOneWarningWithTheRequestId) {
    struct Case { int status; const char* body; const char* fault; };
    const Case cases[] = {
        {401, "", ""},
        {503, "", ""},
        {507, "", ""},
        {413, "", ""},
        {400, "", ""},
        {500,
         "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>Mailbox is full"
         "</faultstring></s:Fault></s:Body></s:Envelope>",
         "Mailbox is full"},
    };
    for (const Case& c : cases) {
        ewsmock::Seed seed = DefaultSeed();
        ewsmock::Fault fault = FaultOf("GetFolder", 1, "status");
        fault.status = c.status;
        fault.body = c.body;
        seed.faults.push_back(fault);
        StartMock(seed);
        OpenSession();
        const size_t logged = Log().size();
        EXPECT_EQ(GetFolder(), 0) << c.status;
        const std::string log = Log().substr(logged);
        // The warning names the status, the SOAP faultstring when the body has one (empty
        // otherwise), and the request id that the mock sets.
        const std::string expected = "VL Warning: http error=" + std::to_string(c.status) +
                                     ", faultstring=" + c.fault + ", X-amzn-request-id: mock-request-";
        EXPECT_NE(log.find(expected), std::string::npos) << log;
        // The first and last occurrences coincide only when exactly one warning was logged.
        EXPECT_EQ(log.find("VL Warning"), log.rfind("VL Warning")) << "more than one warning\n" << log;
        // None of these statuses is retried, 503 included.
        EXPECT_EQ(Requests("GetFolder").size(), 1u) << c.status;
        CloseEwsSession();
        mock_->Stop();
    }
}

// An ampersand that nobody escaped reaches the server as malformed XML, an
// element of a foreign namespace fails its schema: both come back as faults.
TEST_F(TransportTest, UnescapedTextShowsAsASchemaFault) {
    StartMock(DefaultSeed());
    OpenSession();
    // The mock rejects the bare "&" as malformed XML, and the foreign-namespace element on its
    // schema check, each with a 500 fault.
    EXPECT_EQ(SoapRequest("GetFolder", "", "<FolderIds>Q&A</FolderIds>", Answer(), "", 0, ""), 0);
    EXPECT_NE(Log().find("faultstring=The request failed schema validation: the XML is not well-formed."),
              std::string::npos) << Log();
    EXPECT_EQ(SoapRequest("GetFolder", "", "<x:FolderIds xmlns:x=\"urn:other\"/>", Answer(), "", 0, ""), 0);
    EXPECT_NE(Log().find("element FolderIds is outside the EWS namespaces"), std::string::npos) << Log();
    // Neither rejected request was sent again.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, 500);
    EXPECT_EQ(requests[1].status, 500);
}

TEST_F(TransportTest, AnErrorResponseClassIsTheCallersToRead) {
    ewsmock::Seed seed = DefaultSeed();
    seed.faults.push_back(FaultOf("GetFolder", 1, "error"));
    StartMock(seed);
    OpenSession();
    // A SOAP answer whose ResponseClass is Error still counts as delivered; reading the class from
    // the answer file is left to the caller.
    EXPECT_EQ(GetFolder(), 1);
    EXPECT_NE(ReadWholeFile(Answer()).find("ResponseClass=\"Error\""), std::string::npos);
}

// A file post whose answer breaks off (libcurl error 56) or is cut short
// (error 18) after the server had the whole body is not sent again: the
// server may already hold the items, and only the caller can learn whether
// it does. An in-memory post (a read) is retried, and every attempt's
// answer file starts empty.
TEST_F(TransportTest, BrokenAndDroppedAnswers) {
    ewsmock::Seed seed = DefaultSeed();
    seed.answers["GetFolder"] = kFolderAnswer;
    ewsmock::Fault fault = FaultOf("CreateItem", 1, "reset");
    // The same fault struct is reused three times: the first CreateItem answer resets after 40
    // bytes, the second CreateItem answer drops, and then the first GetFolder answer drops too.
    fault.bytes = 40;
    seed.faults.push_back(fault);
    fault.call = 2;
    fault.kind = "drop";
    seed.faults.push_back(fault);
    fault.operation = "GetFolder";
    fault.call = 1;
    seed.faults.push_back(fault);
    StartMock(seed);
    OpenSession();
    EXPECT_EQ(CreateItemFromFile("broken"), 0);
    EXPECT_EQ(Requests("CreateItem").size(), 1u);
    EXPECT_EQ(CreateItemFromFile("dropped"), 0);
    EXPECT_EQ(Requests("CreateItem").size(), 2u);
    // Neither file post was retried.
    EXPECT_EQ(Log().find("retrying Post"), std::string::npos) << Log();

    ASSERT_EQ(GetFolder(), 1) << Log();
    // The dropped GetFolder is retried once and then succeeds.
    EXPECT_EQ(Requests("GetFolder").size(), 2u);
    const std::string answer = ReadWholeFile(Answer());
    // A single XML declaration shows that the answer file was emptied before the retry wrote to
    // it.
    EXPECT_EQ(answer.find("<?xml"), answer.rfind("<?xml")) << "the failed attempt's bytes stayed\n" << answer;
}

TEST_F(TransportTest, CertificatesAreVerified) {
    struct Case { const char* name; const ewsmock::TestPki* serverPki; const char* host; std::string bundle; };
    const Case cases[] = {
        {"trusted", &trusted_, "ews.us-east-1.localhost", trusted_.caCert},
        {"another CA", &untrusted_, "ews.us-east-1.localhost", trusted_.caCert},
        {"another host", &trusted_, "other.us-east-1.localhost", trusted_.caCert},
        {"missing bundle", &trusted_, "ews.us-east-1.localhost", "/nonexistent/ca.pem"},
    };
    for (const Case& c : cases) {
        // Each case starts the mock with its own certificates and gives the client the CA bundle
        // to check them with.
        StartMock(DefaultSeed(), *c.serverPki);
        OpenSession(c.host);
        gEws.tls.caBundle = c.bundle;
        const bool trusted = std::string(c.name) == "trusted";
        EXPECT_EQ(GetFolder(), trusted ? 1 : 0) << c.name;
        // A rejected handshake leaves the mock with no recorded request at all.
        EXPECT_EQ(Requests().size(), trusted ? 1u : 0u) << c.name;
        CloseEwsSession();
        mock_->Stop();
    }
}

// With any method the server's challenge picks Basic; the session cookie
// then authenticates the next request, and a file body is sent whole again
// after the challenge.
TEST_F(TransportTest, ChallengeThenSessionCookie) {
    StartMock(DefaultSeed());
    OpenSession();
    // With EWS_AUTH_ANY, the first CreateItem is met by a 401 challenge, and the second attempt
    // must carry the whole file body again.
    gEws.authMethod = EWS_AUTH_ANY;
    gEws.curlDebug = true;
    // The transfer log checked below is written with curlDebug and the /DEBUG switch both set.
    com_UpdateParams("/DEBUG^");
    ASSERT_EQ(CreateItemFromFile("first"), 1) << Log();
    ASSERT_EQ(GetFolder(), 1);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].status, 401);
    EXPECT_EQ(requests[1].operation, "CreateItem");
    EXPECT_NE(requests[1].body.find("<t:Subject>first</t:Subject>"), std::string::npos);
    // The cookie arrives with the CreateItem answer, so only the later GetFolder sends it.
    EXPECT_EQ(requests[1].headers.count("Cookie"), 0u);
    EXPECT_EQ(requests[2].headers.count("Cookie"), 1u);
    // The transfer log shows no credential.
    const std::string log = Log();
    EXPECT_NE(log.find("Authorization: *****"), std::string::npos) << log;
    EXPECT_NE(log.find("Set-Cookie: *****"), std::string::npos) << log;
    EXPECT_NE(log.find("Cookie: *****"), std::string::npos) << log;
    EXPECT_EQ(log.find("ews-session="), std::string::npos) << log;
    EXPECT_EQ(log.find("YW5uQGV4YW1wbGUuY29tOlB3LUFubi0x"), std::string::npos) << log;  // ann:Pw
}

TEST_F(TransportTest, AuthenticationMethodsByName) {
    EXPECT_EQ(CurlAuthOf(EWS_AUTH_ANY), CURLAUTH_ANY);
    EXPECT_EQ(CurlAuthOf(EWS_AUTH_BASIC), CURLAUTH_BASIC);
    EXPECT_EQ(CurlAuthOf(EWS_AUTH_BEARER), CURLAUTH_BEARER);
    EXPECT_EQ(CurlAuthOf(EWS_AUTH_NONE), CURLAUTH_NONE);
    // A value outside the known methods maps to CURLAUTH_NONE.
    EXPECT_EQ(CurlAuthOf(7), CURLAUTH_NONE);
}

// Count of keepalive status messages seen by CountKeepalive; reset before each use.
int gKeepalives = 0;

// Stands in for the status callback. It counts only a message that is exactly "keepalive" and
// comes with no record.
int CountKeepalive(mdat* record, const char* text, int, int*, int*, int*) {
    if (!record && std::string(text) == "keepalive") ++gKeepalives;
    return 0;
}

// A clock that moves 20 s at every look.
class RushingClock : public EwsClock {
public:
    int64_t now = 1'700'000'000;
    // Every reading moves the clock on by 20 s, so a few readings during one transfer look like a
    // long silence; Wait returns at once.
    int64_t Now() override { return now += 20; }
    void Wait(int) override {}
};

TEST_F(TransportTest, KeepaliveWhileAnswersArrive) {
    ewsmock::Seed seed = DefaultSeed();
    seed.answers["GetFolder"] = kFolderAnswer;
    ewsmock::Fault split = FaultOf("GetFolder", 1, "split");
    // Four offsets cut the answer into five pieces, so the transfer goes on across several reads
    // while the clock rushes ahead.
    split.offsets = {100, 200, 300, 400};
    seed.faults.push_back(split);
    StartMock(seed);
    OpenSession();
    RushingClock rushing;
    // Swaps in the rushing clock and points the status callback at the counter before the request.
    SetClock(&rushing);
    gStatusMsg = CountKeepalive;
    gKeepalives = 0;
    EXPECT_EQ(GetFolder(), 1);
    // At least two keepalives must be sent while the one answer arrives.
    EXPECT_GE(gKeepalives, 2);
}

}  // namespace
