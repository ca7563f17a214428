// HTTPS POSTs of the session: an envelope in memory or in a file, with up to
// five attempts. Every attempt writes its answer into an emptied answer file.
#pragma once

#include <curl/curl.h>

#include <string>

// 1 when the last attempt's transfer completed, else 0 (gHTTPResponse holds
// the status either way). Stops at the first attempt without a libcurl error.
// A request that `changes` the mailbox is tried again only while the server
// cannot have had the whole body: once it had, it may have carried the
// request out, and only the caller can learn whether it did. libcurl's own
// resend of such a request on a fresh connection, after the first died
// unanswered, is refused the same way.
int DoPost(const std::string& url, const std::string& body, const std::string& answerPath, bool changes);

// The same with the body read from a file, always as a change.
int DoPostFile(const std::string& url, const std::string& bodyPath, const std::string& answerPath,
               const std::string& subject);

// The options every POST of the module sets on `handle`: TLS, timeouts,
// redirects, the answer writer, proxy. Headers and body are the caller's.
CURLcode ApplyPostOptions(CURL* handle, const std::string& url);
