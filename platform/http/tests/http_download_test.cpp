/*
 * Download is tested against a cpp-httplib server on loopback that runs on a second thread. Get
 * wraps each call with a fresh handle and a memory stream, so each case starts from a clean handle
 * and its body can be compared. The cases cover statuses, credentials, redirects that are refused,
 * retries through an injected sleep, and trace redaction.
 */
#include "http/http_download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "free_port.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

// A plain HTTP server on a loopback port, on its own thread.
class LocalServer {
public:
    LocalServer() {
        // /ok echoes the Authorization header it received, so the body shows exactly what was
        // sent.
        server_.Get("/ok", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("auth=" + request.get_header_value("Authorization"), "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such calendar", "text/plain");
        });
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            // Redirects to a file URL must be refused by the allowed-protocol list for redirects.
            response.set_redirect("file:///etc/hostname");
        });
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
    }
    ~LocalServer() { Stop(); }

    // Port 0 binds any free port; a fixed port that cannot be bound gives -1. The loop waits until
    // listening starts, so the first request cannot arrive too early.
    int Bind(int port = 0) {
        port_ = port ? (server_.bind_to_port("127.0.0.1", port) ? port : -1)
                     : server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port_;
    }
    void Stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

struct Transfer {
    http::DownloadResult result;
    std::string body;
};

Transfer Get(const http::DownloadRequest& request) {
    CURL* handle = curl_easy_init();
    char* data = nullptr;
    size_t size = 0;
    // data and size are valid only after fclose, so the body is copied from them after the stream
    // is closed.
    FILE* out = open_memstream(&data, &size);
    Transfer transfer;
    transfer.result = http::Download(handle, request, out);
    std::fclose(out);
    transfer.body.assign(data, size);
    std::free(data);
    curl_easy_cleanup(handle);
    return transfer;
}

TEST(Download, AnswersAndFailures) {
    LocalServer server;
    ASSERT_GT(server.Bind(), 0);
    const struct {
        const char* name;
        std::string path;
        std::string user;
        CURLcode code;
        long status;
        bool ok;
        std::string body;
    } cases[] = {
        {"basic authentication", "/ok", "ann", CURLE_OK, 200, true, "auth=Basic YW5uOnNlY3JldDpwdw=="},
        {"no credentials", "/ok", "", CURLE_OK, 200, true, "auth="},
        {"404 is a failure", "/missing", "", CURLE_OK, 404, false, "no such calendar"},
        {"no redirect to a local file", "/to-file", "", CURLE_UNSUPPORTED_PROTOCOL, 302, false, ""},
        {"redirect loop", "/loop", "", CURLE_TOO_MANY_REDIRECTS, 302, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http::DownloadRequest request;
        request.url = server.Url(c.path);
        request.user = c.user;
        request.password = c.user.empty() ? "" : "secret:pw";
        const Transfer transfer = Get(request);
        EXPECT_EQ(transfer.result.code, c.code);
        EXPECT_EQ(transfer.result.status, c.status);
        EXPECT_EQ(transfer.result.Ok(), c.ok);
        EXPECT_EQ(transfer.body, c.body);
    }
}

TEST(Download, OnlyHttpAndHttpsUrls) {
    // These schemes are refused before any connection is made, so nothing is written.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(url);
        http::DownloadRequest request;
        request.url = url;
        const Transfer transfer = Get(request);
        EXPECT_EQ(transfer.result.code, CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_TRUE(transfer.body.empty());
    }
}

// A server that refuses four connections and then answers gets the file on
// the fifth attempt; one that never answers ends after five.
TEST(Download, RetriesWhileTheServerCannotBeReached) {
    // No server is bound to this port yet, so each connect is refused.
    const int port = FreePort();
    LocalServer server;
    int pauses = 0;
    http::DownloadRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/ok";
    // The server is bound during the fourth pause, so the fifth and last attempt connects.
    request.sleep = [&](int milliseconds) {
        EXPECT_EQ(milliseconds, http::kRetryPauseMs);
        if (++pauses == 4) {
            ASSERT_EQ(server.Bind(port), port);
        }
    };
    Transfer transfer = Get(request);
    EXPECT_EQ(pauses, 4);
    EXPECT_TRUE(transfer.result.Ok());
    EXPECT_FALSE(transfer.result.retriesSpent);

    request.url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/ok";
    // Starting at -100, the count can never reach 4. Five failed attempts make four pauses, which
    // ends at -96.
    pauses = -100;  // never starts the server
    transfer = Get(request);
    EXPECT_EQ(transfer.result.code, CURLE_COULDNT_CONNECT);
    EXPECT_TRUE(transfer.result.retriesSpent);
    EXPECT_EQ(pauses, -96);
}

TEST(Download, TraceShowsNoCredentials) {
    LocalServer server;
    ASSERT_GT(server.Bind(), 0);
    std::string trace;
    const http::TraceSink sink = [&](curl_infotype, std::string_view text, size_t) { trace += text; };
    http::DownloadRequest request;
    request.url = server.Url("/ok");
    request.user = "ann";
    request.password = "Pw-Trace7";
    request.trace = &sink;
    EXPECT_TRUE(Get(request).result.Ok());
    // The header line stays in the trace with its value masked, and the password never appears.
    EXPECT_NE(trace.find("Authorization: *****"), std::string::npos);
    EXPECT_EQ(trace.find("Pw-Trace7"), std::string::npos);
    EXPECT_EQ(trace.find("YW5uOlB3LVRyYWNlNw"), std::string::npos);
}

TEST(EncodeBlanks, BlanksOnly) {
    EXPECT_EQ(http::EncodeBlanks("http://h/my cal/x y.ics"), "http://h/my%20cal/x%20y.ics");
    // An existing %20 is left unchanged, not escaped again.
    EXPECT_EQ(http::EncodeBlanks("http://h/a%20b"), "http://h/a%20b");
}

}  // namespace
