/*
 * InstallTrace registers Trace as libcurl's debug callback, passes the sink pointer as its context
 * and turns verbose output on. Trace sends text and header events through RedactTraceText, which
 * first runs RedactHeaders and then, for libcurl's own text, RedactCookieText. Data events reach
 * the sink with empty text and only their size. Both redactors split the text into lines that keep
 * their line ends.
 */
#include "http/http_trace.h"

#include <strings.h>

namespace http {
namespace {

// These are compared case-insensitively against the whole header name, so "Cookie2" does not
// match.
constexpr std::string_view kSecretHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie",
                                                "Set-Cookie"};

// The name is the text before the first colon, with trailing blanks and tabs trimmed. A line
// without a colon is never treated as secret.
bool IsSecretHeader(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    for (std::string_view secret : kSecretHeaders)
        if (name.size() == secret.size() && strncasecmp(name.data(), secret.data(), name.size()) == 0)
            return true;
    return false;
}

// libcurl's own text about cookies it stores ("Added cookie name="value" for
// domain ...") names the value: the line keeps its words up to "cookie".
std::string RedactCookieText(std::string_view text) {
    // The trailing space keeps a word such as "cookies" from matching.
    constexpr std::string_view kWord = "cookie ";
    std::string out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // The final piece of text may have no line end and is then kept whole.
        std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
        text.remove_prefix(line.size());
        size_t at = 0;
        while (at + kWord.size() <= line.size() &&
               strncasecmp(line.data() + at, kWord.data(), kWord.size()) != 0)
            ++at;
        if (at + kWord.size() > line.size()) {
            out += line;
            continue;
        }
        // The line is cut just after "cookie": "Added cookie a=\"b\" for domain x\n" becomes
        // "Added cookie *****\n".
        out += line.substr(0, at + kWord.size() - 1);
        out += " *****";
        if (line.back() == '\n') out += '\n';
    }
    return out;
}

// It always returns 0, since libcurl requires 0 from a debug callback.
int Trace(CURL*, curl_infotype kind, char* data, size_t size, void* context) {
    const auto* sink = static_cast<const TraceSink*>(context);
    // A null sink or an empty std::function drops the event.
    if (!sink || !*sink) return 0;
    switch (kind) {
        case CURLINFO_TEXT:
        case CURLINFO_HEADER_IN:
        case CURLINFO_HEADER_OUT:
            (*sink)(kind, RedactTraceText(kind, std::string_view(data, size)), size);
            break;
        default:
            (*sink)(kind, std::string_view(), size);
            break;
    }
    return 0;
}

}  // namespace

// The order matters: a cookie header in libcurl's text is masked first, then any line that still
// names a cookie value.
std::string RedactTraceText(curl_infotype kind, std::string_view text) {
    const std::string headers = RedactHeaders(text);
    return kind == CURLINFO_TEXT ? RedactCookieText(headers) : headers;
}

std::string RedactHeaders(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
        text.remove_prefix(line.size());
        if (!IsSecretHeader(line)) {
            out += line;
            continue;
        }
        // Everything from the first colon on is replaced, and the header name is kept.
        out += line.substr(0, line.find(':') + 1);
        out += " *****";
        // A CRLF ending is kept as CRLF, a bare LF as LF, and a last line without an end gets
        // none.
        if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") out += "\r\n";
        else if (line.back() == '\n') out += '\n';
    }
    return out;
}

CURLcode InstallTrace(CURL* handle, const TraceSink* sink) {
    CURLcode rc = curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, Trace);
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_DEBUGDATA, sink);
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    return rc;
}

// The result is 0 whenever libcurl cannot supply the code.
long FinalStatus(CURL* handle) {
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    return status;
}

}  // namespace http
