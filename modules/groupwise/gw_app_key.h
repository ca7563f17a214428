// The trusted-application key file "gwappkey.dat": line 1 the trusted
// application's name, line 2 its key.
#pragma once

#include <cstdio>
#include <string>

inline constexpr size_t kAppKeyLineMax = 248;  // bytes a line keeps
inline constexpr size_t kTrustedAppMax = 1000; // gGWTrustedApp
inline constexpr size_t kAppKeyMax = 500;      // gGWAppKey

struct TrustedCredentials {
    std::string name;
    std::string key;
};

// The name and key of an open key file; false when the file holds no key
// line.
bool ReadAppKeyFile(std::FILE* File, TrustedCredentials* Out);

// The credentials a long Password field carries once decoded from base64:
// the name, then after a CR LF the key up to the next CR.
TrustedCredentials SplitTrustedPassword(const std::string& Decoded);
