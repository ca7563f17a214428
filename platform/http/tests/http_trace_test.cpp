#include "http/http_trace.h"

#include <gtest/gtest.h>

namespace {

TEST(RedactHeaders, SecretValuesOnly) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"POST /EWS/Exchange.asmx HTTP/1.1\r\nHost: ews.localhost\r\n"
         "Authorization: Basic YW5uOnNlY3JldA==\r\nauthorization:Bearer tok\r\n"
         "Proxy-Authorization: Basic cDpx\r\nCookie: s=1; t=2\r\nContent-Type: text/xml\r\n\r\n",
         "POST /EWS/Exchange.asmx HTTP/1.1\r\nHost: ews.localhost\r\n"
         "Authorization: *****\r\nauthorization: *****\r\n"
         "Proxy-Authorization: *****\r\nCookie: *****\r\nContent-Type: text/xml\r\n\r\n"},
        {"Set-Cookie: session=abc; Path=/\r\n", "Set-Cookie: *****\r\n"},
        {"SET-COOKIE : x\n", "SET-COOKIE : *****\n"},
        {"Authorization: Basic cut-without-line-end", "Authorization: *****"},
        {"X-Authorization-Hint: keep\r\n", "X-Authorization-Hint: keep\r\n"},
        {"Cookies are mentioned in this text line\n", "Cookies are mentioned in this text line\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(http::RedactHeaders(c.in), c.out) << c.in;
}

TEST(RedactTrace, CookieValuesInLibcurlsOwnText) {
    EXPECT_EQ(http::RedactTraceText(CURLINFO_TEXT,
                                    "Added cookie ews-session=\"s1\" for domain x.localhost, path /\n"
                                    "Connected to x.localhost\nReplaced Cookie a=b\n"),
              "Added cookie *****\nConnected to x.localhost\nReplaced Cookie *****\n");
    // Header text keeps the word where it is a header's value.
    EXPECT_EQ(http::RedactTraceText(CURLINFO_HEADER_IN, "X-Note: cookie jar\r\n"),
              "X-Note: cookie jar\r\n");
}

}  // namespace
