#include "html_pager.h"

#include "durable_file.h"
#include "html_folder_file.h"
#include "html_text.h"
#include "text_util.h"
#include "velcore.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kBreak = "<BR>";
constexpr int kFillerLines = 18;

// A line read whole, whatever its length.
class LineReader {
public:
    explicit LineReader(std::FILE* in) : in_(in) {}
    ~LineReader() { std::free(buffer_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool Next(std::string& line) {
        const ssize_t n = getline(&buffer_, &cap_, in_);
        if (n <= 0) return false;
        line.assign(buffer_, static_cast<size_t>(n));
        return true;
    }

private:
    std::FILE* in_;
    char* buffer_ = nullptr;
    size_t cap_ = 0;
};

void Write(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// The text of a head line between its label and its "<BR>"; Trim more bytes
// off the end (the date's ":00").
std::string HeadField(const std::string& line, size_t label, size_t trim = 0) {
    const size_t end = line.find(kBreak);
    if (end == std::string::npos || end < label + trim) return "";
    return line.substr(label, end - label - trim);
}

// False when `from` could not be read whole (a failed write shows on `to`).
bool CopyFile(std::FILE* from, std::FILE* to) {
    char buffer[65536];
    size_t n;
    std::rewind(from);
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) std::fwrite(buffer, 1, n, to);
    return !std::ferror(from);
}

// The lines of a page this pager writes, as LoadPage reads them back.
constexpr int kPageHeadLines = 4;
constexpr std::string_view kIndexEnd = "</P><HR>\n";
constexpr std::string_view kPageLink = "<BR><BR><A HREF=";
constexpr std::string_view kTableEnd = "</TABLE>\n";
constexpr std::string_view kListEntry = "<A HREF=\"#MSG";
constexpr std::string_view kTableEntry = "  <TD WIDTH=25%><A HREF=\"#MSG";
constexpr std::string_view kMessageAnchor = "<A NAME=\"MSG";

std::string PagePath(const PagerSettings& s, int page) {
    return s.outputDir + s.base + std::to_string(page) + ".htm";
}

std::string MarkerPath(const std::string& folderFile) { return folderFile + ".paging"; }

// The number of the folder's last page, or -1 when it has none.
int LastPage(const PagerSettings& s) {
    int n = 0;
    while (access(PagePath(s, n).c_str(), F_OK) == 0) ++n;
    return n - 1;
}

// The pages are in place: the folder file and the marker go.
bool FinishCommit(const std::string& folderFile) {
    if (std::remove(folderFile.c_str()) != 0 && errno != ENOENT) {
        LogFileError("remove", folderFile, errno);
        return false;
    }
    if (std::remove(MarkerPath(folderFile).c_str()) != 0 && errno != ENOENT) {
        LogFileError("remove", MarkerPath(folderFile), errno);
        return false;
    }
    return SyncDirectoryOf(folderFile);
}

// Empties a page work file for the next page; false (logged) when it cannot.
bool Empty(std::FILE* f) {
    std::fflush(f);
    std::clearerr(f);
    const bool emptied = ftruncate(fileno(f), 0) == 0;
    if (!emptied) com_Log("VL Error: Unable to empty a page work file: %s", std::strerror(errno));
    std::rewind(f);
    return emptied;
}

// Whether everything written to a page work file reached it.
bool WorkFileIntact(std::FILE* f) {
    if (std::fflush(f) == 0 && !std::ferror(f)) return true;
    com_Log("VL Error: Unable to write a page work file: %s", std::strerror(errno ? errno : EIO));
    return false;
}

class Pager {
public:
    Pager(const PagerSettings& s, std::FILE* index, std::FILE* bodies)
        : s_(s), index_(index), bodies_(bodies) {}

    // Goes on with the last page an earlier run left, or starts page 0.
    void Start() {
        const int last = LastPage(s_);
        if (last >= 0 && LoadPage(PagePath(s_, last))) {
            page_ = last;
            resumed_ = true;
            return;
        }
        if (last >= 0) page_ = last + 1;  // a page not of this form stays as it is
        StartIndex();
    }

    // One message head: the "KX From" line and the three lines after it.
    void AddMessage(const std::string& from, const std::string& subject, const std::string& date,
                    const std::string& third) {
        added_ = true;
        if (onPage_ >= s_.pageSize) {
            WriteHtmlPage(true);
            onPage_ = 0;
            ++page_;
            StartIndex();
        }
        const std::string sender = HeadField(from, kBlockHead.size());
        const std::string subjectText = HeadField(subject, 9);
        const std::string dateText = HeadField(date, 6, 3);
        // Only a "To: " line names the first recipient; the line may also be
        // a cc, bcc or forward line, or the block's "<BR>".
        const std::string to = third.rfind("To: ", 0) == 0 ? HeadField(third, 4) : "";
        if (s_.tableIndex) {
            std::fprintf(index_,
                         "<TR>\n  <TD WIDTH=25%%>%s</TD>\n"
                         "  <TD WIDTH=25%%><A HREF=\"#MSG%d\">%s</A></TD>\n"
                         "  <TD WIDTH=25%%>%s</TD>\n  <TD WIDTH=25%%>%s</TD>\n</TR>\n",
                         dateText.c_str(), onPage_, subjectText.c_str(), sender.c_str(),
                         to.c_str());
        } else {
            std::fprintf(index_, "<A HREF=\"#MSG%d\">%s (from: %s)</A><BR>\n", onPage_,
                         subjectText.c_str(), sender.c_str());
        }
        // The item's mark goes with it into the page, so that a re-run
        // knows the page holds it (PagedItems).
        std::fprintf(bodies_, "%s%d\"></A>From: %s<BR>%s\n", kMessageAnchor.data(), onPage_, sender.c_str(),
                     ItemMark(MarkedItem(from, kBlockHead)).c_str());
        Write(bodies_, subject);
        std::fprintf(bodies_, "Date: %s<BR>\n", dateText.c_str());
        Write(bodies_, third);
        ++onPage_;
    }

    void AddBodyLine(const std::string& line) { Write(bodies_, line); }

    // The last page; a folder without messages still gets page 0, and an
    // earlier run's last page stays as it is when nothing is added to it.
    void Finish() {
        if (resumed_ && !added_) return;
        if (onPage_ > 0 || page_ == 0) WriteHtmlPage(false);
    }

    bool AllWritten() const { return allWritten_; }

    // Puts the pages written under temporary names in place, then removes the
    // folder file. A marker names the pages first, so that a crash in between
    // is finished by the next run (RecoverPaging) and no message ends up both
    // in a page and in the folder file.
    bool Commit(const std::string& folderFile) {
        if (!written_.empty()) {
            const std::string marker = MarkerPath(folderFile);
            const std::string temporary = TemporaryNameFor(marker);
            std::FILE* out = std::fopen(temporary.c_str(), "w");
            if (!out) {
                LogFileError("create", temporary, errno);
                Discard();
                return false;
            }
            std::fprintf(out, "%d %d\n", written_.front(), written_.back());
            if (!CloseFileSynced(out, temporary) || !ReplaceFile(temporary, marker)) {
                std::remove(temporary.c_str());
                Discard();
                return false;
            }
            // From here on the marker stands: a page that cannot be put in
            // place keeps its temporary file for the next run to finish.
            for (int n : written_)
                if (!ReplaceFile(TemporaryNameFor(PagePath(s_, n)), PagePath(s_, n))) return false;
        }
        return FinishCommit(folderFile);
    }

    // Removes the pages written under temporary names.
    void Discard() {
        for (int n : written_) std::remove(TemporaryNameFor(PagePath(s_, n)).c_str());
        written_.clear();
    }

private:
    void StartIndex() {
        if (s_.tableIndex)
            Write(index_,
                  "<TABLE BORDER>\n<TR>\n  <TH WIDTH=25%>Date</TH>\n  <TH WIDTH=25%>Subject</TH>\n"
                  "  <TH WIDTH=25%>From</TH>\n  <TH WIDTH=25%>To</TH>\n</TR>\n");
    }

    void WriteHtmlPage(bool hasNext) {
        if (s_.tableIndex) Write(index_, "</TABLE>\n");
        const std::string base = velcore::PercentEncoded(s_.base, "/");
        const std::string path = TemporaryNameFor(PagePath(s_, page_));
        // A page is written only from work files that hold all they were given.
        const bool intact = WorkFileIntact(index_) && WorkFileIntact(bodies_);
        std::FILE* out = intact ? std::fopen(path.c_str(), "w") : nullptr;
        if (!intact) {
            allWritten_ = false;
        } else if (!out) {
            LogFileError("create page", path, errno);
            allWritten_ = false;
        } else {
            std::fprintf(out,
                         "<HTML>\n<HEAD><META CHARSET=\"UTF-8\"></HEAD>\n<BODY BGCOLOR=\"WHITE\">\n"
                         "<CENTER><H2>%s: %s</H2></CENTER>\n",
                         s_.groupName.c_str(), s_.title.c_str());
            bool copied = CopyFile(index_, out);
            if (page_ > 0)
                std::fprintf(out, "<BR><BR><A HREF=\"%s%d.htm\">Previous messages</A>\n",
                             base.c_str(), page_ - 1);
            if (hasNext)
                std::fprintf(out, "<BR><BR><A HREF=\"%s%d.htm\">Next messages</A>\n", base.c_str(),
                             page_ + 1);
            Write(out, "</P><HR>\n");
            for (int k = onPage_; k < kFillerLines; ++k) Write(out, kBreak);
            Write(out, "<P>\n");
            copied = CopyFile(bodies_, out) && copied;
            if (!copied) com_Log("VL Error: Unable to read the page work files of %s", path.c_str());
            if (CloseFileSynced(out, path) && copied) {
                written_.push_back(page_);
            } else {
                std::remove(path.c_str());
                allWritten_ = false;
            }
        }
        if (!Empty(index_) || !Empty(bodies_)) allWritten_ = false;
    }

    // Reads an earlier run's page back into the work files: its index
    // without the table's end, its message bodies, and how many messages it
    // holds. False when the page is not of the form this pager writes.
    bool LoadPage(const std::string& path) {
        std::FILE* in = std::fopen(path.c_str(), "r");
        if (!in) return false;
        LineReader reader(in);
        std::string line;
        int lineNumber = 0, entries = 0;
        enum { kHead, kIndex, kFiller, kBodies } part = kHead;
        while (reader.Next(line)) {
            if (part == kHead) {
                part = ++lineNumber == kPageHeadLines ? kIndex : kHead;
            } else if (part == kIndex) {
                if (line == kIndexEnd) {
                    part = kFiller;
                } else if (line.rfind(kPageLink, 0) != 0 && line != kTableEnd) {
                    Write(index_, line);
                    entries += line.rfind(kListEntry, 0) == 0 || line.rfind(kTableEntry, 0) == 0;
                }
            } else if (part == kFiller) {
                part = kBodies;
            } else {
                Write(bodies_, line);
            }
        }
        std::fclose(in);
        if (part != kBodies) {
            com_Log("VL Warning: page %s is not one this module wrote; it is kept as it is",
                    path.c_str());
            if (!Empty(index_) || !Empty(bodies_)) allWritten_ = false;
            return false;
        }
        onPage_ = entries;
        return true;
    }

    const PagerSettings& s_;
    std::FILE* index_;
    std::FILE* bodies_;
    int page_ = 0;
    int onPage_ = 0;
    bool allWritten_ = true;
    bool resumed_ = false;      // page_ is an earlier run's last page
    bool added_ = false;        // a message was added in this paging
    std::vector<int> written_;  // pages written under temporary names
};

bool IsBlockHead(const std::string& line) {
    return line.rfind(kBlockHead, 0) == 0 && line.find(kBreak) != std::string::npos;
}

}  // namespace

bool PaginateFolder(const std::string& folderFile, const PagerSettings& settings) {
    if (settings.keepFolderCopy)
        com_fcopy(folderFile.c_str(), (settings.workDir + "htmltemp.tmp").c_str());
    const std::string indexPath = settings.workDir + "TEMP1";
    const std::string bodiesPath = settings.workDir + "TEMP2";
    std::FILE* in = std::fopen(folderFile.c_str(), "r");
    std::FILE* index = std::fopen(indexPath.c_str(), "w+");
    std::FILE* bodies = std::fopen(bodiesPath.c_str(), "w+");
    bool ok = in && index && bodies;
    if (!ok) {
        com_Log("VL Error: Unable to page folder file %s", folderFile.c_str());
    } else {
        Pager pager(settings, index, bodies);
        pager.Start();
        LineReader reader(in);
        std::string line, head[3];
        for (bool first = true; reader.Next(line); first = false) {
            if (first && IsFolderFileHeader(line)) continue;
            if (!IsBlockHead(line)) {
                pager.AddBodyLine(line);
                continue;
            }
            int got = 0;
            bool allHeads = true;
            while (allHeads && got < 3 && reader.Next(head[got]))
                allHeads = head[got++].find(kBreak) != std::string::npos;
            if (got == 3 && allHeads) {
                pager.AddMessage(line, head[0], head[1], head[2]);
                continue;
            }
            // Not a message head after all: its lines stay in the bodies.
            pager.AddBodyLine(line);
            for (int k = 0; k < got; ++k) pager.AddBodyLine(head[k]);
        }
        if (std::ferror(in)) {
            LogFileError("read", folderFile, errno);
            ok = false;
        } else {
            pager.Finish();
            ok = pager.AllWritten();
        }
        if (ok)
            ok = pager.Commit(folderFile);
        else
            pager.Discard();
    }
    if (in) std::fclose(in);
    if (index) std::fclose(index);
    if (bodies) std::fclose(bodies);
    std::remove(indexPath.c_str());
    std::remove(bodiesPath.c_str());
    return ok;
}

std::unordered_set<std::string> PagedItems(const PagerSettings& settings) {
    std::unordered_set<std::string> items;
    const int last = LastPage(settings);
    for (int n = 0; n <= last; ++n) {
        std::FILE* in = std::fopen(PagePath(settings, n).c_str(), "r");
        if (!in) continue;
        LineReader reader(in);
        for (std::string line; reader.Next(line);)
            if (std::string item = MarkedItem(line, kMessageAnchor); !item.empty()) items.insert(std::move(item));
        std::fclose(in);
    }
    return items;
}

bool RecoverPaging(const std::string& folderFile, const PagerSettings& settings) {
    const std::string marker = MarkerPath(folderFile);
    int first = 0, last = -1;
    if (std::FILE* in = std::fopen(marker.c_str(), "r")) {
        const bool read = std::fscanf(in, "%d %d", &first, &last) == 2;
        std::fclose(in);
        if (read && first >= 0 && last >= first) {
            for (int n = first; n <= last; ++n) {
                const std::string page = PagePath(settings, n);
                if (access(TemporaryNameFor(page).c_str(), F_OK) == 0 &&
                    !ReplaceFile(TemporaryNameFor(page), page))
                    return false;
            }
            return FinishCommit(folderFile);
        }
        com_Log("VL Warning: paging marker %s is unreadable; the folder file is paged again",
                marker.c_str());
        std::remove(marker.c_str());
    }
    // Pages an earlier run wrote but never put in place.
    for (int n = std::max(LastPage(settings), 0);
         access(TemporaryNameFor(PagePath(settings, n)).c_str(), F_OK) == 0; ++n)
        std::remove(TemporaryNameFor(PagePath(settings, n)).c_str());
    return true;
}
