/*
 * Implements the storage, stream and enumerator objects over the Node tree. A root made by
 * StgCreateStorageEx or StgOpenStorage shares one File with every storage and stream opened
 * beneath it, and all of them point into the same nodes, so a write through any handle is seen by
 * the rest. Changes stay in memory until the root's Commit writes the whole tree to a temporary
 * name beside the path and renames it over the path. Elements left untouched are read through the
 * libgsf input that File keeps open.
 */
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "node.h"

namespace ole {

// CLSIDs compare equal byte for byte.
bool operator==(const CLSID& a, const CLSID& b) { return std::memcmp(&a, &b, sizeof(CLSID)) == 0; }

namespace {

// The file a tree of storage objects belongs to.
struct File {
    std::string path;
    bool writable = false;
    ULONG sectorSize = 512;
    GRef<GsfInfile> in;  // keeps the file's elements readable
};

bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    size_t units = 0;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '!') return false;
        // Counts UTF-16 code units from UTF-8: continuation bytes are skipped and four-byte
        // sequences count as 2, so 31 ASCII characters pass and 32 are refused.
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units <= 31;
}

// Either write flag makes a handle writable.
bool Writing(ULONG mode) { return mode & (STGM_WRITE | STGM_READWRITE); }

class Stream final : public IStream {
public:
    // Holding the File keeps its gsf input open for as long as this stream can read from it.
    Stream(std::shared_ptr<File> file, std::shared_ptr<Node> node, bool writable)
        : file_(std::move(file)), node_(std::move(node)), writable_(writable) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        // A null buffer is accepted only for a read of zero bytes.
        if (!pv && cb) return E_INVALIDARG;
        ULONG got = 0;
        // A read past the end succeeds with 0 bytes, and the position moves only by what was read.
        if (!ReadAt(*node_, pos_, pv, cb, &got)) return STG_E_READFAULT;
        pos_ += got;
        if (pcbRead) *pcbRead = got;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (!pv && cb) return E_INVALIDARG;
        // Holding first pulls the file's content into memory, so a partial write changes a full
        // copy rather than replacing it.
        if (!node_->Hold()) return STG_E_READFAULT;
        // A write past the end grows the stream and zero-fills the gap: size 5, pos 10 and cb 3
        // give size 13 with bytes 5 to 9 set to zero.
        if (node_->data.size() < pos_ + cb) node_->data.resize(pos_ + cb);
        std::memcpy(node_->data.data() + pos_, pv, cb);
        pos_ += cb;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) override {
        // An unknown origin maps to -1 and is refused, like any target before 0; seeking past the
        // end is allowed, and a later read returns 0 bytes while a write extends the stream.
        std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                            : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(pos_)
                            : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(node_->Size())
                                                        : -1;
        if (base < 0 || base + move < 0) return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<std::uint64_t>(base + move);
        if (newPosition) *newPosition = pos_;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t newSize) override {
        if (!writable_) return STG_E_ACCESSDENIED;
        if (!node_->Hold()) return STG_E_READFAULT;
        // Shrinking truncates and growing zero-fills; the position is left where it was.
        node_->data.resize(newSize);
        return S_OK;
    }

    // Stream content already sits in the node, and only the root's Commit writes it out.
    HRESULT Commit(ULONG) override { return S_OK; }

    HRESULT Stat(STATSTG* st) override {
        if (!st) return E_INVALIDARG;
        st->name = node_->name;
        st->type = STGTY_STREAM;
        // Size follows the held data once the stream has been written.
        st->cbSize = node_->Size();
        st->clsid = CLSID{};
        return S_OK;
    }

private:
    std::shared_ptr<File> file_;
    std::shared_ptr<Node> node_;
    bool writable_;
    std::uint64_t pos_ = 0;
};

// Walks a snapshot of a storage's elements; clones share the snapshot.
class ElementEnum final : public IEnumSTATSTG {
public:
    // next is the element index this walk starts at, which lets a clone resume where its original
    // stood.
    ElementEnum(std::shared_ptr<const std::vector<STATSTG>> elements, size_t next)
        : elements_(std::move(elements)), next_(next) {}

    HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!rgelt && celt) return E_INVALIDARG;
        // Only a single element may be asked for without a count to receive.
        if (!fetched && celt > 1) return E_INVALIDARG;
        ULONG got = 0;
        while (got < celt && next_ < elements_->size()) rgelt[got++] = (*elements_)[next_++];
        if (fetched) *fetched = got;
        // S_FALSE whenever fewer than celt were returned, including 0 at the end.
        return got == celt ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG celt) override {
        size_t left = elements_->size() - next_;
        next_ += std::min<size_t>(celt, left);
        // Skipping past the end stops at the end and returns S_FALSE.
        return celt <= left ? S_OK : S_FALSE;
    }

    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

    HRESULT Clone(IEnumSTATSTG** out) override {
        if (!out) return E_INVALIDARG;
        *out = new ElementEnum(elements_, next_);
        return S_OK;
    }

private:
    std::shared_ptr<const std::vector<STATSTG>> elements_;
    size_t next_;
};

