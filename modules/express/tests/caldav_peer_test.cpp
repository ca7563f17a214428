// The calendar reader against Radicale, a real CalDAV server, started on a
// free loopback port over HTTP and HTTPS: a collection read by URL with basic
// authentication, the series it hands on checked against python3-icalendar's
// reading of the same text, the failures a server gives, and a CalDAV
// listing page (served by a small front that relays each file from Radicale).
// The password never shows in the log, the trace included.
#include "calendar_reader.h"
#include "free_port.h"
#include "http/http_download.h"
#include "peer_process.h"
#include "process.h"
#include "reader_fixture.h"
#include "test_pki.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr char kUser[] = "ann";
constexpr char kPassword[] = "Pw-Radicale9";
constexpr char kBasicCredentials[] = "YW5uOlB3LVJhZGljYWxlOQ";  // base64 of "ann:Pw-Radicale9", cut
constexpr char kPython[] = "/usr/bin/python3";

const std::string kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// A weekly series with a moved and a cancelled occurrence and an EXDATE in
// its zone, and a single entry.
const std::string kSeriesFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + kBerlin +
    "BEGIN:VEVENT\r\nUID:series-1\r\nDTSTAMP:20240101T000000Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20240305T090000\r\nDTEND;TZID=Europe/Berlin:20240305T100000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=8\r\nEXDATE;TZID=Europe/Berlin:20240319T090000\r\nSUMMARY:Weekly\r\n"
    "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:series-1\r\nDTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20240312T090000\r\n"
    "DTSTART;TZID=Europe/Berlin:20240312T110000\r\nDTEND;TZID=Europe/Berlin:20240312T120000\r\n"
    "SUMMARY:Weekly moved\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:series-1\r\nDTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20240402T090000\r\n"
    "DTSTART;TZID=Europe/Berlin:20240402T090000\r\nDTEND;TZID=Europe/Berlin:20240402T100000\r\n"
    "STATUS:CANCELLED\r\nSUMMARY:Weekly cancelled\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const std::string kSingleFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:single-1\r\n"
    "DTSTAMP:20240101T000000Z\r\nDTSTART:20240401T100000Z\r\nDTEND:20240401T110000Z\r\n"
    "SUMMARY:Single\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// One request with libcurl; the status, or 0 when none came.
long Request(const std::string& method, const std::string& url, const std::string& body,
             const std::string& caBundle, std::string* answer = nullptr) {
    CURL* handle = curl_easy_init();
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    http::DownloadRequest request;
    request.url = url;
    request.user = kUser;
    request.password = kPassword;
    request.tls.caBundle = caBundle;
    request.sleep = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    const http::DownloadResult result = http::Download(handle, request, out);
    std::fclose(out);
    if (answer) answer->assign(data, size);
    std::free(data);
    curl_easy_cleanup(handle);
    return result.code == CURLE_OK ? result.status : 0;
}

// Radicale on a free loopback port with one user and a calendar holding the
// fixture files.
class Radicale {
public:
    bool Start(const fs::path& dir, bool tls, std::string* error) {
        const std::string program = sys::FindProgramOnPath("radicale");
        if (program.empty()) return Fail(error, "radicale is absent");
        fs::create_directories(dir / "store");
        std::ofstream(dir / "users") << kUser << ":" << kPassword << "\n";
        port_ = FreePort();
        std::vector<std::string> args = {"--config", "",
            "--server-hosts", "127.0.0.1:" + std::to_string(port_),
            "--storage-filesystem-folder", (dir / "store").string(), "--auth-type", "htpasswd",
            "--auth-htpasswd-filename", (dir / "users").string(), "--auth-htpasswd-encryption", "plain",
            "--rights-type", "owner_only", "--logging-level", "warning"};
        if (tls) {
            if (!ewsmock::MakeTestPki(dir.string(), {"localhost"}, &pki_, error)) return false;
            args.insert(args.end(), {"--server-ssl", "True", "--server-certificate", pki_.serverCert,
                                     "--server-key", pki_.serverKey});
            base_ = "https://localhost:" + std::to_string(port_);
        } else {
            base_ = "http://127.0.0.1:" + std::to_string(port_);
        }
        int startError = 0;
        pid_ = sys::StartProcess(program, args, &startError);
        if (!pid_) return Fail(error, "radicale did not start: " + std::to_string(startError));
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Request("OPTIONS", base_ + "/", "", pki_.caCert) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (Request("MKCALENDAR", Collection(), "", pki_.caCert) != 201) return Fail(error, "no calendar");
        if (Put("series.ics", kSeriesFile) != 201 || Put("single.ics", kSingleFile) != 201)
            return Fail(error, "fixtures refused");
        return true;
    }
    ~Radicale() {
        if (pid_) sys::TerminateProcess(pid_);
    }

    std::string Collection() const { return base_ + "/" + kUser + "/cal/"; }
    std::string Source(const std::string& url, const std::string& password = kPassword) const {
        return url + "|" + kUser + "|" + password;
    }
    const std::string& CaBundle() const { return pki_.caCert; }
    std::string CollectionText() const {
        std::string text;
        Request("GET", Collection(), "", pki_.caCert, &text);
        return text;
    }

private:
    long Put(const std::string& name, const std::string& text) {
        return Request("PUT", Collection() + name, text, pki_.caCert);
    }

    pid_t pid_ = 0;
    int port_ = 0;
    std::string base_;
    ewsmock::TestPki pki_;
};

