// The calendar reader against Radicale, a real CalDAV server, started on a
// free loopback port over HTTP and HTTPS: a collection read by URL with basic
// authentication, the series it hands on checked against python3-icalendar's
// reading of the same text, the failures a server gives, and a CalDAV
// listing page (served by a small front that relays each file from Radicale).
// The password never shows in the log, the trace included.
#include "calendar_reader.h"
#include "free_port.h"
#include "peer_process.h"
#include "radicale_server.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr char kBasicCredentials[] = "YW5uOlB3LVJhZGljYWxlOQ";  // base64 of "ann:Pw-Radicale9", cut
constexpr char kPython[] = "/usr/bin/python3";

using namespace radicale_testing;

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
        if (!fs::exists(kPython)) FAIL() << "python3 is absent (scripts/install-deps.sh installs it)";
        bool ok = false;
        RunPeer(kPython, {"-c", "import icalendar"}, "", ok);
        if (!ok) FAIL() << "python3-icalendar is absent (scripts/install-deps.sh installs it)";
        std::string error;
        if (!radicale_.Start(dir_ / "radicale", tls, &error)) {
            if (error == "radicale is absent") FAIL() << error << " (scripts/install-deps.sh installs it)";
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
    std::vector<HandedRecord> records;
    std::vector<std::string> relayed;
    {
        ListingFront front(radicale_.Collection());
        records = Read(radicale_.Source(front.Url()));
        relayed = front.Relayed();
    }
    EXPECT_EQ(relayed, (std::vector<std::string>{"series.ics", "single.ics"}));
    ExpectCollectionRead(records);
    ExpectNoSecretInLog();
}

}  // namespace
