// Throwaway certificates for the mock's HTTPS: a CA and a server certificate
// for the given host names, made with the openssl command at test time.
#pragma once

#include <string>
#include <vector>

namespace ewsmock {

struct TestPki {
    std::string caCert;      // PEM of the CA, for the client's /CABUNDLE
    std::string serverCert;  // PEM of the server certificate, signed by the CA
    std::string serverKey;
};

// Creates the files in `dir` (which must exist). False with *error set when
// an openssl run fails.
bool MakeTestPki(const std::string& dir, const std::vector<std::string>& hostNames, TestPki* pki,
                 std::string* error);

}  // namespace ewsmock
