/*
 * Download runs one GET on a caller-owned easy handle. ApplyOptions first sets every option and
 * stops at the first one libcurl refuses. It then performs the transfer, retrying only while the
 * connection is refused. Options stay set on the handle between calls, including the cookie
 * engine, so a reused handle must be reconfigured, which is why credentials are cleared when none
 * are given. The status is read after each attempt and the output file is flushed, so a failed
 * flush turns success into a write error.
 */
#include "http/http_download.h"

#include <chrono>
#include <thread>

namespace http {
namespace {

constexpr char kUserAgent[] = "dravex-agent/1.0";
// The limit is in seconds, and it covers only the connect phase, not the whole transfer.
constexpr long kConnectTimeout = 30;
// More hops than this end with CURLE_TOO_MANY_REDIRECTS, as a self-redirect does.
constexpr long kMaxRedirects = 50;

// A return smaller than size * count makes libcurl stop the transfer with CURLE_WRITE_ERROR.
size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    return std::fwrite(data, 1, size * count, static_cast<FILE*>(context));
}

// rc keeps the first failure; after it, set skips every later option, so the code returned names
// the first option refused.
CURLcode ApplyOptions(CURL* handle, const DownloadRequest& request, FILE* out) {
    CURLcode rc = curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_NOPROGRESS, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    set(CURLOPT_WRITEFUNCTION, WriteBody);
    set(CURLOPT_WRITEDATA, out);
    set(CURLOPT_COOKIEFILE, "");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // A URL from a folder's source or a server's redirect never reaches a
    // local file or another protocol.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Authentication is cleared explicitly so a reused handle does not send an earlier request's
    // user.
    if (request.user.empty()) {
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
        set(CURLOPT_USERNAME, static_cast<const char*>(nullptr));
        set(CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
    } else {
        // Separate fields: a ':' in the user name stays part of it.
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, request.user.c_str());
        set(CURLOPT_PASSWORD, request.password.c_str());
    }
    if (rc == CURLE_OK) rc = ApplyTls(handle, request.tls);
    if (rc == CURLE_OK && request.trace) rc = InstallTrace(handle, request.trace);
    return rc;
}

}  // namespace

// Only spaces change, and existing escapes stay as they are: "a b%20c" becomes "a%20b%20c".
std::string EncodeBlanks(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

DownloadResult Download(CURL* handle, const DownloadRequest& request, FILE* out) {
    DownloadResult result;
    result.code = ApplyOptions(handle, request, out);
    if (result.code != CURLE_OK) return result;
    // Only CURLE_COULDNT_CONNECT is retried; any other code, and any HTTP status such as 404, ends
    // the loop after one attempt.
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        result.code = curl_easy_perform(handle);
        result.status = FinalStatus(handle);
        if (result.code != CURLE_COULDNT_CONNECT) break;
        // No pause follows the last attempt, so five attempts make four pauses.
        if (attempt == kConnectAttempts) {
            result.retriesSpent = true;
            break;
        }
        if (request.sleep) request.sleep(kRetryPauseMs);
        else std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
    // The flush is checked only after a successful transfer, so buffered bytes that cannot be
    // written still count as a failure.
    if (result.code == CURLE_OK && std::fflush(out) != 0) result.code = CURLE_WRITE_ERROR;
    return result;
}

}  // namespace http
