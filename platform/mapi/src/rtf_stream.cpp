/*
 * Wraps a stream of compressed RTF. Opened for reading, the whole stored form is read and
 * decompressed up front and then served as plain RTF. Opened with MAPI_MODIFY, the stream starts
 * empty and hands the RTF written to it to a function that rewrites the compressed stream.
 */
#include "mapi/mapi_rtf.h"

#include <string>

#include "mapi/mapi_tags.h"
#include "lzfu.h"
#include "stream.h"

namespace mapi {
namespace {

HRESULT ReadAll(IStream* s, std::string* out) {
    HRESULT hr = s->Seek(0, STREAM_SEEK_SET, nullptr);
    char chunk[16384];
    // The chunk is appended only after a read that returned bytes, and the loop ends on the first
    // failure or zero-byte read.
    for (ULONG got = 0; Succeeded(hr); out->append(chunk, got)) {
        hr = s->Read(chunk, sizeof chunk, &got);
        if (got == 0) break;
    }
    return hr;
}

HRESULT Replace(IStream* s, const std::string& content) {
    // Each step runs only if the one before succeeded, and the first failing HRESULT is returned.
    HRESULT hr = s->Seek(0, STREAM_SEEK_SET, nullptr);
    if (Succeeded(hr)) hr = s->SetSize(0);
    if (Succeeded(hr)) hr = s->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
    if (Succeeded(hr)) hr = s->Commit(STGC_DEFAULT);
    return hr;
}

}  // namespace

HRESULT WrapCompressedRTFStream(IStream* compressed, ULONG flags, IStream** out) {
    if (!compressed || !out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (flags & MAPI_MODIFY) {
        bool uncompressed = flags & STORE_UNCOMPRESSED_RTF;
        *out = NewPropertyStream(compressed, std::string(), true, [compressed, uncompressed](const std::string& rtf) {
            return Replace(compressed, uncompressed ? LzfuStoreUncompressed(rtf) : LzfuCompress(rtf));
        });
        return S_OK;
    }
    std::string stored, rtf;
    HRESULT hr = ReadAll(compressed, &stored);
    if (Failed(hr)) return hr;
    if (!LzfuDecompress(stored, &rtf)) return MAPI_E_CORRUPT_DATA;
    *out = NewPropertyStream(compressed, std::move(rtf), false, nullptr);
    return S_OK;
}

HRESULT RTFSync(IMessage* message, ULONG, bool* updated) {
    if (!message || !updated) return MAPI_E_INVALID_PARAMETER;
    *updated = false;
    return S_OK;
}

}  // namespace mapi
