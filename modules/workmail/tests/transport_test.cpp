#include "answer_readers.h"
#include "soap_post.h"
#include "soap_request.h"

#include "mock_fixture.h"

#include <filesystem>

namespace {

const char kGetFolderBody[] =
    "<FolderShape><t:BaseShape>Default</t:BaseShape></FolderShape>"
    "<FolderIds><t:DistinguishedFolderId Id=\"inbox\">#Delegate</t:DistinguishedFolderId></FolderIds>";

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
    EXPECT_NE(answer.find("<t:Folder>\r\n<t:FolderId Id=\"AQMk=\" ChangeKey=\"AQAA\"/>\r\n"
                          "<t:DisplayName>\r\nInbox &amp; more\r\n</t:DisplayName>\r\n"),
              std::string::npos) << answer;
    char value[64];
    EXPECT_EQ(GetElementText(answer.c_str(), "DisplayName", value, sizeof value, nullptr), 1);
    EXPECT_STREQ(value, "Inbox & more");
    const auto requests = Requests("GetFolder");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].problem, "");
}

}  // namespace
