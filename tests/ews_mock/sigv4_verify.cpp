/*
 * Rebuilds an AWS Signature Version 4 signature from the request and compares it with the one in
 * the Authorization header. It returns the first problem it finds as text. Headers are gathered
 * under lower-case names, and the Credential scope, SignedHeaders and Signature fields are cut
 * from the Authorization header. The canonical request, the string to sign and the chained HMAC
 * signing key are then built in that order.
 */
#include "sigv4_verify.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace ewsmock {
namespace {

// Writes two lower-case hex digits per byte, so a byte of 10 becomes "0a".
std::string ToHex(const unsigned char* bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::string Digest(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    return ToHex(md, n);
}

// Returns the raw MAC bytes, not hex, because each result is the key of the next HMAC in the
// signing-key chain.
std::string Mac(const std::string& key, const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), md, &n);
    return std::string(reinterpret_cast<char*>(md), n);
}

std::string LowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The value after "<name>=" up to the next ',' of the Authorization header.
std::string Field(const std::string& authz, const std::string& name) {
    const size_t at = authz.find(name + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 1;
    // When no ',' follows, find gives npos and substr takes the rest of the header; this is how
    // the last field, Signature, is read.
    return authz.substr(start, authz.find(',', start) - start);
}

}  // namespace

std::string VerifySigV4(const SignedRequest& request, const std::string& accessKeyId,
                        const std::string& secretKey, const std::string& service) {
    std::map<std::string, std::vector<std::string>> headers;
    // Headers whose names differ only in case land in one list. Only the first Authorization value
    // is examined.
    for (const auto& [name, value] : request.headers) headers[LowerCase(name)].push_back(value);
    const auto authz = headers.find("authorization");
    if (authz == headers.end()) return "no Authorization header";
    const std::string& text = authz->second.front();
    if (text.rfind("AWS4-HMAC-SHA256 ", 0) != 0) return "not AWS4-HMAC-SHA256";
    // Credential=<key>/<date>/<region>/<service>/aws4_request
    std::vector<std::string> scope;
    std::stringstream credential(Field(text, "Credential"));
    for (std::string piece; std::getline(credential, piece, '/');) scope.push_back(piece);
    // The scope must split into exactly five parts: key, day, region, service and the literal
    // aws4_request.
    if (scope.size() != 5 || scope[4] != "aws4_request") return "bad credential scope";
    if (scope[0] != accessKeyId) return "unknown access key";
    if (scope[3] != service) return "wrong service";
    const std::string signedList = Field(text, "SignedHeaders");
    const auto date = headers.find("x-amz-date");
    if (date == headers.end()) return "no X-Amz-Date";
    // The first eight characters of X-Amz-Date, its day part, must equal the day in the scope.
    if (date->second.front().substr(0, 8) != scope[1]) return "date and scope differ";

    // The canonical query string is always empty here, hence the blank third line. The path is
    // used as sent.
    std::string canonical = request.method + "\n" + request.path + "\n\n";
    std::stringstream names(signedList);
    for (std::string name; std::getline(names, name, ';');) {
        const auto found = headers.find(name);
        if (found == headers.end()) return "signed header " + name + " missing";
        std::string joined;
        // Repeated headers are joined with commas, and their values are not trimmed.
        for (const std::string& v : found->second) joined += (joined.empty() ? "" : ",") + v;
        canonical += name + ":" + joined + "\n";
    }
    canonical += "\n" + signedList + "\n" + Digest(request.body);
    const std::string scopeText = scope[1] + "/" + scope[2] + "/" + scope[3] + "/aws4_request";
    const std::string toSign =
        "AWS4-HMAC-SHA256\n" + date->second.front() + "\n" + scopeText + "\n" + Digest(canonical);
    // The day is signed under "AWS4" plus the secret. Region, service and aws4_request are then
    // each signed under the previous result.
    std::string key = Mac("AWS4" + secretKey, scope[1]);
    for (const std::string& part : {scope[2], scope[3], std::string("aws4_request")}) key = Mac(key, part);
    const std::string mac = Mac(key, toSign);
    const std::string expected = ToHex(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
    if (Field(text, "Signature") != expected) return "signature mismatch";
    return {};
}

}  // namespace ewsmock
