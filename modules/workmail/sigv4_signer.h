// AWS Signature Version 4 as a pure function: the request, the time and the
// keys in; the canonical request, the string to sign and the Authorization
// value out.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

struct SigV4Request {
    std::string method = "POST";
    std::string path = "/";  // already in canonical form
    std::string query;       // canonical query text, empty for none
    // Signed headers in any order and case; values are trimmed and inner
    // runs of blanks folded as the standard asks.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct SigV4Keys {
    std::string accessKeyId;
    std::string secretKey;
    std::string region;
    std::string service;
};

struct SigV4Result {
    std::string canonicalRequest;
    std::string stringToSign;
    std::string signature;      // lower-case hex
    std::string authorization;  // the value of the Authorization header
};

// "YYYYMMDDTHHMMSSZ" of a UTC time.
std::string AmzTimestamp(std::time_t when);

// Signs `request` at `timestamp` (AmzTimestamp form; its first eight
// characters are the scope's date).
SigV4Result SignV4(const SigV4Request& request, const std::string& timestamp, const SigV4Keys& keys);

// Lower-case hex of the SHA-256 of `data`.
std::string Sha256Hex(const std::string& data);
// HMAC-SHA256 of `message` under `key`: 32 bytes.
std::string HmacSha256(const std::string& key, const std::string& message);
