#include "secret_switches.h"

#include <strings.h>

namespace velcore {

namespace {

// The job account (user:domain:password), the S/MIME certificate
// (file|password), the proxy (its password= field), and the WorkMail
// impersonation and delegate logons.
constexpr std::string_view kSecretSwitches[] = {
    "/LOGON", "/SMIME", "/PROXY", "/AUTHAMZI", "/AUTHAMZI2", "/AUTHAMZD", "/AUTHAMZD2",
};

}  // namespace

bool IsSecretSwitch(std::string_view token) {
    for (std::string_view name : kSecretSwitches)
        if (token.size() == name.size() && strncasecmp(token.data(), name.data(), name.size()) == 0)
            return true;
    return false;
}

std::string MaskedSwitchString(const std::vector<std::string>& tokens) {
    std::string out;
    bool maskNext = false;
    for (const std::string& token : tokens) {
        out += maskNext && !token.empty() ? "*****" : token;
        out += '^';
        maskNext = IsSecretSwitch(token);
    }
    return out;
}

std::string MaskedSourceText(std::string_view source) {
    if (source.size() < 4 || strncasecmp(source.data(), "http", 4) != 0) return std::string(source);
    return std::string(source.substr(0, source.find('|')));
}

}  // namespace velcore
