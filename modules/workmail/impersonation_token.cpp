/*
 * Obtains and renews a WorkMail impersonation token. The API endpoint is chosen once from the EWS
 * URL, and a JSON AssumeImpersonationRole body is signed with SigV4 and posted on a libcurl handle
 * of its own. The JSON answer is parsed for the token and its lifetime. On success the session's
 * header list is swapped for one carrying the bearer line, and gToken, gTokenLifetime and
 * gTokenIssued are set; CheckTokenExpiry compares those with the clock before requests. The answer
 * passes through a file in the work directory that is removed right after it is read.
 */
#include "impersonation_token.h"

#include "ews_clock.h"
#include "ews_session.h"
#include "sigv4_signer.h"
#include "soap_post.h"

#include "http/http_trace.h"
#include "velcore.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

ApiEndpoint gApiEndpoint;
std::string gToken;
int gTokenLifetime = 0;
int64_t gTokenIssued = 0;

namespace {

constexpr char kService[] = "workmail";
constexpr char kTarget[] = "WorkMailService.AssumeImpersonationRole";
// An answer longer than this is cut when read, and a cut answer fails to parse as JSON.
constexpr size_t kAnswerMax = 9000;
// Seconds before expiry at which CheckTokenExpiry already renews.
constexpr int kRenewAhead = 60;

struct Region {
    const char* test;
    const char* name;
    const char* url;
};
// Later entries win when a URL matches several.
constexpr Region kRegions[] = {
    {"us-east", "us-east-1", "https://workmail.us-east-1.amazonaws.com/"},
    {"us-west", "us-west-2", "https://workmail.us-west-2.amazonaws.com/"},
    {"eu-west", "eu-west-1", "https://workmail.eu-west-1.amazonaws.com/"},
};

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// cJSON does the quoting and escaping; when it cannot allocate, the id is sent as an empty JSON
// string.
std::string JsonString(const std::string& text) {
    Json json(cJSON_CreateString(text.c_str()));
    if (!json) return "\"\"";
    char* printed = cJSON_PrintUnformatted(json.get());
    std::string out = printed ? printed : "\"\"";
    cJSON_free(printed);
    return out;
}

std::string ReadAnswer(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    std::string text(kAnswerMax, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// The token and its lifetime from the answer; false when the answer is not
// JSON, has no string "Token" or one longer than the session takes.
bool ParseTokenAnswer(const std::string& answer, std::string* token, int* lifetime) {
    Json json(cJSON_ParseWithLength(answer.data(), answer.size()));
    if (!json) return false;
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(json.get(), "Token");
    if (!cJSON_IsString(member) || !member->valuestring) return false;
    const std::string value = member->valuestring;
    if (value.empty() || value.size() > kTokenMax) return false;
    const cJSON* expires = cJSON_GetObjectItemCaseSensitive(json.get(), "ExpiresIn");
    *token = value;
    *lifetime = cJSON_IsNumber(expires) ? expires->valueint : 0;
    return true;
}

// fwrite counts items, so multiplying by size gives the bytes libcurl expects back; a short write
// makes libcurl end the transfer with CURLE_WRITE_ERROR.
size_t WriteAnswer(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// On an allocation failure the list built so far is returned, so it can still be freed, and ok is
// cleared so that no transfer is attempted.
curl_slist* Append(curl_slist* list, const std::string& line, bool* ok) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) *ok = false;
    return grown ? grown : list;
}

}  // namespace

bool ChooseApiEndpoint(const std::string& ewsUrl, ApiEndpoint* out) {
    // Example: a URL holding both "us-east" and "eu-west" gets eu-west-1, the last match.
    const Region* chosen = nullptr;
    for (const Region& region : kRegions)
        if (com_FindNoCase(ewsUrl.c_str(), region.test, 0)) chosen = &region;
    if (!chosen) return false;
    out->url = chosen->url;
    out->region = chosen->name;
    if (const char* host = std::getenv("VELMORA_WORKMAIL_API_HOST"); host && *host)
        out->url = std::string("https://") + host + "/";
    return true;
}

std::string SignedHost(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string host;
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
        part = nullptr;
        // Only a port the URL names; the scheme's default is not sent.
        if (curl_url_get(parsed, CURLUPART_PORT, &part, 0) == CURLUE_OK) {
            host += std::string(":") + part;
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    return host;
}

std::string TokenRequestBody(const std::string& roleId, const std::string& organizationId) {
    return "{\r\n\"ImpersonationRoleId\": " + JsonString(roleId) + ",\r\n\"OrganizationId\": " +
           JsonString(organizationId) + "\r\n}\r\n";
}

TokenRequest SignTokenRequest(const std::string& url, const std::string& region,
                              const std::string& body, std::time_t when) {
    SigV4Request request;
    // The names are lower case and in alphabetical order, with the date at index 2. SignV4 gets
    // the x-amz-date value through headers[2], so reordering this list changes what is passed
    // there.
    request.headers = {{"content-type", "application/x-amz-json-1.1"},
                       {"host", SignedHost(url)},
                       {"x-amz-date", AmzTimestamp(when)},
                       {"x-amz-target", kTarget}};
    request.body = body;
    TokenRequest out;
    // Each line is the name and the value joined by a bare colon.
    for (const auto& [name, value] : request.headers) out.headerLines.push_back(name + ":" + value);
    out.signature = SignV4(request, request.headers[2].second,
                           {gEws.accessKeyId, gEws.secretKey, region, kService});
    return out;
}

int DoPostAWS(const std::string& url, const std::string& region, const std::string& body,
              const std::string& answerPath) {
    CURL* handle = curl_easy_init();
    if (!handle) {
        com_Log("VL Error: Error in DoPostAWS curl init");
        return 0;
    }
    if (gEws.curlDebug)
        com_Log("curl debug: at DoPostAWS, url=%s, size=%ld", url.c_str(),
                static_cast<long>(body.size()));

    const TokenRequest signedRequest =
        SignTokenRequest(url, region, body, static_cast<std::time_t>(Clock().Now()));
    const SigV4Result& signature = signedRequest.signature;
    if (gEws.curlDebug) {
        com_Log("curl debug: canonical_request:\n%s\n", signature.canonicalRequest.c_str());
        com_Log("curl debug: stringToSign:\n%s\n", signature.stringToSign.c_str());
        com_Log("curl debug: signature: %s", signature.signature.c_str());
    }
    bool ok = true;
    curl_slist* headers = nullptr;
    for (const std::string& line : signedRequest.headerLines) headers = Append(headers, line, &ok);
    headers = Append(headers, "Authorization: " + signature.authorization, &ok);

    CURLcode rc = CURLE_FAILED_INIT;
    // A zero or negative attempt count still makes one attempt.
    const int attempts = gEws.tokenAttempts > 0 ? gEws.tokenAttempts : 1;
    for (int attempt = 0; ok && attempt < attempts; ++attempt) {
        if (attempt > 0) {
            com_Log("VL Info: retrying Post (error=%d)", rc);
            Clock().Wait(gEws.tokenWaitSeconds);
        }
        // The answer holds the token: readable by this user alone.
        const int fd = open(answerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The mode given to open applies only when the file is created, so fchmod also narrows a
        // file left from an earlier run; O_TRUNC drops a previous attempt's partial answer.
        FILE* answer = fd >= 0 && fchmod(fd, 0600) == 0 ? fdopen(fd, "wb") : nullptr;
        if (!answer) {
            if (fd >= 0) close(fd);
            com_Log("VL Error: cannot create %s: %s", answerPath.c_str(), std::strerror(errno));
            // rc still holds the previous attempt's error or CURLE_FAILED_INIT, so the call
            // returns 0.
            break;
        }
        rc = ApplyPostOptions(handle, url);
        // The JSON answer is kept as it comes, not laid out like an EWS answer.
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteAnswer);
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_WRITEDATA, answer);
        if (rc == CURLE_OK) rc = http::InstallTrace(handle, &EwsTraceSink());
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(body.size()));
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        // Cleared before each transfer, then set from the handle whether or not the transfer
        // completed.
        gHTTPResponse = 0;
        if (rc == CURLE_OK) rc = curl_easy_perform(handle);
        gHTTPResponse = http::FinalStatus(handle);
        // A failed close can mean the answer was not fully written, so an otherwise complete
        // transfer counts as failed and is retried.
        if (std::fclose(answer) != 0 && rc == CURLE_OK) rc = CURLE_WRITE_ERROR;
        if (rc == CURLE_OK) break;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    return ok && rc == CURLE_OK ? 1 : 0;
}

namespace {

std::string TokenAnswerPath() { return gWorkDir + "impersonation.tmp"; }

}  // namespace

int GetImpersonationToken() {
    // The endpoint stays cached in gApiEndpoint after the first successful choice.
    if (gApiEndpoint.url.empty() && !ChooseApiEndpoint(gEwsUrl, &gApiEndpoint)) {
        com_Log("VL Error: cannot locate Workmail endpoint");
        return 0;
    }
    com_Log("Attempting to obtain impersonation token for endpoint %s", gApiEndpoint.url.c_str());
    const std::string answerPath = TokenAnswerPath();
    const int posted = DoPostAWS(gApiEndpoint.url, gApiEndpoint.region,
                                 TokenRequestBody(gEws.roleId, gEws.organizationId), answerPath);
    const std::string answer = posted ? ReadAnswer(answerPath) : std::string();
    std::remove(answerPath.c_str());  // the token lives in memory only
    // A completed transfer with any status but 200 fails here, leaving the earlier header list and
    // token in place.
    if (!posted || gHTTPResponse != 200) {
        com_Log("VL Error: unable to retrieve impersonation token, response is %ld", gHTTPResponse);
        return 0;
    }
    std::string token;
    int lifetime = 0;
    if (!ParseTokenAnswer(answer, &token, &lifetime)) {
        com_Log("VL Error: unable to retrieve impersonation token, the answer holds none");
        return 0;
    }
    com_Log("Workmail token expires in %d seconds", lifetime);
    // The new list is built first and the old one is freed only after it exists, so an allocation
    // failure leaves the session's headers unchanged.
    curl_slist* headers = BuildHeaderList("Authorization: Bearer " + token);
    if (!headers) return 0;
    curl_slist_free_all(gHeaderList);
    gHeaderList = headers;
    gEws.authMethod = EWS_AUTH_BEARER;
    gToken = token;
    gTokenLifetime = lifetime;
    gTokenIssued = Clock().Now();
    return 1;
}

void ForgetImpersonationToken() {
    gToken.clear();
    gTokenLifetime = 0;
    gTokenIssued = 0;
    // Skipped without a work directory, since the path would then be relative to the current
    // directory.
    if (!gWorkDir.empty()) std::remove(TokenAnswerPath().c_str());
}

void CheckTokenExpiry() {
    if (gToken.empty()) return;
    // Example: a token issued at 1000 with a lifetime of 3600 is renewed at the first check after
    // 4540.
    if (Clock().Now() <= gTokenIssued + gTokenLifetime - kRenewAhead) return;
    com_Log("VL Info: AWS token expired, obtaining new one");
    // The result is not checked: a failure leaves gToken set and the deadline passed.
    GetImpersonationToken();
}
