// The element tree behind the storage objects: what the file holds, read on
// demand through libgsf, and what was written since, held in memory until
// the root commits.
#pragma once

#include <gsf/gsf.h>

#include <memory>
#include <string>
#include <vector>

#include "ole/ole.h"

namespace ole {

// Owns one GObject reference.
template <class T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* p) : p_(p) {}
    GRef(const GRef& o) : p_(o.p_) { if (p_) g_object_ref(p_); }
    GRef& operator=(GRef o) { std::swap(p_, o.p_); return *this; }
    ~GRef() { if (p_) g_object_unref(p_); }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

struct Node {
    std::string name;
    bool storage = false;
    CLSID clsid{};
    // The element in the file, for elements not replaced since.
    GRef<GsfInput> source;
    // Streams: the content once written (or loaded for writing).
    bool held = false;
    std::string data;
    // Storages: the children, listed from the source on first use.
    bool listed = false;
    std::vector<std::shared_ptr<Node>> children;

    std::uint64_t Size() const;
    // Lists the children of a storage from the file; false when the file
    // cannot be read.
    bool List();
    // Makes a stream's content held in memory; false on a read error.
    bool Hold();
};

// Reads up to cb bytes at pos of a stream node; false on a read error.
bool ReadAt(Node& stream, std::uint64_t pos, void* out, ULONG cb, ULONG* got);

// Writes the tree to path as a compound file with the given sector size.
HRESULT WriteTree(Node& root, const std::string& path, ULONG sectorSize);

}  // namespace ole
