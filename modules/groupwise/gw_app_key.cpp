/*
 * Reads trusted-application credentials from two sources: a two-line key file, or a decoded
 * Password text split at its first CR. Name and key are each cut on UTF-8 boundaries to their own
 * limits.
 */
#include "gw_app_key.h"

#include "gw_text.h"

bool ReadAppKeyFile(std::FILE* File, TrustedCredentials* Out) {
    auto name = ReadTextLine(File, kAppKeyLineMax);
    // The key line is read only after a name line was, and Out is left untouched unless both were
    // read.
    auto key = name ? ReadTextLine(File, kAppKeyLineMax) : std::nullopt;
    if (!key) return false;
    Out->name = std::move(*name);
    Out->key = std::move(*key);
    return true;
}

TrustedCredentials SplitTrustedPassword(const std::string& Decoded) {
    TrustedCredentials c;
    const std::string& text = Decoded;
    const size_t cr = text.find('\r');
    c.name = CutUtf8(text.substr(0, cr), kTrustedAppMax);
    if (cr == std::string::npos) return c;
    size_t keyStart = cr + 1;
    // A lone CR also ends the name; only the LF of a CR LF pair is skipped before the key.
    if (keyStart < text.size() && text[keyStart] == '\n') ++keyStart;
    const std::string key = text.substr(keyStart);
    c.key = CutUtf8(key.substr(0, key.find('\r')), kAppKeyMax);
    return c;
}
