// The impersonation token: a signed AssumeImpersonationRole request to the
// regional WorkMail API, the bearer header it gives the EWS session, and its
// renewal shortly before it expires.
#pragma once

#include "sigv4_signer.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct ApiEndpoint {
    std::string url;     // "https://host[:port]/"
    std::string region;  // the signing region
};

extern ApiEndpoint gApiEndpoint;  // chosen once, from the EWS URL
extern std::string gToken;        // empty until a token is installed
extern int gTokenLifetime;        // seconds (ExpiresIn)
extern int64_t gTokenIssued;      // clock seconds

// The longest token the session takes.
inline constexpr size_t kTokenMax = 2000;

// The API endpoint for an EWS URL: its region by case-insensitive tests for
// "us-east", "us-west" and "eu-west", a later match winning. The variable
// VELMORA_WORKMAIL_API_HOST ("host:port"), set by tests, replaces the host and
// port. False when no region matches.
bool ChooseApiEndpoint(const std::string& ewsUrl, ApiEndpoint* out);

// The host and, when not the default, the port of a URL, as the Host header
// carries them; empty for a URL libcurl cannot parse.
std::string SignedHost(const std::string& url);

// The JSON body of the token request, the ids escaped as JSON strings.
std::string TokenRequestBody(const std::string& roleId, const std::string& organizationId);

// The token request to `url` signed at `when` with the session's keys: its
// four signed header lines ("name:value") and the signature.
struct TokenRequest {
    std::vector<std::string> headerLines;
    SigV4Result signature;
};
TokenRequest SignTokenRequest(const std::string& url, const std::string& region,
                              const std::string& body, std::time_t when);

// Asks for a token and installs it: the header list is rebuilt with the bearer
// line and the authentication method becomes bearer. 1 installed; 0 failed,
// with the header list, the method and any earlier token left as they were.
int GetImpersonationToken();

// Renews the token when less than a minute of its lifetime is left. A failed
// renewal is tried again at the next check.
void CheckTokenExpiry();

// At logoff: the token is dropped, and no file of the work directory keeps it.
void ForgetImpersonationToken();

// Posts the signed JSON request on a handle of its own. 1 when the last
// attempt's transfer completed (gHTTPResponse holds its status), else 0.
int DoPostAWS(const std::string& url, const std::string& region, const std::string& body,
              const std::string& answerPath);
