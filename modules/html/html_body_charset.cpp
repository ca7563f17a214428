#include "html_body_charset.h"

#include "mdat.h"
#include "plain_text_charset.h"
#include "reader_steps.h"
#include "rfc822_reader.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kUsAscii = 20127;

// The bytes of a memory text as a stream.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view text)
        : file_(text.empty() ? std::fopen("/dev/null", "rb")
                             : fmemopen(const_cast<char*>(text.data()), text.size(), "rb")) {}
    ~MemoryFile() {
        if (file_) std::fclose(file_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

TextLabel LabelOf(const BodyDeclaration& declared) {
    const std::string label(declared.label);
    TextLabel text = PartTextLabel(label.c_str(), declared.labelMark, declared.html, true);
    if (declared.labelMark == 0 && text.declared.empty() && declared.codePage) {
        char named[64] = "";
        com_iso_codepage(declared.codePage, named, sizeof named);
        text.suggested = SuggestedTextCharset(named);
    }
    return text;
}

}  // namespace

bool BodyToUtf8(std::string& body, const BodyDeclaration& declared, std::string* charset) {
    size_t own = 0;  // where the body's own bytes begin
    if (declared.html) {
        const std::string labelLine = HtmlLabelLine(std::string(declared.label).c_str());
        if (body.starts_with(labelLine)) own = labelLine.size();
    }
    const std::string_view text = std::string_view(body).substr(own);
    MemoryFile in(text);
    if (!in.get()) return false;
    TextReading reading = ReadTextAs(LabelOf(declared), in.get(), BYTES_UNKNOWN);
    const int codePage = LineCodePage(reading.charset.c_str());
    if (codePage == CP_ISO_8859_1 || codePage == kUsAscii) reading.charset = "windows-1252";
    if (charset) *charset = reading.charset;
    if (codePage == CP_UTF8 && reading.markLength == 0) return true;
    if (std::fseek(in.get(), static_cast<long>(reading.markLength), SEEK_SET) != 0) return false;
    char* converted = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&converted, &size);
    bool ok = out && CopyAsUtf8(in.get(), out, reading.charset.c_str());
    if (out) ok = std::fclose(out) == 0 && ok;
    if (ok) body.replace(own, std::string::npos, converted, size);
    std::free(converted);
    return ok;
}
