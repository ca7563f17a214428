// A contacts source on an HTTP server ("URL|user|password"): the file is
// downloaded into the work directory, read as a contact CSV file and removed;
// a server failure answers 1, leaves no file behind and keeps the password
// out of the log, also when it is written into the URL.
#include "calendar_download.h"
#include "contact_fixture.h"
#include "contact_reader.h"

#include "local_http_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ContactHttpTest : public ContactReaderTest {
protected:
    void SetUp() override {
        ContactReaderTest::SetUp();
        http_.server().Get("/contacts.csv", [](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Authorization") != "Basic YW5uOnMzY3JldA==") {  // ann:s3cret
                response.status = 401;
                return;
            }
            response.set_content("First Name,Last Name,E-mail Address\r\nAnn,Lee,ann@x.y\r\nBo,Day,bo@x.y\r\n",
                                 "text/csv");
        });
        http_.Start();
        port_ = http_.port();
    }

    int Read(const std::string& path, const std::string& password) {
        CalendarRun run(record_.get(), RecordContact, RecordContactStatus, Dir());
        CalendarSwitches download;
        download.sleep = [](int) {};
        return ReadContacts("http://127.0.0.1:" + std::to_string(port_) + path + "|ann|" + password, run,
                            switches_, download);
    }

    velmora::testing::LocalHttpServer http_;
    int port_ = 0;
};

TEST_F(ContactHttpTest, DownloadedThenRead) {
    ASSERT_EQ(Read("/contacts.csv", "s3cret"), 0) << Log();
    ASSERT_EQ(recorder_.contacts.size(), 2u);
    EXPECT_EQ(recorder_.contacts[1].email, "bo@x.y");
    for (const auto& entry : std::filesystem::directory_iterator(Dir()))
        EXPECT_EQ(entry.path().extension(), ".log") << entry.path();
}

TEST_F(ContactHttpTest, ServerFailuresAnswerOne) {
    for (const char* path : {"/contacts.csv", "/missing.csv"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Read(path, "wrong-pass"), 1);
        EXPECT_TRUE(recorder_.contacts.empty());
        EXPECT_FALSE(Exists(Dir() + "temp.vcs"));
    }
    EXPECT_EQ(Log().find("wrong-pass"), std::string::npos) << Log();
}

// A logon written into the URL is read as the fields give it, decoded, and
// leaves the URL; the fields, when given, win.
TEST_F(ContactHttpTest, ALogonInTheUrlIsTheSourcesLogon) {
    CalendarRun run(record_.get(), RecordContact, RecordContactStatus, Dir());
    CalendarSwitches download;
    download.sleep = [](int) {};
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    ASSERT_EQ(ReadContacts("http://ann:s3cret@" + host + "/contacts.csv", run, switches_, download), 0) << Log();
    EXPECT_EQ(recorder_.contacts.size(), 2u);
    EXPECT_EQ(Log().find("s3cret"), std::string::npos) << Log();

    const struct {
        const char* source;
        const char* url;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://ann%40x:p%3Aw@host/a b.ics", "http://host/a%20b.ics", "ann@x", "p:w"},
        {"http://ann@host/a.ics", "http://host/a.ics", "ann", ""},
        {"http://ann:pw@host/a.ics|bob|pw2", "http://ann:pw@host/a.ics", "bob", "pw2"},
        {"http://host/a.ics", "http://host/a.ics", "", ""},
    };
    for (const auto& c : cases) {
        const HttpSource split = SplitHttpSource(c.source);
        EXPECT_EQ(split.url, c.url) << c.source;
        EXPECT_EQ(split.user, c.user) << c.source;
        EXPECT_EQ(split.password, c.password) << c.source;
        EXPECT_EQ(MaskedSourceText(c.source).find("pw"), std::string::npos) << c.source;
    }
}

}  // namespace
