/*
 * Rewrites a part file in place through a work file in WorkDir. It can drop the Content-Type lines
 * from Internet headers, put a charset META line in front of an HTML file, or decode short UTF-7
 * runs in HTML text. Each rewrite reads the part through InFile and writes through a Rewrite,
 * calling Finish last. Finish swaps the work file in only when every Put and the close succeeded.
 * Rewrite's destructor deletes the work file whenever the swap did not happen, so an early return
 * leaves the part untouched.
 */
#include "mapi_part_fixups.h"

#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kUtf7Reach = 9;  // a run's '-' comes within this many characters of its '+'

// The work file a rewrite goes through; the part file is replaced only
// when every write and the close succeeded.
class Rewrite {
public:
    // A work file that cannot be opened leaves out_ null; callers check Open before any Put.
    Rewrite(const char* path, const std::string& workFile) : path_(path), work_(workFile) {
        out_ = std::fopen(work_.c_str(), "wb");
    }
    ~Rewrite() {
        if (out_) std::fclose(out_);
        if (!done_) std::remove(work_.c_str());
    }
    bool Open() const { return out_ != nullptr; }
    void Put(const std::string& text) {
        // After the first failed write, later Puts are skipped, and Finish reports the failure.
        if (ok_ && !text.empty()) ok_ = std::fwrite(text.data(), 1, text.size(), out_) == text.size();
    }
    // Replaces the part file by the work file.
    bool Finish() {
        // Finish must run at most once and only after Open was true, because it closes out_
        // without checking.
        const bool closed = std::fclose(out_) == 0;
        out_ = nullptr;
        if (!ok_ || !closed) {
            com_Log("VL Warning: unable to write %s, %s kept as it was", work_.c_str(), path_);
            return false;
        }
        if (std::remove(path_) != 0 || std::rename(work_.c_str(), path_) != 0) {
            com_Log("VL Warning: unable to replace %s by %s", path_, work_.c_str());
            return false;
        }
        done_ = true;
        return true;
    }

private:
    const char* path_;
    std::string work_;
    std::FILE* out_ = nullptr;
    bool ok_ = true;
    bool done_ = false;
};

struct InFile {
    explicit InFile(const char* path) : file(std::fopen(path, "rb")) {}
    ~InFile() {
        if (file) std::fclose(file);
    }
    std::FILE* file;
};

std::string FromAddress(const std::string& line) {
    const size_t open = line.find('<');
    if (open != std::string::npos) {
        const size_t close = line.find('>', open + 1);
        return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    if (line.find('@') == std::string::npos) return {};
    std::string address = line.substr(6);
    address.erase(std::remove(address.begin(), address.end(), '"'), address.end());
    return address;
}

}  // namespace

long RewriteInternetHeaders(const char* Path, const char* WorkDir, std::string& Sender) {
    // An X.500 sender, one containing "CN=", is replaced by the address from the header's From
    // line.
    const bool x500 = com_FindNoCase(Sender.c_str(), "CN=", 0) != nullptr;
    InFile in(Path);
    if (!in.file) return 0;
    Rewrite out(Path, std::string(WorkDir) + "newhead.tmp");
    if (!out.Open()) return 0;
    long kept = 0;
    bool dropNext = false;
    FileLines lines(in.file);
    for (long length; (length = lines.Next()) >= 0;) {
        const std::string line(lines.Line(), WithoutLineEnd(lines.Line(), static_cast<size_t>(length)));
        // An empty line ends the headers, and nothing after it is copied.
        if (line.empty()) break;
        if (dropNext) {
            dropNext = false;
            continue;
        }
        if (strncasecmp(line.c_str(), "Content-Type", 12) == 0) {
            // A Content-Type line containing ';' is taken to go on to the next line, so that one
            // following line is dropped as well.
            dropNext = line.find(';') != std::string::npos;
            continue;
        }
        if (x500 && line.rfind("From: ", 0) == 0) {
            const std::string address = FromAddress(line);
            if (!address.empty()) Sender = address;
        }
        out.Put(line + "\n");
        // Each kept line counts two bytes of line end: "From: a" adds 9.
        kept += static_cast<long>(line.size()) + 2;
    }
    // The result is also 0 when the headers were written but could not replace the part.
    return out.Finish() ? kept : 0;
}

bool AddHtmlMetaCharset(const char* Path, const char* WorkDir, int CodePage) {
    char charset[64] = "";
    // The charset name for CodePage goes into the META line; it stays empty if nothing is written.
    com_iso_codepage(CodePage, charset, sizeof charset);
    InFile in(Path);
    if (!in.file) return false;
    Rewrite out(Path, std::string(WorkDir) + "newhtm2.tmp");
    if (!out.Open()) return false;
    out.Put(std::string("<META http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset + "\">\n");
    std::vector<char> chunk(16384);
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in.file)) > 0;)
        out.Put(std::string(chunk.data(), got));
    // A read error returns before Finish, so the destructor removes the work file and the part
    // stays as it was.
    if (std::ferror(in.file)) return false;
    return out.Finish();
}

std::string FixUtf7Line(const std::string& Line) {
    std::string out;
    out.reserve(Line.size());
    for (size_t i = 0; i < Line.size(); ++i) {
        // A "+-" pair, and a '+' at the end of the line, are copied as they are.
        if (Line[i] == '+' && i + 1 < Line.size() && Line[i + 1] != '-') {
            const size_t dash = Line.find('-', i + 1);
            // Only runs whose '-' lies at most 9 characters after the '+' are decoded. A longer
            // run, or one that fails to decode, has its '+' copied, and the scan goes on with the
            // next character.
            if (dash != std::string::npos && dash - i <= kUtf7Reach) {
                char decoded[64];
                const int n = com_decode_ut7(Line.data() + i + 1, dash - i - 1, decoded, sizeof decoded);
                if (n >= 0) {
                    out.append(decoded, static_cast<size_t>(n));
                    // The loop's ++i then steps past the '-'.
                    i = dash;
                    continue;
                }
            }
        }
        out += Line[i];
    }
    return out;
}

bool FixHtmlUtf7(const char* Path, const char* WorkDir) {
    InFile in(Path);
    if (!in.file) return false;
    Rewrite out(Path, std::string(WorkDir) + "newhtm2.tmp");
    if (!out.Open()) return false;
    FileLines lines(in.file);
    // Each line is written back with whatever line end lines.Line() carries, since its full length
    // is used.
    for (long length; (length = lines.Next()) >= 0;) out.Put(FixUtf7Line(std::string(lines.Line(), length)));
    return out.Finish();
}
