#include "soap_post.h"

#include "answer_writer.h"
#include "ews_session.h"

#include "http/http_tls.h"
#include "http/http_trace.h"

#include "velcore.h"

#include <cstdio>
#include <memory>

namespace {

constexpr char kUserAgent[] = "dravex-agent/1.0";
constexpr long kConnectTimeout = 30;
constexpr long kTransferTimeout = 3600;
constexpr long kMaxRedirects = 50;
constexpr int kAttempts = 5;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

size_t BodyReader(char* buffer, size_t size, size_t count, void* context) {
    if (size * count == 0) return 0;
    const size_t n = std::fread(buffer, 1, size * count, static_cast<FILE*>(context));
    KeepaliveCheck();
    return n;
}

// Rewinds the body so that a redirect or an authentication round resends it whole.
int BodySeek(void* context, curl_off_t offset, int origin) {
    return fseeko(static_cast<FILE*>(context), offset, origin) == 0 ? CURL_SEEKFUNC_OK
                                                                    : CURL_SEEKFUNC_FAIL;
}

CURLcode SetCredentials(CURL* handle) {
    // The bearer header carries the authorization in token mode.
    const bool send = !gEws.tokenMode;
    const std::string& user = gEws.delegateMode ? gEws.delegateAdmin : gOrigEWSUser;
    const std::string& password = gEws.delegateMode ? gEws.delegatePassword : gEws.password;
    CURLcode rc = curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CurlAuthOf(gEws.authMethod));
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_USERNAME, send ? user.c_str() : nullptr);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(handle, CURLOPT_PASSWORD, send ? password.c_str() : nullptr);
    return rc;
}

// Opens (or empties) the answer file for one attempt and starts its layout.
File StartAnswer(const std::string& answerPath) {
    File answer(std::fopen(answerPath.c_str(), "wb"));
    gAnswerLayout.Begin(answer.get());
    return answer;
}

// Runs one attempt; the answer file is closed (flushed) before the result counts.
CURLcode Perform(CURL* handle, File answer) {
    gHTTPResponse = 0;
    ScheduleKeepalive();
    gTransferActive = true;
    CURLcode rc = curl_easy_perform(handle);
    gTransferActive = false;
    gAnswerLayout.Begin(nullptr);
    gHTTPResponse = http::FinalStatus(handle);
    if (std::fclose(answer.release()) != 0 && rc == CURLE_OK) rc = CURLE_WRITE_ERROR;
    return rc;
}

}  // namespace

CURLcode ApplyPostOptions(CURL* handle, const std::string& url) {
    CURLcode rc = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_NOPROGRESS, 1L);
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    set(CURLOPT_TIMEOUT, kTransferTimeout);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_WRITEFUNCTION, AnswerWriter);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_ALLOW_BEAST));
    if (rc == CURLE_OK) rc = http::ApplyTls(handle, gEws.tls);
    const EwsProxy& proxy = gEws.proxy;
    if (!proxy.host.empty()) {
        if (proxy.protocol == "SOCKS4") set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS4));
        if (proxy.protocol == "SOCKS5") set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
        set(CURLOPT_PROXY, (proxy.host + ":" + proxy.port).c_str());
        if (!proxy.user.empty()) {
            set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        }
    }
    return rc;
}

namespace {

// The options of one attempt that DoPost and DoPostFile share.
CURLcode StartAttempt(const std::string& url) {
    CURLcode rc = ApplyPostOptions(gCurl, url);
    if (rc == CURLE_OK) rc = SetCredentials(gCurl);
    if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_HTTPHEADER, gHeaderList);
    return rc;
}

}  // namespace

int DoPost(const std::string& url, const std::string& body, const std::string& answerPath) {
    if (gEws.curlDebug) com_Log("curl debug: at DoPost, size=%ld", static_cast<long>(body.size()));
    if (!gCurl) return 0;
    CURLcode rc = CURLE_FAILED_INIT;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        File answer = StartAnswer(answerPath);
        if (!answer) return 0;
        rc = StartAttempt(url);
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_READFUNCTION, nullptr);
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_SEEKFUNCTION, nullptr);
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(body.size()));
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDS, body.data());
        if (rc != CURLE_OK) return 0;
        rc = Perform(gCurl, std::move(answer));
        if (rc == CURLE_OK) break;
    }
    return rc == CURLE_OK ? 1 : 0;
}

int DoPostFile(const std::string& url, const std::string& bodyPath, const std::string& answerPath,
               const std::string& subject) {
    File body(std::fopen(bodyPath.c_str(), "rb"));
    if (!body) return 0;
    if (fseeko(body.get(), 0, SEEK_END) != 0) return 0;
    const off_t size = ftello(body.get());
    if (size < 0) return 0;
    if (gEws.curlDebug) com_Log("curl debug: at DoPostFile, file size=%ld", static_cast<long>(size));
    if (!gCurl) return 0;
    CURLcode rc = CURLE_FAILED_INIT;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            com_Log("VL Info: retrying Post (error=%d, subject=%s)", rc, subject.c_str());
        if (fseeko(body.get(), 0, SEEK_SET) != 0) return 0;
        File answer = StartAnswer(answerPath);
        if (!answer) return 0;
        rc = StartAttempt(url);
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDS, nullptr);
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_READFUNCTION, BodyReader);
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_READDATA, body.get());
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_SEEKFUNCTION, BodySeek);
        if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_SEEKDATA, body.get());
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        if (rc != CURLE_OK) return 0;
        rc = Perform(gCurl, std::move(answer));
        if (rc == CURLE_OK) break;
        // Once the server had the whole body it may have carried it out
        // (created the items), whatever became of its answer: sending it
        // again could store them twice. That is the caller's to settle.
        curl_off_t sent = 0;
        if (curl_easy_getinfo(gCurl, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK || sent >= size) break;
    }
    return rc == CURLE_OK ? 1 : 0;
}