class Storage final : public IStorage {
public:
    Storage(std::shared_ptr<File> file, std::shared_ptr<Node> node, bool root)
        : file_(std::move(file)), node_(std::move(node)), root_(root) {}

    // The mode is not read: Create replaces any element of the same name whether or not
    // STGM_CREATE was given.
    HRESULT CreateStream(const std::string& name, ULONG, IStream** out) override {
        std::shared_ptr<Node> node;
        HRESULT hr = Create(name, false, &node);
        // The new stream is always writable because Create has already refused read-only files.
        if (Succeeded(hr)) *out = new Stream(file_, node, true);
        return hr;
    }

    HRESULT OpenStream(const std::string& name, ULONG mode, IStream** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        std::shared_ptr<Node> node;
        HRESULT hr = Find(name, false, &node);
        if (Failed(hr)) return hr;
        // Find runs first, so a missing name reports STG_E_FILENOTFOUND even on a read-only file.
        if (Writing(mode) && !file_->writable) return STG_E_ACCESSDENIED;
        *out = new Stream(file_, node, Writing(mode));
        return S_OK;
    }

    HRESULT CreateStorage(const std::string& name, ULONG, IStorage** out) override {
        std::shared_ptr<Node> node;
        HRESULT hr = Create(name, true, &node);
        // Child storages are not roots, so their Commit does nothing.
        if (Succeeded(hr)) *out = new Storage(file_, node, false);
        return hr;
    }

    HRESULT OpenStorage(const std::string& name, ULONG mode, IStorage** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        std::shared_ptr<Node> node;
        HRESULT hr = Find(name, true, &node);
        if (Failed(hr)) return hr;
        if (Writing(mode) && !file_->writable) return STG_E_ACCESSDENIED;
        *out = new Storage(file_, node, false);
        return S_OK;
    }

    HRESULT DestroyElement(const std::string& name) override {
        if (!file_->writable) return STG_E_ACCESSDENIED;
        // Listing first lets elements that exist only in the file be found and removed.
        if (!node_->List()) return STG_E_READFAULT;
        auto& c = node_->children;
        for (auto it = c.begin(); it != c.end(); ++it) {
            if ((*it)->name != name) continue;
            // Removed from the tree, the node is not written at the next commit, though handles
            // still open on it keep their own reference.
            c.erase(it);
            return S_OK;
        }
        return STG_E_FILENOTFOUND;
    }

    HRESULT EnumElements(ULONG, void*, ULONG, IEnumSTATSTG** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!node_->List()) return STG_E_READFAULT;
        // The snapshot is taken now, so elements added or removed later are not seen by this
        // enumerator or its clones.
        auto elements = std::make_shared<std::vector<STATSTG>>();
        elements->reserve(node_->children.size());
        for (const auto& c : node_->children) {
            STATSTG st;
            st.name = c->name;
            st.type = c->storage ? STGTY_STORAGE : STGTY_STREAM;
            // Storages report a size of 0.
            st.cbSize = c->storage ? 0 : c->Size();
            st.clsid = c->clsid;
            elements->push_back(std::move(st));
        }
        *out = new ElementEnum(std::move(elements), 0);
        return S_OK;
    }

    HRESULT Stat(STATSTG* st) override {
        if (!st) return E_INVALIDARG;
        st->name = node_->name;
        st->type = STGTY_STORAGE;
        st->cbSize = 0;
        st->clsid = node_->clsid;
        return S_OK;
    }

    HRESULT SetClass(const CLSID& clsid) override {
        if (!file_->writable) return STG_E_ACCESSDENIED;
        node_->clsid = clsid;
        return S_OK;
    }

    HRESULT Commit(ULONG) override {
        // Commit on a child storage or a read-only file succeeds without writing anything.
        if (!root_ || !file_->writable) return S_OK;
        // A temporary name beside the file, so the rename stays on one file system.
        std::string temp = file_->path + ".tmp" + std::to_string(::getpid());
        // Untouched elements are still read from the old file's gsf input, so the tree is written
        // to a separate name and only then renamed over the path.
        HRESULT hr = WriteTree(*node_, temp, file_->sectorSize);
        // The rename replaces the path in one step; on any failure the temporary name is removed,
        // so a failed save leaves no new file behind.
        if (Succeeded(hr) && std::rename(temp.c_str(), file_->path.c_str()) != 0) hr = STG_E_WRITEFAULT;
        if (Failed(hr)) std::remove(temp.c_str());
        return hr;
    }

private:
    HRESULT Find(const std::string& name, bool storage, std::shared_ptr<Node>* out) {
        if (!node_->List()) return STG_E_READFAULT;
        for (const auto& c : node_->children) {
            if (c->name != name) continue;
            // A name held by an element of the other kind is reported as not found rather than
            // returned.
            if (c->storage != storage) return STG_E_FILENOTFOUND;
            *out = c;
            return S_OK;
        }
        return STG_E_FILENOTFOUND;
    }

    HRESULT Create(const std::string& name, bool storage, std::shared_ptr<Node>* out) {
        if (!file_->writable) return STG_E_ACCESSDENIED;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        if (!node_->List()) return STG_E_READFAULT;
        auto node = std::make_shared<Node>();
        node->name = name;
        node->storage = storage;
        // The new node is held and listed so it never reads from a source and starts empty.
        node->held = node->listed = true;
        for (auto& c : node_->children) {
            if (c->name == name) {
                // Replacing in place keeps the element's position in the listing; handles on the
                // old node stay detached from the tree.
                c = node;
                *out = node;
                return S_OK;
            }
        }
        // New names are added at the end of the listing.
        node_->children.push_back(node);
        *out = node;
        return S_OK;
    }

    std::shared_ptr<File> file_;
    std::shared_ptr<Node> node_;
    bool root_;
};

