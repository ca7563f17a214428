// Fuzz target for the texts the read side takes from outside: the first
// byte picks an entry-id file line, a GAL file, Internet headers, an HTML
// line with UTF-7 runs or UTF-16 body chunks; the rest is the text.
#include "mapi_body_lines.h"
#include "mapi_entry_ids.h"
#include "mapi_gal.h"
#include "mapi_part_fixups.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace {

// A work directory of the process's own for the header rewrite.
const std::string& WorkDir() {
    // Made once per process with mkdtemp, falling back to /tmp/ if that fails; the path sits in a
    // static because the atexit callback cannot capture, and rmdir there succeeds only once
    // Headers has removed its file.
    static const std::string dir = [] {
        char pattern[] = "/tmp/mapi-read-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) return std::string("/tmp/");
        static std::string made_dir = made;
        std::atexit([] { rmdir(made_dir.c_str()); });
        return made_dir + "/";
    }();
    return dir;
}

void Headers(const std::string& text) {
    const std::string path = WorkDir() + "headers.txt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::string sender = "/o=x/cn=fuzz";
    // The rewrite must report a count from zero to twice the input plus two; anything else traps
    // so the fuzzer keeps the input.
    const long kept = RewriteInternetHeaders(path.c_str(), WorkDir().c_str(), sender);
    if (kept < 0 || static_cast<size_t>(kept) > text.size() * 2 + 2) __builtin_trap();
    std::remove(path.c_str());
}

void BodyChunks(const std::string& text) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return;
    Utf16Chunks chunks;
    // The chunk length, 1 to 7, comes from the first byte, so the UTF-16 converter sees units
    // split at odd places; a first byte of 10 gives 10 % 7 + 1 = 4.
    const size_t piece = text.empty() ? 1 : static_cast<unsigned char>(text[0]) % 7 + 1;
    for (size_t at = 0; at < text.size(); at += piece) {
        const std::string utf8 = chunks.Convert(text.data() + at, std::min(piece, text.size() - at));
        WriteBodyLines(sink, utf8, 79);
    }
    // Finish hands back whatever the chunks held over from the last piece.
    WriteBodyLines(sink, chunks.Finish(), 79);
    std::fclose(sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0: {
            EntryIdLine entry;
            // Two hex digits make one byte, so a parsed id longer than half the line traps.
            if (ParseEntryIdLine(text, &entry) && entry.id.size() > text.size() / 2) __builtin_trap();
            break;
        }
        case 1: {
            // Cleared first so entries from earlier inputs do not count toward the cap checked
            // below.
            ClearGal();
            if (std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r")) {
                ReadGalFile(in);
                std::fclose(in);
            }
            std::string address;
            GalLookup(text.substr(0, 16), address);
            if (GalEntries().size() > kMaxGalEntries) __builtin_trap();
            break;
        }
        case 2: Headers(text); break;
        case 3:
            if (FixUtf7Line(text).size() > text.size() * 2) __builtin_trap();
            break;
        default: BodyChunks(text); break;
    }
    return 0;
}
