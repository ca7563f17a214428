// The EWS session: the libcurl handle every SOAP request goes through, the
// header list, the credentials and transfer settings the logon set, and what
// the last transfer left (status, request id).
#pragma once

#include "module.h"

#include "http/http_tls.h"
#include "http/http_trace.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>

// HTTP authentication methods as the switches give them.
enum EwsAuthMethod : int { EWS_AUTH_NONE = 0, EWS_AUTH_BASIC = 1, EWS_AUTH_ANY = -1, EWS_AUTH_BEARER = 64 };

// libcurl's constant for a method value; unknown values mean no authentication.
unsigned long CurlAuthOf(int method);

struct EwsProxy {
    std::string host;  // empty: no proxy
    std::string port = "8080";
    std::string protocol;  // upper case; "SOCKS4" and "SOCKS5" select those proxy types
    std::string user;
    std::string password;
};

// What the logon and the switches set for the session's transfers.
struct EwsSettings {
    std::string password;
    // Delegate mode: the administrator's credentials authenticate the requests.
    bool delegateMode = false;
    std::string delegateAdmin;
    std::string delegatePassword;
    int authMethod = EWS_AUTH_BASIC;
    bool noExpect = false;    // /D198: no "Expect:" line
    bool curlDebug = false;   // /CURLDEBUG
    bool xcurlDebug = false;  // /XCURLDEBUG
    EwsProxy proxy;
    http::TlsOptions tls;  // /CABUNDLE, /CIPHER, /SSLVER

    // Envelope header block.
    bool publicFolders = false;  // /EWSPUB
    bool newerForms = false;     // /D234
    bool archive = false;        // /EWSARCHS on the reading side, /EWSARCHT on the writing side
    int serverMajorVersion = 0;

    // Token mode: an impersonation role is configured.
    bool tokenMode = false;
    std::string roleId;
    std::string organizationId;
    std::string accessKeyId;
    std::string secretKey;
    int tokenAttempts = 5;     // /POSTTO a
    int tokenWaitSeconds = 1;  // /POSTTO b
};

extern EwsSettings gEws;
extern CURL* gCurl;               // the session handle, null outside a session
extern std::string gEwsUrl;       // the EWS endpoint
extern curl_slist* gHeaderList;   // the session's custom header lines
extern long gHTTPResponse;        // status of the last transfer, 0 before a status line
extern std::string gRequestId;    // the last "X-amzn-request-id:" header line seen
extern std::string gOrigEWSUser;  // the logon user
extern std::string gDelegateMailbox;  // takes the place of "#Delegate" in request bodies
extern StatusMsgProc gStatusMsg;  // keepalive signals go here
extern int64_t gKeepaliveDue;     // clock seconds
extern bool gTransferActive;
extern std::string gWorkDir;      // the job's work directory, ending in '/'
// Whether a final answer's status line arrived since the last request
// headers went out, as the trace sees the transfer (true before any
// request).
extern bool gRequestAnswered;

// Creates the session handle (verbose trace, cookie engine on); nonzero when done.
int OpenEwsSession();
// Frees the handle and the header list.
void CloseEwsSession();

// The session's header lines: content type, "Expect:" unless /D198, server
// affinity, and `authorization` ("Authorization: Bearer ..." or "Authorization:")
// when not empty. Null when libcurl cannot allocate.
curl_slist* BuildHeaderList(const std::string& authorization);

// Delegate mode's mailbox element for `user`, the address XML-escaped; an
// empty user clears it.
void SetDelegateMailbox(const std::string& user);

// The trace every handle of the module installs: transfer logging under
// /CURLDEBUG and the request id of the answers.
const http::TraceSink& EwsTraceSink();

// The next keepalive signal is due 30 seconds from now.
void ScheduleKeepalive();
// Keepalive: when the clock passed gKeepaliveDue, schedules the next one and,
// while a transfer runs, calls StatusMsg with "keepalive".
void KeepaliveCheck();
