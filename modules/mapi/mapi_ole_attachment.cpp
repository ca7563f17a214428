/*
 * Replaces an OLE attachment's compound file with the bytes of its contents stream.
 * ConvertOleAttachment opens the storage at Path and has ExtractOleContents copy the first stream
 * named like CONTENTS into oleatt.dat in WorkDir. Only after the storage's scope has ended does it
 * swap that file in for Path. ExtractOleContents also checks the first two bytes for a bitmap,
 * which makes the caller append ".bmp" to the name.
 */
#include "mapi_ole_attachment.h"

#include "velcore.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Stream reads and file writes go in 16 KB pieces.
constexpr ole::ULONG kOleChunkBytes = 16384;

bool IsContentsName(const std::string& name) {
    // Both tests are prefix matches, the second one from position 1, so the first character may be
    // anything and the name may go on after it. "CONTENTS" and "XONTENTS2" both match.
    return name.compare(0, 8, "CONTENTS") == 0 || (name.size() > 1 && name.compare(1, 7, "ONTENTS") == 0);
}

}  // namespace

int ExtractOleContents(ole::IStorage* Storage, const std::string& Out) {
    ole::Ref<ole::IEnumSTATSTG> elements;
    if (Storage->EnumElements(0, nullptr, 0, &elements.p) != ole::S_OK || !elements) return -1;
    ole::STATSTG element;
    ole::ULONG fetched = 0;
    while (elements->Next(1, &element, &fetched) == ole::S_OK && fetched == 1) {
        // Sub-storages are only opened and released, never searched; failing to open one ends the
        // whole search with -1.
        if (element.type == ole::STGTY_STORAGE) {
            ole::IStorage* sub = nullptr;
            const ole::HRESULT hr = Storage->OpenStorage(element.name, ole::STGM_SHARE_EXCLUSIVE, &sub);
            if (hr != ole::S_OK) {
                com_Log("VL Warning: error %lu on OpenStorage (sub)", static_cast<unsigned long>(hr));
                return -1;
            }
            sub->Release();
            continue;
        }
        if (element.type != ole::STGTY_STREAM || !IsContentsName(element.name)) continue;
        ole::Ref<ole::IStream> stream;
        const ole::HRESULT hr = Storage->OpenStream(element.name, ole::STGM_SHARE_EXCLUSIVE, &stream.p);
        if (hr != ole::S_OK || !stream) {
            com_Log("VL Warning: Error in OpenStream: %lu", static_cast<unsigned long>(hr));
            return -1;
        }
        std::FILE* out = std::fopen(Out.c_str(), "wb");
        if (!out) return -1;
        std::vector<char> chunk(kOleChunkBytes);
        bool ok = true, bitmap = false, first = true;
        for (;;) {
            ole::ULONG got = 0;
            // A read error and the end of the stream both end the copy.
            if (stream->Read(chunk.data(), kOleChunkBytes, &got) != ole::S_OK || got == 0) break;
            // Only the first chunk is checked for a bitmap.
            if (first) bitmap = got >= 2 && chunk[0] == 'B' && chunk[1] == 'M';
            first = false;
            if (std::fwrite(chunk.data(), 1, got, out) != got) {
                ok = false;
                break;
            }
        }
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::remove(Out.c_str());
            return -1;
        }
        // Only the first matching stream is copied; the search stops here.
        return bitmap ? 1 : 0;
    }
    return -1;
}

void ConvertOleAttachment(const char* Path, std::string& Name, const char* WorkDir) {
    const std::string extracted = std::string(WorkDir) + "oleatt.dat";
    int result = -1;
    {
        ole::Ref<ole::IStorage> storage;
        const ole::HRESULT hr = ole::StgOpenStorage(Path, ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READ, &storage.p);
        if (hr != ole::S_OK || !storage) {
            com_Log("VL Warning: StgOpenStorage fail: %lu", static_cast<unsigned long>(hr));
            return;
        }
        result = ExtractOleContents(storage.p, extracted);
    }
    if (result < 0) {
        com_Log("VL Warning: no contents in the OLE attachment %s, kept as it is", Name.c_str());
        return;
    }
    // Path is replaced only when contents were extracted; otherwise the original attachment stays
    // as it was.
    if (std::remove(Path) != 0 || std::rename(extracted.c_str(), Path) != 0) {
        com_Log("VL Warning: unable to replace %s by %s", Path, extracted.c_str());
        std::remove(extracted.c_str());
        return;
    }
    if (result == 1) Name += ".bmp";
}
