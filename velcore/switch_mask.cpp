#include "switch_mask.h"

#include <strings.h>

namespace velcore {

namespace {

// Switches whose value holds a password, a key or a secret: the job account
// (user:domain:password), the S/MIME certificate (file|password), the proxy
// (its password= field), and the WorkMail impersonation and delegate logons.
constexpr const char* kSecretSwitches[] = {
    "/LOGON", "/SMIME", "/PROXY", "/AUTHAMZI", "/AUTHAMZI2", "/AUTHAMZD", "/AUTHAMZD2",
};

bool CarriesSecret(const std::string& token) {
    for (const char* name : kSecretSwitches)
        if (strcasecmp(token.c_str(), name) == 0) return true;
    return false;
}

}  // namespace

std::string MaskedSwitchString(const std::vector<std::string>& tokens) {
    std::string out;
    bool maskNext = false;
    for (const std::string& token : tokens) {
        out += maskNext && !token.empty() ? "*****" : token;
        out += '^';
        maskNext = CarriesSecret(token);
    }
    return out;
}

}  // namespace velcore
