// com_Convert_RTF: an RTF file, read in place through a mapping, to an HTML
// file written under a temporary name and renamed into place.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "rtf_html.h"
#include "text_util.h"
#include "velcore_rtf.h"

namespace {

// The input file mapped read-only: the converter walks it in place, and the
// system pages it in as the walk goes, so no copy of it is held.
class MappedInput {
public:
    explicit MappedInput(const char* path) {
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            ok_ = true;
            if (size_ > 0) {
                void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                if (p == MAP_FAILED) ok_ = false;
                else data_ = static_cast<const char*>(p);
            }
        }
        ::close(fd);
    }
    ~MappedInput() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;

    bool ok() const { return ok_; }
    std::string_view bytes() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    bool ok_ = false;
};

bool WriteFileAtomically(const std::string& path, const std::string& data) {
    std::string temp = path + ".rtfXXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = velcore::WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::chmod(temp.c_str(), 0644) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

VELCORE_API int com_Convert_RTF(const char* In, const char* /*WorkDir*/, const char* Out) {
    if (!In || !*In) return RTF_NOT_CONVERTED;
    try {
        std::string html;
        {
            MappedInput rtf(In);
            if (!rtf.ok()) return RTF_NOT_CONVERTED;
            switch (velcore::RtfToHtml(rtf.bytes(), html)) {
            case velcore::RtfKind::NotRtf: return RTF_NOT_CONVERTED;
            case velcore::RtfKind::Text: return RTF_IS_TEXT;
            default: break;
            }
        }  // unmapped before the in-place case replaces the file
        return WriteFileAtomically(Out && *Out ? Out : In, html) ? RTF_CONVERTED : RTF_NOT_CONVERTED;
    } catch (...) {
        return RTF_NOT_CONVERTED;
    }
}
