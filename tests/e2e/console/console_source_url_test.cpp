// A calendar source on an HTTP server with its password in the URL
// ("http://user:password@host/x.ics", which libcurl takes as the logon): the
// password shows nowhere the source is shown, whether the download works or
// fails.
#include "console_run_fixture.h"
#include "local_http_server.h"

namespace {

constexpr const char* kUrlPassword = "Secret4711";

class ConsoleSourceUrlTest : public ConsoleRunTest {
protected:
    void SetUp() override {
        ConsoleRunTest::SetUp();
        fs::copy_file(kProgramDir + "velexpress.so", program_ / "velexpress.so");
        http_.server().Get("/x.ics", [](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Authorization") != "Basic YW5uOlNlY3JldDQ3MTE=") {  // ann:Secret4711
                response.status = 401;
                return;
            }
            response.set_content("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                                 "UID:1@test\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:20200106T100000Z\r\n"
                                 "DTEND:20200106T110000Z\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                                 "text/calendar");
        });
        http_.Start();
    }

    // A calendar migration from `url` into a calendar file.
    std::string WriteCalendarConfiguration(const std::string& url) {
        Configuration configuration;
        configuration.enable[2] = true;
        configuration.pages[4].code = "VCS";
        configuration.pages[4].database = url;
        configuration.pages[5].code = "VCS";
        configuration.pages[5].database = (root_ / "archive" / "calendar.ics").string();
        fs::create_directories(root_ / "archive");
        OptionTable options;
        options.Load(kProgramDir + "vlod.dat");
        const std::string path = (root_ / "url.vld").string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        WriteConfigurationText(out, configuration, options, "");
        return path;
    }

    velmora::testing::LocalHttpServer http_;
};

TEST_F(ConsoleSourceUrlTest, ThePasswordInASourceUrlIsShownNowhere) {
    // A refused download names the server's answer on the output and in the
    // job log, not only the logon's result.
    const struct {
        const char* name;
        const char* password;
        const char* path;
        int exitCode;
        const char* cause;
    } cases[] = {{"downloaded", kUrlPassword, "/x.ics", 0, ""},
                 {"refused by the server", "Wrong0815", "/x.ics", 1,
                  "cannot be downloaded: the server answered HTTP 401 (the user name or password was refused)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "Velmora");
        const std::string host = "127.0.0.1:" + std::to_string(http_.port());
        const ProgramRun run = Velmain(
            {"/CMDL", "8", "/F",
             WriteCalendarConfiguration("http://ann:" + std::string(c.password) + "@" + host + c.path)});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Everything the run wrote: its output, the master log, the job log,
        // the report, and whatever the job directories keep.
        std::string written = run.output;
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (entry.is_regular_file() && entry.path().filename() != "url.vld") written += ReadAll(entry.path());
        EXPECT_EQ(written.find(c.password), std::string::npos) << run.output;
        const std::string shown = "http://ann:*****@" + host + c.path;
        const std::string report = ReadAll(root_ / "Velmora" / "url" / "Migration Report 1.xml");
        EXPECT_NE(report.find(shown), std::string::npos) << report;
        if (c.exitCode == 0) {
            EXPECT_NE(run.output.find("1 of 1 jobs migrated"), std::string::npos) << run.output;
            EXPECT_NE(ReadAll(root_ / "archive" / "calendar.ics").find("Review"), std::string::npos);
        } else {
            EXPECT_NE(run.output.find(shown), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.cause), std::string::npos) << run.output;
            EXPECT_NE(ReadAll(root_ / "Velmora" / "url" / "vllog-1.html").find(c.cause), std::string::npos);
        }
    }
}

}  // namespace
