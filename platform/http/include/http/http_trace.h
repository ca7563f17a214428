// libcurl's debug trace with the credentials taken out, and the final status.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace http {

// One trace event: for text and header kinds the text with the values of
// Authorization, Proxy-Authorization, Cookie and Set-Cookie shown as "*****";
// for data kinds an empty text (bodies are never traced), with their size.
using TraceSink = std::function<void(curl_infotype kind, std::string_view text, size_t size)>;

// Turns libcurl's verbose trace on and hands every event to *sink, which must
// live as long as the handle does.
CURLcode InstallTrace(CURL* handle, const TraceSink* sink);

// The header lines of `text` with the values of the secret-carrying headers
// replaced by "*****"; line ends are kept.
std::string RedactHeaders(std::string_view text);

// A text or header event as the sink sees it: RedactHeaders, and for
// libcurl's own text also the values of the cookies it reports storing.
std::string RedactTraceText(curl_infotype kind, std::string_view text);

// The HTTP status of the last response the handle received, 0 before any.
long FinalStatus(CURL* handle);

}  // namespace http
