#include "soap_post.h"

#include "answer_writer.h"
#include "ews_session.h"

#include "http/http_tls.h"
#include "http/http_trace.h"

#include "velcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The body of one post as libcurl reads it: a text in memory or an open file.
struct BodySource {
    const std::string* text = nullptr;
    FILE* file = nullptr;
    curl_off_t at = 0;            // the next byte of the text
    bool resendRefused = false;   // libcurl wanted to send it again unanswered
};

size_t BodyReader(char* buffer, size_t size, size_t count, void* context) {
    auto* body = static_cast<BodySource*>(context);
    const size_t want = size * count;
    if (want == 0) return 0;
    size_t n = 0;
    if (body->file) {
        n = std::fread(buffer, 1, want, body->file);
    } else {
        n = std::min(want, body->text->size() - static_cast<size_t>(body->at));
        std::memcpy(buffer, body->text->data() + body->at, n);
        body->at += static_cast<curl_off_t>(n);
    }
    KeepaliveCheck();
    return n;
}

// Rewinds the body so that a redirect or an authentication round resends it
// whole: those come after an answer. Without one, the connection the request
// went out on died unanswered and libcurl is about to send it again on a
// fresh one ("Connection died, retrying a fresh connect"); the server may
// have carried the first out, so the rewind is refused and the post fails
// with its outcome unknown.
int BodySeek(void* context, curl_off_t offset, int origin) {
    auto* body = static_cast<BodySource*>(context);
    if (!gRequestAnswered) {
        body->resendRefused = true;
        return CURL_SEEKFUNC_FAIL;
    }
    if (body->file) return fseeko(body->file, offset, origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > body->text->size())
        return CURL_SEEKFUNC_FAIL;
    body->at = offset;
    return CURL_SEEKFUNC_OK;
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

// Sets the body of one attempt: a read from memory through the post fields,
// else through the reader and its guarded rewind.
CURLcode SetBody(BodySource& body, const std::string* fields, curl_off_t size) {
    CURLcode rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDS, nullptr);
    const bool read = fields == nullptr;
    if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_READFUNCTION, read ? BodyReader : nullptr);
    if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_READDATA, read ? &body : nullptr);
    if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_SEEKFUNCTION, read ? BodySeek : nullptr);
    if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_SEEKDATA, read ? &body : nullptr);
    if (rc == CURLE_OK) rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDSIZE_LARGE, size);
    if (rc == CURLE_OK && fields) rc = curl_easy_setopt(gCurl, CURLOPT_POSTFIELDS, fields->data());
    return rc;
}

// Whether the server may have had the whole body of the failed attempt: it
// may then have carried the request out, whatever became of its answer.
bool MayHaveActed(const BodySource& body, curl_off_t size) {
    curl_off_t sent = 0;
    return body.resendRefused || curl_easy_getinfo(gCurl, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK ||
           sent >= size;
}

}  // namespace

int DoPost(const std::string& url, const std::string& body, const std::string& answerPath, bool changes) {
    if (gEws.curlDebug) com_Log("curl debug: at DoPost, size=%ld", static_cast<long>(body.size()));
    if (!gCurl) return 0;
    const auto size = static_cast<curl_off_t>(body.size());
    CURLcode rc = CURLE_FAILED_INIT;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        File answer = StartAnswer(answerPath);
        if (!answer) return 0;
        BodySource source{&body};
        gRequestAnswered = true;
        rc = StartAttempt(url);
        // A read goes again as it stands, even when libcurl resends it itself.
        if (rc == CURLE_OK) rc = SetBody(source, changes ? nullptr : &body, size);
        if (rc != CURLE_OK) return 0;
        rc = Perform(gCurl, std::move(answer));
        if (rc == CURLE_OK || (changes && MayHaveActed(source, size))) break;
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
        BodySource source{nullptr, body.get()};
        gRequestAnswered = true;
        rc = StartAttempt(url);
        if (rc == CURLE_OK) rc = SetBody(source, nullptr, static_cast<curl_off_t>(size));
        if (rc != CURLE_OK) return 0;
        rc = Perform(gCurl, std::move(answer));
        if (rc == CURLE_OK) break;
        // That is the caller's to settle: sending it again could store the
        // items twice.
        if (MayHaveActed(source, static_cast<curl_off_t>(size))) break;
    }
    return rc == CURLE_OK ? 1 : 0;
}
