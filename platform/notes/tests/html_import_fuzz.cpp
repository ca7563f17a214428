// The HTML import on arbitrary documents: it never crashes, and what it
// writes is a file of valid records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "notes/notes_client_libraries.h"
#include "notes/notes_rich_text.h"

using namespace notes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Plain storage: the clean-up at exit runs after static strings are gone.
    static char dir[] = "/tmp/notes-html-fuzz-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(dir)) std::abort();
        std::atexit([] {
            std::remove((std::string(dir) + "/page.html").c_str());
            std::remove((std::string(dir) + "/out.cd").c_str());
            ::rmdir(dir);
        });
        return true;
    }();
    (void)made;
    const std::string html = std::string(dir) + "/page.html", out = std::string(dir) + "/out.cd";
    {
        std::ofstream file(html, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (ImportHtmlFile(html.c_str(), out) == NOERROR) {
        std::ifstream in(out, std::ios::binary);
        std::ostringstream records;
        records << in.rdbuf();
        std::string bytes = records.str();
        auto any = [](const char*, WORD, DWORD, void*) -> STATUS { return NOERROR; };
        if (RichTextEnumerate(bytes.data(), static_cast<DWORD>(bytes.size()), any, nullptr) != NOERROR) std::abort();
    }
    return 0;
}
