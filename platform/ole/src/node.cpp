/*
 * A node's content comes from one of two places: the libgsf input for an element not replaced
 * since the file was opened, or bytes in memory once held or when the node never had a source.
 * Size and ReadAt choose memory when held is set or source is empty, and the gsf input otherwise.
 * List turns a storage's gsf children into child nodes once, on first use. Hold copies a stream
 * into memory and drops its source so that later edits change the copy. WriteTree walks the tree
 * depth-first through WriteNode and WriteChildren, reading each stream through ReadAt.
 */
#include "node.h"

#include <cstring>

namespace ole {

std::uint64_t Node::Size() const {
    // A node made in memory has no source, so its size is that of data even when held is false.
    if (held || !source) return data.size();
    return static_cast<std::uint64_t>(gsf_input_size(source.get()));
}

bool Node::List() {
    // Children are listed only once; after that the children vector is the only record, so nodes
    // added or removed by the storage objects are not overwritten by the file's listing.
    if (listed) return true;
    // A storage with no source lists as empty.
    if (source) {
        auto* dir = GSF_INFILE(source.get());
        int count = gsf_infile_num_children(dir);
        for (int k = 0; k < count; ++k) {
            GRef<GsfInput> child(gsf_infile_child_by_index(dir, k));
            const char* childName = gsf_infile_name_by_index(dir, k);
            // Returns false leaving listed unset, so the next call tries again.
            if (!child || !childName) return false;
            auto node = std::make_shared<Node>();
            node->name = childName;
            // A child counts as a storage only when it is an infile reporting a child count of
            // zero or more.
            node->storage = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
            // The class id is read only for msole storages; any other child keeps its default
            // clsid.
            if (node->storage && GSF_IS_INFILE_MSOLE(child.get()))
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()),
                                              reinterpret_cast<guint8*>(&node->clsid));
            // Each child holds its own gsf reference, and its content is read only when asked for.
            node->source = child;
            children.push_back(std::move(node));
        }
    }
    listed = true;
    return true;
}

bool ReadAt(Node& stream, std::uint64_t pos, void* out, ULONG cb, ULONG* got) {
    *got = 0;
    std::uint64_t size = stream.Size();
    // Reading at or past the end, or reading zero bytes, succeeds with got at 0, which callers
    // take as end of stream.
    if (pos >= size || cb == 0) return true;
    // For example, size 100, pos 90 and cb 4096 give n of 10.
    ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(cb, size - pos));
    if (stream.held || !stream.source) {
        std::memcpy(out, stream.data.data() + pos, n);
    } else {
        GsfInput* in = stream.source.get();
        // gsf_input_seek returns nonzero when it fails.
        if (gsf_input_seek(in, static_cast<gsf_off_t>(pos), G_SEEK_SET)) return false;
        if (!gsf_input_read(in, n, static_cast<guint8*>(out))) return false;
    }
    *got = n;
    return true;
}

bool Node::Hold() {
    if (held) return true;
    std::string bytes(Size(), '\0');
    ULONG got = 0;
    for (std::uint64_t at = 0; at < bytes.size(); at += got) {
        // Reads in 1 MiB pieces: a 2.5 MiB stream takes 1 MiB, 1 MiB, then 0.5 MiB; got of 0
        // before the end means the source ended early and fails the hold.
        ULONG chunk = static_cast<ULONG>(std::min<std::uint64_t>(bytes.size() - at, 1u << 20));
        if (!ReadAt(*this, at, bytes.data() + at, chunk, &got) || got == 0) return false;
    }
    data = std::move(bytes);
    held = true;
    // With the source gone, data is the only content Size and ReadAt see.
    source = GRef<GsfInput>();
    return true;
}

namespace {

bool WriteChildren(Node& dir, GsfOutfile* out);

bool WriteNode(Node& node, GsfOutfile* parent) {
    // The last argument asks for a directory child when the node is a storage.
    GRef<GsfOutput> child(gsf_outfile_new_child(parent, node.name.c_str(), node.storage));
    if (!child) return false;
    bool ok = true;
    if (node.storage) {
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()), reinterpret_cast<const guint8*>(&node.clsid));
        ok = WriteChildren(node, GSF_OUTFILE(child.get()));
    } else {
        char buffer[65536];
        std::uint64_t size = node.Size();
        // Streams are copied in 64 KiB pieces through ReadAt, so held and unheld streams write the
        // same way; a read of 0 bytes before size stops the copy as a failure.
        for (std::uint64_t at = 0; ok && at < size;) {
            ULONG got = 0;
            ok = ReadAt(node, at, buffer, sizeof buffer, &got) && got > 0 &&
                 gsf_output_write(child.get(), got, reinterpret_cast<const guint8*>(buffer));
            at += got;
        }
    }
    // The child is closed even after a failed write, and the result is false if either step
    // failed.
    return gsf_output_close(child.get()) && ok;
}

bool WriteChildren(Node& dir, GsfOutfile* out) {
    if (!dir.List()) return false;
    for (auto& c : dir.children)
        if (!WriteNode(*c, out)) return false;
    return true;
}

}  // namespace

HRESULT WriteTree(Node& root, const std::string& path, ULONG sectorSize) {
    GError* err = nullptr;
    GRef<GsfOutput> sink(gsf_output_stdio_new(path.c_str(), &err));
    if (err) g_error_free(err);
    if (!sink) return STG_E_ACCESSDENIED;
    GRef<GsfOutfile> file(gsf_outfile_msole_new_full(sink.get(), sectorSize, 64));
    if (!file) return STG_E_WRITEFAULT;
    // The root's class id is set before any child is written.
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file.get()), reinterpret_cast<const guint8*>(&root.clsid));
    bool ok = WriteChildren(root, file.get());
    // The compound file is closed first so that its directory is written before the sink is
    // checked.
    ok = gsf_output_close(GSF_OUTPUT(file.get())) && ok;
    // Closing the compound file closes its sink too when all went well.
    if (!gsf_output_is_closed(sink.get())) ok = gsf_output_close(sink.get()) && ok;
    return ok ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace ole
