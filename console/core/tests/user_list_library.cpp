// A user-list module for the console's providers: GetUserList copies the
// list file named by Source to OutputFile; an empty Source gives a fixed
// list. A Source that cannot be read gives 0 and writes nothing.
#include <cstdio>

namespace {

constexpr char kFixedList[] = "gw.one@example.org;gwone;GW One\n";

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetUserList(const char* Source, const char* OutputFile) {
    std::FILE* in = nullptr;
    if (Source && *Source && !(in = std::fopen(Source, "rb"))) return 0;
    std::FILE* out = std::fopen(OutputFile, "wb");
    bool written = out != nullptr;
    if (written && !in) written = std::fputs(kFixedList, out) >= 0;
    char block[4096];
    for (size_t n; written && in && (n = std::fread(block, 1, sizeof block, in)) > 0;)
        written = std::fwrite(block, 1, n, out) == n;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) written = false;
    return written ? 1 : 0;
}
