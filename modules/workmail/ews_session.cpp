/*
 * Holds the shared state of the EWS transport and its one curl session. OpenEwsSession creates the
 * handle with the cookie engine on and TraceEvent as trace sink; CloseEwsSession frees it together
 * with the header list. TraceEvent watches each exchange to set gRequestAnswered and gRequestId
 * and to write curl debug lines. ScheduleKeepalive sets the due time through Clock(), and
 * KeepaliveCheck sends a status message once that time has passed.
 */
#include "ews_session.h"

#include "ews_clock.h"
#include "soap_envelope.h"
#include "velcore.h"

#include <vector>

EwsSettings gEws;
CURL* gCurl = nullptr;
std::string gEwsUrl;
curl_slist* gHeaderList = nullptr;
long gHTTPResponse = 0;
std::string gRequestId;
std::string gOrigEWSUser;
std::string gDelegateMailbox;
StatusMsgProc gStatusMsg = nullptr;
int64_t gKeepaliveDue = 0;
bool gTransferActive = false;
std::string gWorkDir;
// Cleared when a request's headers go out; set again only when a final status line comes in.
bool gRequestAnswered = true;

namespace {

constexpr int kKeepaliveSeconds = 30;
constexpr size_t kTraceTextMax = 2000;
constexpr char kRequestIdHeader[] = "X-amzn-request-id:";

void TraceEvent(curl_infotype kind, std::string_view text, size_t size) {
    // Kinds after CURLINFO_HEADER_OUT are data and SSL data: only their size is logged, and they
    // do not touch the answer state.
    if (kind > CURLINFO_HEADER_OUT) {
        if (gEws.curlDebug) com_Log("curl debug: infotype=%d: size=%d", kind, static_cast<int>(size));
        return;
    }
    if (kind == CURLINFO_HEADER_OUT) gRequestAnswered = false;
    // A status line starts each answer; an interim one ("100 Continue")
    // comes before the body is sent and answers nothing.
    if (kind == CURLINFO_HEADER_IN && text.rfind("HTTP/", 0) == 0) {
        const size_t blank = text.find(' ');
        // "HTTP/1.1 100 Continue" leaves it false and "HTTP/1.1 200 OK" sets it true; a status
        // line without a space counts as answered.
        gRequestAnswered = blank == std::string_view::npos || text.substr(blank + 1, 1) != "1";
    }
    // At most kTraceTextMax characters are copied, which bounds both the log line and the
    // request-id search.
    std::string copy(text.substr(0, kTraceTextMax));
    if (!copy.empty() && copy.back() == '\n') copy.pop_back();
    if (gEws.curlDebug) com_Log("curl debug: infotype=%d: %s", kind, copy.c_str());
    if (const char* id = com_FindNoCase(copy.c_str(), kRequestIdHeader, 0)) {
        gRequestId = id;
        // Trailing CR and LF are stripped from the kept request id.
        while (!gRequestId.empty() && (gRequestId.back() == '\r' || gRequestId.back() == '\n'))
            gRequestId.pop_back();
    }
}

const http::TraceSink gTraceSink = TraceEvent;

}  // namespace

unsigned long CurlAuthOf(int method) {
    switch (method) {
        case EWS_AUTH_BASIC: return CURLAUTH_BASIC;
        case EWS_AUTH_ANY: return CURLAUTH_ANY;
        case EWS_AUTH_BEARER: return CURLAUTH_BEARER;
        // EWS_AUTH_NONE and any unknown method give CURLAUTH_NONE.
        default: return CURLAUTH_NONE;
    }
}

const http::TraceSink& EwsTraceSink() { return gTraceSink; }

int OpenEwsSession() {
    // A second open keeps the existing handle.
    if (gCurl) return 1;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return 0;
    gCurl = curl_easy_init();
    if (!gCurl) return 0;
    // The server's session cookies ride along on later requests.
    if (http::InstallTrace(gCurl, &gTraceSink) != CURLE_OK ||
        curl_easy_setopt(gCurl, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
        // A partly set-up handle is freed, so gCurl is null after a failure.
        CloseEwsSession();
        return 0;
    }
    return 1;
}

void CloseEwsSession() {
    if (gCurl) curl_easy_cleanup(gCurl);
    gCurl = nullptr;
    // curl_slist_free_all accepts a null list, so closing works before any header list was built.
    curl_slist_free_all(gHeaderList);
    gHeaderList = nullptr;
}

curl_slist* BuildHeaderList(const std::string& authorization) {
    std::vector<std::string> lines = {"Content-Type: text/xml; charset=utf-8"};
    // An empty "Expect:" keeps libcurl from waiting for a continue answer.
    if (!gEws.noExpect) lines.push_back("Expect:");
    lines.push_back("X-PreferServerAffinity: true");
    if (!authorization.empty()) lines.push_back(authorization);
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        // A failed append frees what was built and answers nullptr, so the caller gets the whole
        // list or none.
        if (!grown) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = grown;
    }
    return list;
}

void SetDelegateMailbox(const std::string& user) {
    gDelegateMailbox.clear();
    if (user.empty()) return;
    // The user is XML-escaped before it goes into the Mailbox element; an empty user leaves no
    // delegate mailbox.
    gDelegateMailbox = "<t:Mailbox><t:EmailAddress>" + XmlEscaped(user) + "</t:EmailAddress></t:Mailbox>";
}

void ScheduleKeepalive() { gKeepaliveDue = Clock().Now() + kKeepaliveSeconds; }

void KeepaliveCheck() {
    if (Clock().Now() <= gKeepaliveDue) return;
    ScheduleKeepalive();
    // The due time moves on even when no signal is sent. A signal needs an active transfer and a
    // status callback, and its skip, remove and stop answers are ignored.
    if (!gTransferActive || !gStatusMsg) return;
    int skip = 0, remove = 0, stop = 0;
    gStatusMsg(nullptr, "keepalive", 0, &skip, &remove, &stop);
}
