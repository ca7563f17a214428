#include "secret_switches.h"

#include <strings.h>

#include <algorithm>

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

std::string MaskedUrlPassword(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const size_t authority = scheme + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
    // The host follows the last '@' of the authority: a password may hold
    // an '@' of its own when its writer did not escape it.
    const size_t at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < authority) return std::string(url);
    const size_t colon = url.find(':', authority);
    if (colon == std::string_view::npos || colon > at) return std::string(url);
    return std::string(url.substr(0, colon + 1)) + "*****" + std::string(url.substr(at));
}

std::string MaskedSourceText(std::string_view source) {
    if (source.size() < 4 || strncasecmp(source.data(), "http", 4) != 0) return std::string(source);
    return MaskedUrlPassword(source.substr(0, source.find('|')));
}

}  // namespace velcore
