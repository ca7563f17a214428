/*
 * Builds SOAP envelopes from an operation, its attributes and a body, then checks the text and
 * runs it through the mock's request checker. The fixture resets the shared session settings, the
 * original user and the delegate mailbox after each test, so a mode one test sets never reaches
 * the next. The tests cover the delegate mark, the header block for each session mode, the mock's
 * checks on element order and values, long bodies, and the escaping of text XML cannot carry.
 */
#include "soap_envelope.h"

#include "soap_check.h"
#include "workmail_fixture.h"

namespace {

// Emits the head, then the body after delegate substitution, then the tail, all into one string
// through the sink. The tests therefore see the mark already replaced or removed.
std::string Envelope(const std::string& operation, const std::string& attributes,
                     const std::string& body) {
    std::string text;
    EnvelopeSink sink(&text);
    EmitEnvelopeHead(sink, operation, attributes);
    sink.EmitText(WithDelegateMailbox(body));
    EmitEnvelopeTail(sink, operation);
    return text;
}

class EnvelopeTest : public ::testing::Test {
protected:
    // These settings are globals shared by every test in the process, and the cases below change
    // all three.
    void TearDown() override {
        gEws = EwsSettings{};
        gOrigEWSUser.clear();
        SetDelegateMailbox("");
    }
};

TEST_F(EnvelopeTest, DelegateMailboxReplacesTheFirstMarkOnly) {
    SetDelegateMailbox("a&b@example.com");
    const std::string envelope =
        Envelope("GetFolder", "", "<FolderIds><t:DistinguishedFolderId Id=\"inbox\">#Delegate"
                                  "</t:DistinguishedFolderId></FolderIds><!--#Delegate-->");
    // Only the first mark is replaced, with the address escaped ('&' becomes "&amp;") and wrapped
    // in a Mailbox element. The second mark, inside the XML comment, must survive unchanged, as
    // the next check shows.
    EXPECT_NE(envelope.find("<t:Mailbox><t:EmailAddress>a&amp;b@example.com</t:EmailAddress>"
                            "</t:Mailbox></t:DistinguishedFolderId>"),
              std::string::npos) << envelope;
    EXPECT_NE(envelope.find("<!--#Delegate-->"), std::string::npos);
    const auto info = ewsmock::CheckSoapRequest(envelope);
    EXPECT_EQ(info.problem, "");
    EXPECT_EQ(info.operation, "GetFolder");

    SetDelegateMailbox("");
    // With no delegate mailbox set, the mark is dropped, not kept: "x#Delegatey" comes back
    // without "#Delegate".
    EXPECT_EQ(Envelope("GetFolder", "", "x#Delegatey").find("#Delegate"), std::string::npos);
}

TEST_F(EnvelopeTest, HeaderBlockOfTheSessionModes) {
    // Each case pairs a mode with one string that must appear and one that must not. set is a
    // captureless lambda, so it converts to the plain function pointer.
    struct Case {
        const char* name;
        void (*set)();
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {"plain", [] {}, "<soap:Body>", "<soap:Header>"},
        {"archive, old server", [] { gEws.archive = true; gEws.serverMajorVersion = 8; },
         "<t:RequestServerVersion Version=\"Exchange2007_SP1\"/>", "ExchangeImpersonation"},
        {"public folders", [] { gEws.publicFolders = true; gEws.serverMajorVersion = 14; },
         "<t:RequestServerVersion Version=\"Exchange2010_SP1\"/>", "ExchangeImpersonation"},
        {"server 14", [] { gEws.serverMajorVersion = 14; }, "<soap:Header>\n</soap:Header>",
         "RequestServerVersion"},
        {"token", [] { gEws.tokenMode = true; gOrigEWSUser = "o'neil&co@example.com"; },
         "<t:PrimarySmtpAddress>o&apos;neil&amp;co@example.com</t:PrimarySmtpAddress>",
         "RequestServerVersion"},
    };
    for (const Case& c : cases) {
        // Start each case from default settings so only its own set() applies. Otherwise the
        // archive flag of the second case would still be on in the "public folders" case.
        gEws = EwsSettings{};
        c.set();
        const std::string envelope = Envelope("FindItem", "Traversal=\"Shallow\"", "<ItemShape/>");
        EXPECT_NE(envelope.find(c.present), std::string::npos) << c.name << "\n" << envelope;
        EXPECT_EQ(envelope.find(c.absent), std::string::npos) << c.name << "\n" << envelope;
        // Besides the present and absent strings, every mode's envelope must pass the mock's
        // request checker with no problem.
        EXPECT_EQ(ewsmock::CheckSoapRequest(envelope).problem, "") << c.name << "\n" << envelope;
    }
}

// The mock refuses a contact or list whose elements a server would: out of
// the schema's order, or not of the kind.
TEST_F(EnvelopeTest, TheMockChecksTheOrderOfAContactsAndAListsElements) {
    // An empty problem means the item must be accepted. Otherwise the text is a fragment of the
    // refusal the mock must give.
    const struct {
        const char* item;
        const char* problem;
    } cases[] = {
        {"<t:Contact><t:Body BodyType=\"Text\">n</t:Body><t:FileAs>a</t:FileAs><t:DisplayName>a</t:DisplayName>"
         "<t:GivenName>b</t:GivenName><t:Surname>c</t:Surname></t:Contact>", ""},
        {"<t:Contact><t:FileAs>a</t:FileAs><t:Body BodyType=\"Text\">n</t:Body></t:Contact>",
         "element Body of Contact is out of order"},
        {"<t:Contact><t:GivenName>b</t:GivenName><t:DisplayName>a</t:DisplayName></t:Contact>",
         "element DisplayName of Contact is out of order"},
        {"<t:DistributionList><t:ItemClass>IPM.DistList</t:ItemClass><t:Subject>s</t:Subject>"
         "<t:Body BodyType=\"Text\">n</t:Body><t:DisplayName>s</t:DisplayName><t:Members/></t:DistributionList>", ""},
        {"<t:DistributionList><t:DisplayName>s</t:DisplayName><t:Body BodyType=\"Text\">n</t:Body>"
         "</t:DistributionList>", "element Body of DistributionList is out of order"},
        {"<t:DistributionList><t:GivenName>s</t:GivenName></t:DistributionList>",
         "element GivenName of DistributionList is not one of its elements"},
        {"<t:CalendarItem><t:Subject>s</t:Subject><t:Importance>High</t:Importance>"
         "<t:ReminderIsSet>true</t:ReminderIsSet><t:ReminderMinutesBeforeStart>15</t:ReminderMinutesBeforeStart>"
         "<t:ExtendedProperty/><t:UID>u</t:UID><t:Start>x</t:Start><t:Recurrence/><t:StartTimeZone/>"
         "</t:CalendarItem>", ""},
        {"<t:CalendarItem><t:ReminderMinutesBeforeStart>15</t:ReminderMinutesBeforeStart>"
         "<t:ReminderIsSet>true</t:ReminderIsSet></t:CalendarItem>",
         "element ReminderIsSet of CalendarItem is out of order"},
        {"<t:CalendarItem><t:Start>x</t:Start><t:UID>u</t:UID></t:CalendarItem>",
         "element UID of CalendarItem is out of order"},
        {"<t:CalendarItem><t:UID>u</t:UID><t:ExtendedProperty/></t:CalendarItem>",
         "element ExtendedProperty of CalendarItem is out of order"},
        {"<t:CalendarItem><t:ReminderMinutesBeforeStart>-30</t:ReminderMinutesBeforeStart></t:CalendarItem>",
         "the value '-30' of ReminderMinutesBeforeStart is not valid"},
        {"<t:Task><t:ReminderMinutesBeforeStart>soon</t:ReminderMinutesBeforeStart></t:Task>",
         "the value 'soon' of ReminderMinutesBeforeStart is not valid"},
    };
    for (const auto& c : cases) {
        const std::string problem =
            ewsmock::CheckSoapRequest(Envelope("CreateItem", "", std::string("<Items>") + c.item + "</Items>")).problem;
        // A refusal is matched by substring, since the mock's message may carry more than the
        // fragment. An acceptance must give exactly "".
        if (!*c.problem) EXPECT_EQ(problem, "") << c.item;
        else EXPECT_NE(problem.find(c.problem), std::string::npos) << c.item << ": " << problem;
    }
}

TEST_F(EnvelopeTest, BodiesOfAnyLengthStayWhole) {
    std::string body;
    while (body.size() < 20000) body += "<t:String>value &amp; more</t:String>";
    const std::string envelope = Envelope("CreateItem", "MessageDisposition=\"SaveOnly\"", body);
    // The whole body must appear in one piece, entities and all, with nothing cut or escaped
    // twice.
    EXPECT_NE(envelope.find(body), std::string::npos);
    EXPECT_EQ(ewsmock::CheckSoapRequest(envelope).problem, "");
}

}  // namespace

namespace {

// Texts XML cannot carry are written with '?' in their place; the rest
// stays as it was, its markup characters as entities.
TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotCarry) {
    struct Case {
        std::string in, out;
    };
    // Tab, CR and LF stay as they are. Control bytes become '?'. The string with the explicit
    // length of 9 keeps both \x01 and \x07. A lead byte cut off at the end ("\xC3") becomes one
    // '?', and each stray byte (\x80, \xFF) becomes its own '?'.
    const Case cases[] = {
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
        {"tab\tline\r\n", "tab\tline\r\n"},
        {std::string("nul\x01" "bell\x07", 9), "nul?bell?"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"cut \xC3", "cut ?"},
        {"stray \x80\xFF ok", "stray ?? ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlEscaped(c.in), c.out) << c.in;
}

}  // namespace
