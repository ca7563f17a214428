#include "http/http_tls.h"

#include <openssl/ssl.h>

namespace http {
namespace {

// Adds the bundle's CAs to the store libcurl filled from the system's CAs, so
// the bundle extends the trusted set instead of replacing it.
CURLcode AddBundle(CURL*, void* sslContext, void* bundle) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    const auto* path = static_cast<const std::string*>(bundle);
    if (SSL_CTX_load_verify_locations(ctx, path->c_str(), nullptr) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

}  // namespace

CURLcode ApplyTls(CURL* handle, const TlsOptions& options) {
    CURLcode rc = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_SSLENGINE_DEFAULT, 1L);
    if (rc == CURLE_OK && !options.caBundle.empty()) {
        // A cached store would be shared with later transfers that name
        // another bundle (or none).
        rc = curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddBundle);
        if (rc == CURLE_OK) rc = curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &options.caBundle);
    } else if (rc == CURLE_OK) {
        // A handle that trusted a bundle before trusts only the system's store now.
        rc = curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, nullptr);
    }
    if (rc == CURLE_OK && !options.cipherList.empty())
        rc = curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, options.cipherList.c_str());
    if (rc == CURLE_OK && options.sslVersion)
        rc = curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(options.sslVersion));
    return rc;
}

}  // namespace http
