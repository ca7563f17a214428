// Compound files held as bytes (an OLE object kept inside another store):
// copying storages, and moving a storage to and from bytes through a private
// temporary file, since the storage objects work on files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ole/ole.h"

namespace ole {
namespace {

// A file name in a new directory only this user can enter, so that neither
// the file nor the temporary names Commit writes beside it can be read or
// replaced by others; both go when this does.
class TempFile {
public:
    TempFile() {
        const char* dir = std::getenv("TMPDIR");
        dir_ = std::string(dir && *dir ? dir : "/tmp") + "/velmora-ole-XXXXXX";
        if (!::mkdtemp(dir_.data())) dir_.clear();
        else path_ = dir_ + "/object";
    }
    ~TempFile() {
        if (dir_.empty()) return;
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    bool ok() const { return !dir_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

HRESULT CopyStream(IStream* from, IStream* to) {
    char buf[16384];
    for (;;) {
        ULONG got = 0;
        HRESULT hr = from->Read(buf, sizeof buf, &got);
        if (Failed(hr)) return hr;
        if (got == 0) return S_OK;
        ULONG put = 0;
        hr = to->Write(buf, got, &put);
        if (Failed(hr)) return hr;
        if (put != got) return STG_E_WRITEFAULT;
    }
}

// Storages nest no deeper than this in the objects copied; a file nesting
// deeper is taken as damaged rather than walked until the stack runs out.
constexpr int kMaxDepth = 64;

HRESULT CopyLevel(IStorage* from, IStorage* to, int depth) {
    if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
    STATSTG self;
    HRESULT hr = from->Stat(&self);
    if (Succeeded(hr)) hr = to->SetClass(self.clsid);
    std::vector<STATSTG> elements;
    if (Succeeded(hr)) hr = ListElements(from, &elements);
    for (size_t k = 0; k < elements.size() && Succeeded(hr); ++k) {
        const STATSTG& e = elements[k];
        if (e.type == STGTY_STORAGE) {
            Ref<IStorage> in, out;
            hr = from->OpenStorage(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, &in.p);
            if (Succeeded(hr)) hr = to->CreateStorage(e.name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &out.p);
            if (Succeeded(hr)) hr = CopyLevel(in.p, out.p, depth + 1);
        } else {
            Ref<IStream> in, out;
            hr = from->OpenStream(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, &in.p);
            if (Succeeded(hr)) hr = to->CreateStream(e.name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &out.p);
            if (Succeeded(hr)) hr = CopyStream(in.p, out.p);
        }
    }
    return hr;
}

}  // namespace

HRESULT CopyStorage(IStorage* from, IStorage* to) {
    if (!from || !to) return E_INVALIDARG;
    return CopyLevel(from, to, 0);
}

HRESULT StorageToBytes(IStorage* from, std::string* bytes) {
    if (!from || !bytes) return E_INVALIDARG;
    TempFile temp;
    if (!temp.ok()) return STG_E_WRITEFAULT;
    Ref<IStorage> copy;
    HRESULT hr = StgCreateDocfile(temp.path().c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &copy.p);
    if (Succeeded(hr)) hr = CopyStorage(from, copy.p);
    if (Succeeded(hr)) hr = copy.p->Commit(STGC_DEFAULT);
    if (Failed(hr)) return hr;
    // Commit renamed a new file over the temporary name: read it by name.
    std::FILE* f = std::fopen(temp.path().c_str(), "rb");
    if (!f) return STG_E_READFAULT;
    std::string out;
    char buf[16384];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return STG_E_READFAULT;
    *bytes = std::move(out);
    return S_OK;
}

HRESULT StgOpenStorageOnBytes(const std::string& bytes, IStorage** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    TempFile temp;
    if (!temp.ok()) return STG_E_WRITEFAULT;
    int fd = ::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return STG_E_WRITEFAULT;
    bool written = true;
    for (size_t at = 0; at < bytes.size() && written;) {
        ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        written = put > 0;
        if (written) at += static_cast<size_t>(put);
    }
    if (::close(fd) != 0 || !written) return STG_E_WRITEFAULT;
    // The storage keeps the file open, so it outlives the name.
    return StgOpenStorage(temp.path().c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, out);
}

}  // namespace ole
