#include "html_body_charset.h"

#include "mime_writer.h"
#include "reader_text.h"
#include "rfc822_reader.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kUsAscii = 20127;

int CodePageOf(std::string_view charset) {
    // A META line's value may run on into the tag's end: <meta charset=koi8-r>.
    charset = charset.substr(0, charset.find_first_of(" \t/>"));
    char name[64];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(charset.size()), charset.data());
    // "unicode" is what some stores call the UTF-16 they converted from.
    if (!name[0] || strcasecmp(name, "unicode") == 0) return 0;
    return com_iso_codepage(0, name, sizeof name);
}

}  // namespace

std::string BodyCharset(const BodyDeclaration& declared, const std::string& body) {
    // A byte-order mark outweighs any declaration, as in a browser.
    int codePage = body.starts_with("\xEF\xBB\xBF") ? CP_UTF8 : CodePageOf(declared.label);
    if (!codePage && !declared.path.empty()) {
        char meta[64] = "";
        FindHtmlCharset(std::string(declared.path).c_str(), meta, sizeof meta);
        codePage = CodePageOf(meta);
    }
    if (!codePage) {
        char named[64] = "";
        if (declared.codePage) com_iso_codepage(declared.codePage, named, sizeof named);
        if (named[0]) codePage = declared.codePage;
    }
    if (!codePage) codePage = IsUtf8(body.c_str()) ? CP_UTF8 : CP_WINDOWS_1252;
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
