// TLS settings every HTTPS transfer of ours uses.
#pragma once

#include <curl/curl.h>

#include <string>

namespace http {

struct TlsOptions {
    // A PEM file of further trusted CAs (the /CABUNDLE switch); empty: the
    // system's store alone. The text must live as long as the handle.
    std::string caBundle;
    // An OpenSSL cipher list; empty: libcurl's default.
    std::string cipherList;
    // 0: libcurl's default; otherwise libcurl's CURL_SSLVERSION value as the
    // user gave it (libcurl refuses the protocols it no longer speaks).
    int sslVersion = 0;
};

// Peer and host verification are on and stay on; the system's CA store is
// trusted, plus the certificates of options.caBundle. CURLE_OK when every
// option was taken.
CURLcode ApplyTls(CURL* handle, const TlsOptions& options);

}  // namespace http