// The series lines of python3-icalendar's reading and of the records.
std::vector<std::string> PeerSeries(const std::string& text, bool& ok) {
    const std::string output =
        RunPeer(kPython, {std::string(VELMORA_SOURCE_DIR) + "/modules/express/tests/peer/ics_series.py"}, text, ok);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> OurSeries(const std::vector<HandedRecord>& records) {
    std::vector<std::string> lines;
    for (const HandedRecord& record : records) {
        if (record.recurType == RECUR_NONE) continue;
        lines.push_back("series series-1 " + record.start + " " + record.end);
        for (const HandedBreakout& b : record.breakouts) {
            if (b.type == BO_DELETED) lines.push_back("deleted series-1 " + b.original);
            else lines.push_back("changed series-1 " + b.original + " " + b.start + " " + b.end);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CalDavPeerTest : public ReaderTest {
protected:
    void StartServer(bool tls) {
        if (!fs::exists(kPython)) GTEST_SKIP() << "python3 is absent";
        bool ok = false;
        RunPeer(kPython, {"-c", "import icalendar"}, "", ok);
        if (!ok) GTEST_SKIP() << "python3-icalendar is absent";
        std::string error;
        if (!radicale_.Start(dir_ / "radicale", tls, &error)) {
            if (error == "radicale is absent") GTEST_SKIP() << error;
            FAIL() << error;
        }
    }

    std::vector<HandedRecord> Read(const std::string& source) {
        recorder_ = Recorder{{}, {}, 0, Dir()};
        CalendarRun run = Run();
        ReadCalendar(source, run, switches_);
        return recorder_.records;
    }

    void ExpectNoSecretInLog() {
        const std::string log = Log();
        EXPECT_EQ(log.find(kPassword), std::string::npos);
        EXPECT_EQ(log.find(kBasicCredentials), std::string::npos);
    }

    // The collection read by URL gives both entries, and its series equals
    // python3-icalendar's reading of the text the server serves.
    void ExpectCollectionRead(const std::vector<HandedRecord>& records) {
        ASSERT_EQ(records.size(), 2u);
        bool ok = false;
        const std::vector<std::string> peer = PeerSeries(radicale_.CollectionText(), ok);
        ASSERT_TRUE(ok) << "python3-icalendar did not read the collection";
        EXPECT_EQ(peer.size(), 4u);  // the series, one changed and two deleted occurrences
        EXPECT_EQ(OurSeries(records), peer);
    }

    Radicale radicale_;
};

TEST_F(CalDavPeerTest, CollectionOverHttp) {
    StartServer(false);
    switches_.curlDebug = true;
    ExpectCollectionRead(Read(radicale_.Source(radicale_.Collection())));
    EXPECT_NE(Log().find("Authorization: *****"), std::string::npos);
    ExpectNoSecretInLog();
}

TEST_F(CalDavPeerTest, ServerFailuresAreLoggedWithoutThePassword) {
    StartServer(false);
    switches_.sleep = [](int) {};
    const struct {
        const char* name;
        std::string source;
        const char* logged;
    } cases[] = {
        {"wrong password", radicale_.Source(radicale_.Collection(), "Pw-Wrong"), "HTTP Response=401"},
        {"no credentials", radicale_.Collection(), "HTTP Response=401"},
        {"missing item", radicale_.Source(radicale_.Collection() + "none.ics"), "HTTP Response=404"},
        {"refused connection", "http://127.0.0.1:" + std::to_string(FreePort()) + "/cal|ann|" + kPassword,
         "Max HTTP retries reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Read(c.source).empty());
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("VL Warning: download of http://127.0.0.1:"), std::string::npos);
        ExpectNoSecretInLog();
    }
}

// A self-signed server is refused until its CA is named.
TEST_F(CalDavPeerTest, CollectionOverHttps) {
    StartServer(true);
    EXPECT_TRUE(Read(radicale_.Source(radicale_.Collection())).empty());
    EXPECT_NE(Log().find("CURL error=60"), std::string::npos);
    switches_.caBundle = radicale_.CaBundle();
    ExpectCollectionRead(Read(radicale_.Source(radicale_.Collection())));
    ExpectNoSecretInLog();
}

// A listing page names the files; each is fetched below the page's URL, a
// name that would leave it is not fetched.
TEST_F(CalDavPeerTest, ListingPageOfFiles) {
    StartServer(false);
    const std::string collection = radicale_.Collection();
    std::vector<std::string> relayed;
    httplib::Server front;
    front.Get("/list", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<!DOCTYPE html><html><body>"
            "<a href=\"/sabre/caldav.php/calendars/ann/cal/series.ics?export\">series</a>"
            "<a href=\"/sabre/caldav.php/calendars/ann/cal/..%2F..%2Fetc%2Fpasswd.ics?export\">x</a>"
            "<a href=\"/sabre/caldav.php/calendars/ann/cal/single.ics?export\">single</a>"
            "</body></html>",
            "text/html");
    });
    front.Get(R"(/list/([^/]+))", [&](const httplib::Request& request, httplib::Response& response) {
        relayed.push_back(request.matches[1]);
        std::string text;
        response.status = static_cast<int>(Request("GET", collection + request.matches[1].str(), "", "", &text));
        if (request.get_header_value("Authorization").empty()) response.status = 401;
        response.set_content(text, "text/calendar");
    });
    const int port = front.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { front.listen_after_bind(); });
    while (!front.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<HandedRecord> records =
        Read(radicale_.Source("http://127.0.0.1:" + std::to_string(port) + "/list"));
    front.stop();
    serving.join();
    EXPECT_EQ(relayed, (std::vector<std::string>{"series.ics", "single.ics"}));
    ExpectCollectionRead(records);
    ExpectNoSecretInLog();
}

}  // namespace
