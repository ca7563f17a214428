// Fuzz target: the bytes as a mime.822 part beside a file part, through the
// HTML body rebuild and the content-id pass.
#include "gw_html_rebuild.h"
#include "velcore.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The work directory, made once and removed when the process ends.
char gWorkDir[] = "/tmp/gw-mime-fuzz-XXXXXX";

const std::string& WorkDir() {
    // The lambda runs only on the first call; later calls return the same path, which ends in a
    // slash.
    static const std::string dir = [] {
        // mkdtemp fills in the XXXXXX of gWorkDir itself, so the exit handler below removes the
        // directory really made; a failure stops the run.
        if (!mkdtemp(gWorkDir)) __builtin_trap();
        std::atexit([] { std::filesystem::remove_all(gWorkDir); });
        return std::string(gWorkDir) + "/";
    }();
    return dir;
}

void AddPart(mdat* r, int type, const char* name, const std::uint8_t* data, size_t size) {
    mdat_part* part = com_AllocPart(r);
    if (!part) __builtin_trap();
    part->PartType = type;
    std::snprintf(part->PartName, sizeof part->PartName, "%s", name);
    char file[64];
    // The part's index is taken before nparts is raised, so the file name matches the part just
    // allocated.
    std::snprintf(file, sizeof file, PART_FILE_FORMAT, "", r->Gen, r->nparts);
    std::FILE* out = std::fopen((WorkDir() + file).c_str(), "wb");
    if (!out) __builtin_trap();
    // An empty input still leaves an empty file behind for the part.
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    part->Len = static_cast<int>(size);
    ++r->nparts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    com_SetGlobal(GLOBAL_WORKDIR, 0, WorkDir().c_str());
    mdat r{};
    AddPart(&r, PART_HEADERS, "mime.822", data, size);
    // The file part gets at most the first 16 bytes; for example, 40 input bytes give a 16-byte
    // file.
    AddPart(&r, PART_FILE, "image.png", data, size < 16 ? size : 16);
    CutMime(&r, WorkDir().c_str());
    ScanForcid(&r, WorkDir().c_str());
    // The two passes may add at most one part to the two made here.
    if (r.nparts > 3) __builtin_trap();
    for (int i = 0; i < r.nparts; ++i) {
        const mdat_part* p = r.PartList[i];
        // Each part's Charset and ContentId must hold a terminating zero inside its array.
        if (!std::memchr(p->Charset, 0, sizeof p->Charset) || !std::memchr(p->ContentId, 0, sizeof p->ContentId))
            __builtin_trap();
    }
    com_Deallocate_All(&r, WorkDir().c_str());
    return 0;
}
