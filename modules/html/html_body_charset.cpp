#include "html_body_charset.h"

#include "rfc822_reader.h"
#include "text_util.h"
#include "utf8_check.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kUsAscii = 20127;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

int CodePageOf(std::string_view charset) {
    char name[64];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(charset.size()), charset.data());
    // "unicode" is what some stores call the UTF-16 they converted from.
    if (!name[0] || strcasecmp(name, "unicode") == 0) return 0;
    return com_iso_codepage(0, name, sizeof name);
}

size_t FindNoCase(std::string_view text, std::string_view word, size_t from = 0) {
    for (size_t at = from; at + word.size() <= text.size(); ++at)
        if (velcore::StartsWithNoCase(text.substr(at), word)) return at;
    return std::string_view::npos;
}

// The charset the first META tag that declares one names: <meta charset=x>
// or <meta http-equiv=... content="text/html; charset=x">.
std::string_view MetaCharset(std::string_view html) {
    for (size_t at = FindNoCase(html, "<meta"); at != std::string_view::npos;
         at = FindNoCase(html, "<meta", at + 5)) {
        const std::string_view tag = html.substr(at, html.find('>', at) - at);
        const size_t named = FindNoCase(tag, "charset=");
        if (named == std::string_view::npos) continue;
        std::string_view value = tag.substr(named + 8);
        value.remove_prefix(std::min(value.find_first_not_of("\"' \t"), value.size()));
        return value.substr(0, value.find_first_of("\"'; \t/>"));
    }
    return {};
}

// Valid UTF-8 throughout, NUL bytes included.
bool IsUtf8Throughout(const std::string& text) {
    Utf8Check check;
    check.Feed(text);
    return check.Valid();
}

}  // namespace

std::string BodyCharset(const BodyDeclaration& declared, const std::string& body) {
    std::string_view own = body;
    if (declared.html) {
        const std::string labelLine = HtmlLabelLine(std::string(declared.label).c_str());
        if (own.starts_with(labelLine)) own.remove_prefix(labelLine.size());
    }
    // A byte-order mark outweighs any declaration, as in a browser.
    int codePage = own.starts_with(kUtf8Bom) ? CP_UTF8 : 0;
    if (!codePage && !declared.labelAssumed) codePage = CodePageOf(declared.label);
    if (!codePage && declared.html) codePage = CodePageOf(MetaCharset(own));
    if (!codePage) {
        char named[64] = "";
        if (declared.codePage) com_iso_codepage(declared.codePage, named, sizeof named);
        if (named[0]) codePage = declared.codePage;
    }
    if (!codePage) codePage = IsUtf8Throughout(body) ? CP_UTF8 : CP_WINDOWS_1252;
    if (codePage == CP_ISO_8859_1 || codePage == kUsAscii) codePage = CP_WINDOWS_1252;
    char charset[64] = "";
    com_iso_codepage(codePage, charset, sizeof charset);
    return charset;
}

bool ConvertBodyToUtf8(std::string& body, const std::string& charset) {
    if (body.empty() || CodePageOf(charset) == CP_UTF8) return true;
    std::FILE* in = fmemopen(body.data(), body.size(), "rb");
    if (!in) return false;
    char* converted = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&converted, &size);
    bool ok = out && CopyAsUtf8(in, out, charset.c_str());
    std::fclose(in);
    if (out) ok = std::fclose(out) == 0 && ok;
    if (ok) body.assign(converted, size);
    std::free(converted);
    return ok;
}