IStorage* NewRoot(std::shared_ptr<File> file, std::shared_ptr<Node> root) {
    root->storage = true;
    root->name = "Root Entry";
    return new Storage(std::move(file), std::move(root), true);
}

}  // namespace

// Nothing touches the disk here; the file appears only when the root commits.
HRESULT StgCreateStorageEx(const char* path, ULONG mode, ULONG stgfmt, const STGOPTIONS* options, IStorage** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!path || !*path || stgfmt != STGFMT_DOCFILE) return E_INVALIDARG;
    // Without options the format is version 3 with 512-byte sectors.
    ULONG sector = options ? options->ulSectorSize : 512;
    std::uint16_t version = options ? options->usVersion : 3;
    // Only version 3 with 512-byte sectors or version 4 with 4096-byte sectors is accepted;
    // version 4 with 512 is refused.
    if (!((version == 3 && sector == 512) || (version == 4 && sector == 4096))) return E_INVALIDARG;
    struct stat st;
    // Without STGM_CREATE an existing path is refused.
    if (!(mode & STGM_CREATE) && ::stat(path, &st) == 0) return STG_E_FILEALREADYEXISTS;
    auto file = std::make_shared<File>();
    file->path = path;
    file->writable = true;
    file->sectorSize = sector;
    auto root = std::make_shared<Node>();
    // A new root is already held and listed, so it has no source to read.
    root->listed = root->held = true;
    *out = NewRoot(std::move(file), std::move(root));
    return S_OK;
}

HRESULT StgCreateDocfile(const char* path, ULONG mode, IStorage** out) {
    STGOPTIONS options;
    // A default STGOPTIONS is passed, so its version and sector size decide the format.
    return StgCreateStorageEx(path, mode, STGFMT_DOCFILE, &options, out);
}

HRESULT StgOpenStorage(const char* path, ULONG mode, IStorage** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!path) return E_INVALIDARG;
    GError* err = nullptr;
    GRef<GsfInput> input(gsf_input_stdio_new(path, &err));
    if (err) g_error_free(err);
    err = nullptr;
    // A path that exists but cannot be opened is told apart from one that does not exist.
    if (!input) return ::access(path, F_OK) == 0 ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (err) g_error_free(err);
    // A readable file libgsf cannot parse as a compound file is reported as a bad header.
    if (!ole) return STG_E_INVALIDHEADER;
    auto file = std::make_shared<File>();
    file->path = path;
    // The open mode decides writability for the whole tree.
    file->writable = Writing(mode);
    // Sector size as found: version 4 files keep 4096-byte sectors.
    char header[32];
    GsfInput* raw = input.get();
    if (!gsf_input_seek(raw, 0, G_SEEK_SET) && gsf_input_read(raw, sizeof header, reinterpret_cast<guint8*>(header)))
        file->sectorSize = header[26] == 4 ? 4096 : 512;
    // File holds the parsed file so that elements listed later remain readable.
    file->in = ole;
    auto root = std::make_shared<Node>();
    // GRef takes ownership of one reference, so the root's source is given one of its own
    // alongside File::in.
    root->source = GRef<GsfInput>(GSF_INPUT(g_object_ref(ole.get())));
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), reinterpret_cast<guint8*>(&root->clsid));
    *out = NewRoot(std::move(file), std::move(root));
    return S_OK;
}

HRESULT WriteClassStg(IStorage* stg, const CLSID& clsid) {
    if (!stg) return E_INVALIDARG;
    // Writing a class id goes through SetClass, so it is refused on a read-only file.
    return stg->SetClass(clsid);
}

HRESULT ReadClassStg(IStorage* stg, CLSID* clsid) {
    if (!stg || !clsid) return E_INVALIDARG;
    STATSTG st;
    // The class id is read from Stat, which for streams is always empty.
    HRESULT hr = stg->Stat(&st);
    if (Succeeded(hr)) *clsid = st.clsid;
    return hr;
}

HRESULT ListElements(IStorage* stg, std::vector<STATSTG>* elements) {
    if (!stg || !elements) return E_INVALIDARG;
    elements->clear();
    Ref<IEnumSTATSTG> walk;
    HRESULT hr = stg->EnumElements(0, nullptr, 0, &walk.p);
    STATSTG st;
    while (Succeeded(hr) && (hr = walk.p->Next(1, &st, nullptr)) == S_OK) elements->push_back(std::move(st));
    // A failure from EnumElements or Next is returned, while the closing S_FALSE becomes S_OK.
    return Failed(hr) ? hr : S_OK;
}

}  // namespace ole
