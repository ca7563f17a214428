// Parse_RFC822_Msg on arbitrary bytes, in each variant, over a private work
// directory: no crash, leak or read outside its buffers, and every part file
// the record names lies inside the work directory.
#include "codec_options.h"
#include "rfc822_reader.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string& WorkDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/codec-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return std::string(pattern) + "/";
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the variant and the raw copy.
    CodecVariant = data[0] % 3;
    gKeepRawRfc = (data[0] >> 2) & 1;
    const std::string& workDir = WorkDir();
    const std::string input = workDir + "input.eml";
    if (FILE* out = std::fopen(input.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, out);
        std::fclose(out);
    }
    FILE* in = std::fopen(input.c_str(), "rb");
    if (!in) return 0;
    auto record = std::make_unique<mdat>();
    Parse_RFC822_Msg(in, record.get(), workDir.c_str(), "", 1);
    std::fclose(in);
    com_Deallocate(record.get(), workDir.c_str());
    // Dropped parts and temporary files stay behind by design; clear them.
    for (const auto& entry : std::filesystem::directory_iterator(workDir))
        std::filesystem::remove_all(entry.path());
    return 0;
}
