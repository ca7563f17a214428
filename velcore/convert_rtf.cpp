// com_Convert_RTF: an RTF file to an HTML file, written whole under a
// temporary name and renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rtf_html.h"
#include "text_util.h"
#include "velcore_rtf.h"

namespace {

bool ReadFile(const char* path, std::string& out) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(got));
    bool ok = got == 0;
    ::close(fd);
    return ok;
}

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
        std::string rtf, html;
        if (!ReadFile(In, rtf)) return RTF_NOT_CONVERTED;
        switch (velcore::RtfToHtml(rtf, html)) {
        case velcore::RtfKind::NotRtf: return RTF_NOT_CONVERTED;
        case velcore::RtfKind::Text: return RTF_IS_TEXT;
        default: break;
        }
        return WriteFileAtomically(Out && *Out ? Out : In, html) ? RTF_CONVERTED : RTF_NOT_CONVERTED;
    } catch (...) {
        return RTF_NOT_CONVERTED;
    }
}
