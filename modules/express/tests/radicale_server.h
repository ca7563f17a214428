// Radicale, a real CalDAV server, on a free loopback port over HTTP or
// HTTPS, with one user and a calendar holding a weekly series (a moved and a
// cancelled occurrence and an EXDATE in its zone) and a single entry: for
// the calendar reader's tests and the module's jobs.
#pragma once

#include "free_port.h"
#include "http/http_download.h"
#include "process.h"
#include "test_pki.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace radicale_testing {

namespace fs = std::filesystem;

// The one account: Start writes it in plain text to the htpasswd users file, and Request sends it
// on every call.
inline constexpr char kUser[] = "ann";
inline constexpr char kPassword[] = "Pw-Radicale9";

// The zone the series names by TZID, shipped in the same file so its local times resolve.
inline const std::string kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// A weekly series with a moved and a cancelled occurrence and an EXDATE in
// its zone, and a single entry.
inline const std::string kSeriesFile =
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
// Times in UTC, so this entry needs no zone.
inline const std::string kSingleFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:single-1\r\n"
    "DTSTAMP:20240101T000000Z\r\nDTSTART:20240401T100000Z\r\nDTEND:20240401T110000Z\r\n"
    "SUMMARY:Single\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Stores the reason and answers false, so Start can fail in one statement.
inline bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// One request with libcurl; the status, or 0 when none came.
inline long Request(const std::string& method, const std::string& url, const std::string& body,
             const std::string& caBundle, std::string* answer = nullptr) {
    // A fresh curl handle for each call, cleaned up before returning.
    CURL* handle = curl_easy_init();
    char* data = nullptr;
    size_t size = 0;
    // The body is gathered in memory; data and size are valid only after the stream is closed
    // below, which is why the copy into answer follows fclose.
    FILE* out = open_memstream(&data, &size);
    // A custom method lets the same call send OPTIONS, MKCALENDAR, PUT and GET.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty()) {
        // The body is sent as the request's payload with its exact size.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    http::DownloadRequest request;
    request.url = url;
    request.user = kUser;
    request.password = kPassword;
    request.tls.caBundle = caBundle;
    // Any wait that Download asks for lasts 20 ms, whatever length it names.
    request.sleep = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    const http::DownloadResult result = http::Download(handle, request, out);
    std::fclose(out);
    if (answer) answer->assign(data, size);
    std::free(data);
    curl_easy_cleanup(handle);
    // A transfer error gives 0, which Start's wait loop reads as no server yet; any HTTP status,
    // even 401, is returned as it is.
    return result.code == CURLE_OK ? result.status : 0;
}

// Radicale on a free loopback port with one user and a calendar holding the
// fixture files.
class Radicale {
public:
    // Start must succeed before the other members are used; when it returns false, error holds the
    // reason.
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
        // The test certificate is made for "localhost", so over TLS the base URL uses that name
        // instead of the loopback address.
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
        // Waits for Radicale to answer at all: up to 100 tries 100 ms apart, about 10 seconds. If
        // it never answers, the MKCALENDAR below fails and Start reports no calendar.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Request("OPTIONS", base_ + "/", "", pki_.caCert) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // 201 means the calendar collection was created under the user's path.
        if (Request("MKCALENDAR", Collection(), "", pki_.caCert) != 201) return Fail(error, "no calendar");
        if (Put("series.ics", kSeriesFile) != 201 || Put("single.ics", kSingleFile) != 201)
            return Fail(error, "fixtures refused");
        return true;
    }
    // Only the process is stopped; the directory given to Start is left in place.
    ~Radicale() {
        if (pid_) sys::TerminateProcess(pid_);
    }

    std::string Collection() const { return base_ + "/" + kUser + "/cal/"; }
    // Joins URL, user and password with "|", for example Source(Collection(), "wrong") for a
    // source whose password fails.
    std::string Source(const std::string& url, const std::string& password = kPassword) const {
        return url + "|" + kUser + "|" + password;
    }
    const std::string& CaBundle() const { return pki_.caCert; }
    // Whatever body the GET returned, whatever its status.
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

// A front that serves a CalDAV listing page at /list naming the calendar's
// files (and one name that would leave the collection), and relays each file
// asked for below it from Radicale.
class ListingFront {
public:
    // The listing links name series.ics, single.ics and a percent-encoded ../../etc/passwd.ics,
    // all behind an ?export query.
    explicit ListingFront(std::string collection) : collection_(std::move(collection)) {
        server_.Get("/list", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<!DOCTYPE html><html><body>"
                "<a href=\"/sabre/caldav.php/calendars/ann/cal/series.ics?export\">series</a>"
                "<a href=\"/sabre/caldav.php/calendars/ann/cal/..%2F..%2Fetc%2Fpasswd.ics?export\">x</a>"
                "<a href=\"/sabre/caldav.php/calendars/ann/cal/single.ics?export\">single</a>"
                "</body></html>",
                "text/html");
        });
        // Matches one path segment after /list/; the segment is appended to the collection URL and
        // fetched from Radicale with the fixture's credentials.
        server_.Get(R"(/list/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
            relayed_.push_back(request.matches[1]);
            std::string text;
            response.status = static_cast<int>(Request("GET", collection_ + request.matches[1].str(), "", "", &text));
            // Radicale's status is passed on, except that a request with no Authorization header
            // gets 401, even though the file is still sent.
            if (request.get_header_value("Authorization").empty()) response.status = 401;
            response.set_content(text, "text/calendar");
        });
        // The port is chosen at bind; the constructor returns only once the listener thread is
        // serving.
        port_ = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop ends listen_after_bind, which the join waits for; joining first would block.
    ~ListingFront() {
        server_.stop();
        serving_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/list"; }
    // The file names relayed so far; read once the reader is done.
    const std::vector<std::string>& Relayed() const { return relayed_; }

private:
    std::string collection_;
    httplib::Server server_;
    int port_ = 0;
    std::thread serving_;
    // Pushed by the server thread for each relayed request.
    std::vector<std::string> relayed_;
};

}  // namespace radicale_testing
