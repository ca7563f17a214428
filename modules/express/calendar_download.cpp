#include "calendar_download.h"

#include "http/http_download.h"
#include "secret_switches.h"
#include "velcore.h"

#include <strings.h>

#include <cstdio>
#include <mutex>

namespace {

constexpr size_t kTraceTextMax = 2047;

void StartCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// libcurl's trace as debug lines; the layer below has taken the credentials
// out of it already.
void TraceLine(curl_infotype kind, std::string_view text, size_t size) {
    if (kind > CURLINFO_HEADER_OUT) {
        com_Log("curl debug: infotype=%d: size=%d", static_cast<int>(kind), static_cast<int>(size));
        return;
    }
    text = text.substr(0, kTraceTextMax);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    com_Log("curl debug: infotype=%d: %.*s", static_cast<int>(kind), static_cast<int>(text.size()),
            text.data());
}

// A logon written into the URL ("http://ann:pw@host/x.ics") goes through the
// same fields as "URL|user|password": the transfer sends no logon the fields
// do not give, and the URL the logs show then holds none.
void TakeUrlLogon(HttpSource& source) {
    CURLU* parsed = curl_url();
    if (!parsed) return;
    char *user = nullptr, *password = nullptr, *bare = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, source.url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK && *user) {
        if (curl_url_get(parsed, CURLUPART_PASSWORD, &password, CURLU_URLDECODE) != CURLUE_OK) password = nullptr;
        if (curl_url_set(parsed, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
            curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_URL, &bare, 0) == CURLUE_OK) {
            source.url = bare;
            source.user = user;
            source.password = password ? password : "";
        }
    }
    curl_free(bare);
    curl_free(password);
    curl_free(user);
    curl_url_cleanup(parsed);
}

// Why a transfer failed, in words: the server's answer when it gave one.
std::string TransferFailure(const http::DownloadResult& result) {
    if (result.status >= 400) {
        std::string text = "the server answered HTTP " + std::to_string(result.status);
        if (result.status == 401 || result.status == 403) text += " (the user name or password was refused)";
        else if (result.status == 404) text += " (nothing is there)";
        return text;
    }
    if (result.code == CURLE_OK) return "the server answered HTTP " + std::to_string(result.status) + ", not 200";
    return curl_easy_strerror(result.code);
}

}  // namespace

bool IsHttpSource(std::string_view text) {
    return text.size() >= 4 && strncasecmp(text.data(), "http", 4) == 0;
}

HttpSource SplitHttpSource(std::string_view text) {
    HttpSource source;
    const size_t userAt = text.find('|');
    source.url = http::EncodeBlanks(std::string(text.substr(0, userAt)));
    if (userAt == std::string_view::npos) {
        TakeUrlLogon(source);
        return source;
    }
    std::string_view rest = text.substr(userAt + 1);
    const size_t passwordAt = rest.find('|');
    source.user = std::string(rest.substr(0, passwordAt));
    if (passwordAt != std::string_view::npos) source.password = std::string(rest.substr(passwordAt + 1));
    return source;
}

std::string MaskedSourceText(std::string_view text) {
    const size_t userAt = text.find('|');
    const std::string url = velcore::MaskedUrlPassword(text.substr(0, userAt));
    if (userAt == std::string_view::npos) return url;
    const size_t passwordAt = text.find('|', userAt + 1);
    if (passwordAt == std::string_view::npos) return url + std::string(text.substr(userAt));
    return url + std::string(text.substr(userAt, passwordAt + 1 - userAt)) + "*****";
}

CalendarDownloader::CalendarDownloader(const CalendarSwitches& switches) : switches_(switches) {
    StartCurl();
    handle_ = curl_easy_init();
    if (switches_.curlDebug) trace_ = TraceLine;
}

CalendarDownloader::~CalendarDownloader() {
    if (handle_) curl_easy_cleanup(handle_);
}

int CalendarDownloader::Transfer(const HttpSource& source, const std::string& url,
                                 const std::string& outPath, std::string& why) {
    if (!handle_) {
        why = "libcurl could not start";
        com_Log("VL Warning: Error in curl init");
        return 2;
    }
    FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) {
        why = "the download file " + outPath + " cannot be made";
        com_Log("VL Warning: cannot create download file %s", outPath.c_str());
        return 1;
    }
    http::DownloadRequest request;
    request.url = url;
    request.user = source.user;
    request.password = source.password;
    request.tls.caBundle = switches_.caBundle;
    request.trace = switches_.curlDebug ? &trace_ : nullptr;
    request.sleep = switches_.sleep;
    const http::DownloadResult result = http::Download(handle_, request, out);
    const bool closed = std::fclose(out) == 0;
    if (result.retriesSpent) com_Log("VL Warning: Max HTTP retries reached, res=%d", result.code);
    if (!result.Ok()) {
        why = TransferFailure(result);
        com_Log("VL Warning: CURL error=%d, HTTP Response=%d", result.code,
                static_cast<int>(result.status));
        com_Log("VL Warning: download of %s failed: %s", velcore::MaskedUrlPassword(url).c_str(),
                curl_easy_strerror(result.code));
        return 2;
    }
    if (!closed) {
        why = "the download file " + outPath + " cannot be written";
        com_Log("VL Warning: cannot write download file %s", outPath.c_str());
        return 1;
    }
    return 0;
}

int CalendarDownloader::DownloadSource(std::string_view sourceText, const std::string& workDir,
                                       std::string& outPath) {
    const HttpSource source = SplitHttpSource(sourceText);
    outPath = workDir + kDownloadFileName;
    std::string why;
    if (Transfer(source, source.url, outPath, why) == 0) return 0;
    // The source is the logon: its failure is the job's cause.
    com_Log("VL Error: the source %s cannot be downloaded: %s", velcore::MaskedUrlPassword(source.url).c_str(),
            why.c_str());
    return LOGON_BAD_DATABASE;
}

int CalendarDownloader::DownloadFile(std::string_view sourceText, const std::string& name,
                                     const std::string& outPath) {
    const HttpSource source = SplitHttpSource(sourceText);
    std::string url = source.url;
    if (url.empty() || url.back() != '/') url += '/';
    url += name;
    std::string why;
    return Transfer(source, url, outPath, why);
}
