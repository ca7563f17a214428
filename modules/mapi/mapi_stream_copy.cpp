/*
 * Copies a reader's bytes into a file in fixed chunks; CopyStreamToFile wraps an IStream's Read as
 * the reader that CopyChunksToFile drives. The copy ends at the first failed or empty read. Only
 * the first chunk is tested for the bitmap header. Between chunks, the session's keepAlive
 * callback, when it is set, runs once a minute has passed since the last signal.
 */
#include "mapi_stream_copy.h"

#include "mapi_session.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr mapi::ULONG kStreamChunkBytes = 16384;
constexpr std::time_t kKeepAliveSeconds = 60;

}  // namespace

bool CopyStreamToFile(mapi::IStream* Stream, const char* Path) {
    return CopyChunksToFile(
        [Stream](char* bytes, mapi::ULONG count, mapi::ULONG* got) {
            return Stream->Read(bytes, count, got) == mapi::S_OK;
        },
        Path);
}

bool CopyChunksToFile(const ChunkReader& Read, const char* Path, bool* Bitmap) {
    if (Bitmap) *Bitmap = false;
    std::FILE* out = std::fopen(Path, "wb");
    if (!out) return false;
    std::vector<char> chunk(kStreamChunkBytes);
    bool ok = true, first = true;
    std::time_t signalled = std::time(nullptr);
    for (;;) {
        mapi::ULONG got = 0;
        // A failed read ends the copy the same way end of data does, so a failed read alone does
        // not make the result false.
        if (!Read(chunk.data(), kStreamChunkBytes, &got) || got == 0) break;
        if (Bitmap && first) *Bitmap = got >= 2 && chunk[0] == 'B' && chunk[1] == 'M';
        first = false;
        if (std::fwrite(chunk.data(), 1, got, out) != got) {
            ok = false;
            break;
        }
        if (std::time(nullptr) - signalled >= kKeepAliveSeconds && Session().keepAlive) {
            int skip = 0, del = 0, stop = 0;
            Session().keepAlive(nullptr, "keepalive", 0, &skip, &del, &stop);
            signalled = std::time(nullptr);
        }
    }
    return std::fclose(out) == 0 && ok;
}
