// The content of a file attached to a note that is not stored yet: copied at
// attach time, chunk by chunk, into an unnamed temporary file, so a large
// attachment never sits in memory and a later change of the source does not
// reach the note.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "notes/notes_types.h"

namespace notes {

class AttachmentSpool {
public:
    // Takes the bytes a source hands out: false from source is a read failure.
    using Source = std::function<bool(const std::function<bool(const char*, size_t)>& sink)>;
    // The spooled content; null when the source or the temporary file failed.
    static std::shared_ptr<AttachmentSpool> From(const Source& source);
    // The content of the file at path; null when it cannot be read.
    static std::shared_ptr<AttachmentSpool> FromFile(const std::string& path);

    ~AttachmentSpool();
    AttachmentSpool(const AttachmentSpool&) = delete;
    AttachmentSpool& operator=(const AttachmentSpool&) = delete;

    std::int64_t size() const { return size_; }
    // Hands the content to sink in chunks, from the start; false when a read
    // fails or sink answers false.
    bool CopyTo(const std::function<bool(const char*, size_t)>& sink) const;

private:
    explicit AttachmentSpool(std::FILE* file) : file_(file) {}
    std::FILE* file_;
    std::int64_t size_ = 0;
};

// Chunked copies between files and sinks.
constexpr size_t kAttachmentChunk = 64 * 1024;
bool CopyFileTo(std::FILE* in, const std::function<bool(const char*, size_t)>& sink);

}  // namespace notes
