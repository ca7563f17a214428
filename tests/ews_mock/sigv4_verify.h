// The token endpoint's check of AWS Signature Version 4, written from the
// public test suite's steps (canonical request, string to sign, signing key)
// independently of the module's signer.
#pragma once

#include <map>
#include <string>

namespace ewsmock {

struct SignedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;  // names in any case
    std::string body;
};

// Empty when the Authorization header is a valid signature by `secretKey`
// of `accessKeyId` for `service`; otherwise what is wrong.
std::string VerifySigV4(const SignedRequest& request, const std::string& accessKeyId,
                        const std::string& secretKey, const std::string& service);

}  // namespace ewsmock
