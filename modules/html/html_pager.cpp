#include "html_pager.h"

#include "html_text.h"
#include "velcore.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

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

void CopyFile(std::FILE* from, std::FILE* to) {
    char buffer[65536];
    size_t n;
    std::rewind(from);
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) std::fwrite(buffer, 1, n, to);
}

void Empty(std::FILE* f) {
    std::fflush(f);
    if (ftruncate(fileno(f), 0) != 0) com_Log("VL Warning: cannot empty a page work file");
    std::rewind(f);
}

class Pager {
public:
    Pager(const PagerSettings& s, std::FILE* index, std::FILE* bodies)
        : s_(s), index_(index), bodies_(bodies) {
        StartIndex();
    }

    // One message head: the "KX From" line and the three lines after it.
    void AddMessage(const std::string& from, const std::string& subject, const std::string& date,
                    const std::string& third) {
        if (onPage_ == s_.pageSize) {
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
        std::fprintf(bodies_, "<A NAME=\"MSG%d\"></A>From: %s<BR>\n", onPage_, sender.c_str());
        Write(bodies_, subject);
        std::fprintf(bodies_, "Date: %s<BR>\n", dateText.c_str());
        Write(bodies_, third);
        ++onPage_;
    }

    void AddBodyLine(const std::string& line) { Write(bodies_, line); }

    // The last page; a folder without messages still gets page 0.
    void Finish() {
        if (onPage_ > 0 || page_ == 0) WriteHtmlPage(false);
    }

    bool AllWritten() const { return allWritten_; }

private:
    void StartIndex() {
        if (s_.tableIndex)
            Write(index_,
                  "<TABLE BORDER>\n<TR>\n  <TH WIDTH=25%>Date</TH>\n  <TH WIDTH=25%>Subject</TH>\n"
                  "  <TH WIDTH=25%>From</TH>\n  <TH WIDTH=25%>To</TH>\n</TR>\n");
    }

    void WriteHtmlPage(bool hasNext) {
        if (s_.tableIndex) Write(index_, "</TABLE>\n");
        const std::string base = UrlEncode(s_.base);
        const std::string path = s_.outputDir + s_.base + std::to_string(page_) + ".htm";
        std::FILE* out = std::fopen(path.c_str(), "w");
        if (!out) {
            com_Log("VL Error: Unable to create page %s", path.c_str());
            allWritten_ = false;
        } else {
            std::fprintf(out,
                         "<HTML>\n<HEAD><META CHARSET=\"UTF-8\"></HEAD>\n<BODY BGCOLOR=\"WHITE\">\n"
                         "<CENTER><H2>%s: %s</H2></CENTER>\n",
                         s_.groupName.c_str(), s_.title.c_str());
            CopyFile(index_, out);
            if (page_ > 0)
                std::fprintf(out, "<BR><BR><A HREF=\"%s%d.htm\">Previous messages</A>\n",
                             base.c_str(), page_ - 1);
            if (hasNext)
                std::fprintf(out, "<BR><BR><A HREF=\"%s%d.htm\">Next messages</A>\n", base.c_str(),
                             page_ + 1);
            Write(out, "</P><HR>\n");
            for (int k = onPage_; k < kFillerLines; ++k) Write(out, kBreak);
            Write(out, "<P>\n");
            CopyFile(bodies_, out);
            if (std::fclose(out) != 0) {
                com_Log("VL Error: Unable to write page %s", path.c_str());
                allWritten_ = false;
            }
        }
        Empty(index_);
        Empty(bodies_);
    }

    const PagerSettings& s_;
    std::FILE* index_;
    std::FILE* bodies_;
    int page_ = 0;
    int onPage_ = 0;
    bool allWritten_ = true;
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
        LineReader reader(in);
        std::string line, head[3];
        while (reader.Next(line)) {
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
        pager.Finish();
        ok = pager.AllWritten();
    }
    if (in) std::fclose(in);
    if (index) std::fclose(index);
    if (bodies) std::fclose(bodies);
    std::remove(indexPath.c_str());
    std::remove(bodiesPath.c_str());
    if (ok) std::remove(folderFile.c_str());
    return ok;
}
