// One GET into an open file, with the options every download of ours uses:
// HTTP and HTTPS only (redirects included), verified TLS, basic
// authentication, the cookie engine, and retries while the server cannot be
// reached.
#pragma once

#include "http/http_tls.h"
#include "http/http_trace.h"

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <string>

namespace http {

struct DownloadRequest {
    std::string url;
    std::string user;      // empty: no authentication
    std::string password;
    TlsOptions tls;
    const TraceSink* trace = nullptr;  // null: no trace
    // Waits between attempts; tests pass one that does not sleep.
    std::function<void(int milliseconds)> sleep;
};

struct DownloadResult {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;           // HTTP status of the final response, 0 without one
    bool retriesSpent = false; // every attempt failed to connect
    bool Ok() const { return code == CURLE_OK && status == 200; }
};

inline constexpr int kConnectAttempts = 5;
inline constexpr int kRetryPauseMs = 100;

// Appends the answer body to out. Success is CURLE_OK with status 200; a
// short write to out is CURLE_WRITE_ERROR. The handle keeps its cookies.
DownloadResult Download(CURL* handle, const DownloadRequest& request, FILE* out);

// The URL with blanks sent as %20.
std::string EncodeBlanks(const std::string& url);

}  // namespace http
