/*
 * Computes AWS Signature Version 4 values with OpenSSL digests. SignV4 lowers the header names,
 * trims the values and sorts the headers by name to build the canonical request. It hashes that
 * request into the string to sign under a date/region/service scope. It then derives the signing
 * key by chaining HmacSha256 from the secret through the date, region, service and "aws4_request",
 * and hex-encodes the final HMAC. Nothing is kept between calls, so equal inputs always give equal
 * results.
 */
#include "sigv4_signer.h"

#include "velcore.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace {

std::string Hex(const std::string& bytes) {
    // The buffer holds two characters per byte plus one for a terminator, and is then cut to the
    // length com_HexString returns.
    std::string out(bytes.size() * 2 + 1, '\0');
    out.resize(com_HexString(bytes.data(), out.data(), out.size(), bytes.size(), 0));
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Leading and trailing blanks off, inner runs of blanks as one space.
std::string Trimmed(const std::string& value) {
    std::string out;
    bool blank = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // blank is set only once something has been written, so leading blanks are dropped; a
            // pending blank is written only before the next other character, so trailing blanks
            // vanish. "  a \t b  " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string AmzTimestamp(std::time_t when) {
    std::tm utc{};
    // gmtime_r gives the UTC fields, and the format's 16 characters fit the 32-byte buffer.
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::string Sha256Hex(const std::string& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return Hex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string HmacSha256(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

SigV4Result SignV4(const SigV4Request& request, const std::string& timestamp, const SigV4Keys& keys) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : request.headers) headers.emplace_back(Lower(name), Trimmed(value));
    // The stable sort keeps headers with the same lowered name in their given order, each on its
    // own canonical line.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string canonicalHeaders, signedHeaders;
    for (const auto& [name, value] : headers) {
        canonicalHeaders += name + ":" + value + "\n";
        // The names are joined with ';', for example "content-type;host;x-amz-date".
        signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
    }
    SigV4Result result;
    result.canonicalRequest = request.method + "\n" + request.path + "\n" + request.query + "\n" +
                              canonicalHeaders + "\n" + signedHeaders + "\n" +
                              Sha256Hex(request.body);

    // This is the YYYYMMDD part of the AmzTimestamp form, shared by the scope and the first key
    // step.
    const std::string date = timestamp.substr(0, 8);
    const std::string scope = date + "/" + keys.region + "/" + keys.service + "/aws4_request";
    result.stringToSign = "AWS4-HMAC-SHA256\n" + timestamp + "\n" + scope + "\n" +
                          Sha256Hex(result.canonicalRequest);

    // Each HMAC keys the next one, so the order date, region, service, terminator must match the
    // scope string.
    std::string key = HmacSha256("AWS4" + keys.secretKey, date);
    key = HmacSha256(key, keys.region);
    key = HmacSha256(key, keys.service);
    key = HmacSha256(key, "aws4_request");
    result.signature = Hex(HmacSha256(key, result.stringToSign));
    result.authorization = "AWS4-HMAC-SHA256 Credential=" + keys.accessKeyId + "/" + scope +
                           ", SignedHeaders=" + signedHeaders + ", Signature=" + result.signature;
    return result;
}
