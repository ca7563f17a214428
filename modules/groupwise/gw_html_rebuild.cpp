#include "gw_html_rebuild.h"

#include "gw_part_files.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "header_part_fields.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr size_t kCharsetMax = 32;
constexpr int kHtmlLookAhead = 10;
constexpr size_t kMaxContentIds = 499;

// The next whole line without its CR and LF; false at the end of the file.
bool ReadLine(std::FILE* File, std::string* Line) {
    Line->clear();
    int c = 0;
    while ((c = std::getc(File)) != EOF && c != '\n') Line->push_back(static_cast<char>(c));
    if (c == EOF && Line->empty()) return false;
    if (!Line->empty() && Line->back() == '\r') Line->pop_back();
    return true;
}

// The next line with the continuation lines folded under it, joined by a
// blank: a parameter such as the boundary often sits on a continuation line.
// An empty line (the end of a header block) takes none.
bool ReadUnfolded(std::FILE* File, std::string* Line) {
    if (!ReadLine(File, Line)) return false;
    if (Line->empty()) return true;
    std::string more;
    int c;
    while ((c = std::getc(File)) == ' ' || c == '\t') {
        ReadLine(File, &more);
        Line->push_back(' ');
        Line->append(more);
    }
    if (c != EOF) std::ungetc(c, File);
    return true;
}

bool HasNoCase(const std::string& Text, const char* Pattern) { return com_FindNoCase(Text.c_str(), Pattern, 0); }

// The value after Key= on a header line: cut at ';' (or a quote after an
// opening one), without quotes; empty when the line has none.
std::string ParameterOf(const std::string& Line, const char* Key) {
    const char* at = com_FindNoCase(Line.c_str(), Key, 0);
    if (!at) return {};
    std::string value(at + std::strlen(Key));
    if (!value.empty() && value[0] == '"') {
        value.erase(0, 1);
        value = value.substr(0, value.find('"'));
    } else {
        value = value.substr(0, value.find(';'));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    return value;
}

struct MimeScan {
    bool htmlHeader = false, multipart = false, quotedPrintable = false, base64 = false;
    std::string charset;
    std::vector<std::string> boundaries;  // every multipart boundary declared so far
};

// Notes the transfer encoding a header line names.
void NoteEncoding(const std::string& Line, MimeScan& Scan) {
    if (HasNoCase(Line, "quoted-printable")) Scan.quotedPrintable = true;
    if (HasNoCase(Line, "encoding: base64") || HasNoCase(Line, "encoding:base64")) Scan.base64 = true;
}

// Notes what one header line says about the body.
void NoteHeader(const std::string& Line, MimeScan& Scan) {
    if (StartsNoCase(Line, "Content-Type: text/html")) Scan.htmlHeader = true;
    if (StartsNoCase(Line, "Content-Type: multi")) Scan.multipart = true;
    NoteEncoding(Line, Scan);
    if (const std::string charset = ParameterOf(Line, "charset="); !charset.empty())
        Scan.charset = std::string(CutUtf8(charset, kCharsetMax));
    if (const std::string boundary = ParameterOf(Line, "boundary="); !boundary.empty())
        Scan.boundaries.push_back("--" + boundary);
}

bool IsBoundary(const std::string& Line, const MimeScan& Scan) {
    for (const std::string& b : Scan.boundaries)
        if (Line.compare(0, b.size(), b) == 0) return true;
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Quoted-printable: "=XY" becomes its byte; an '=' without two hexadecimal
// digits stays as it is. Soft says whether the line ended in a soft break.
std::string DecodeQuotedPrintable(const std::string& Line, bool* Soft) {
    *Soft = !Line.empty() && Line.back() == '=';
    const size_t end = *Soft ? Line.size() - 1 : Line.size();
    std::string out;
    out.reserve(end);
    for (size_t i = 0; i < end; ++i) {
        if (Line[i] == '=' && i + 2 < end) {
            const int high = HexValue(Line[i + 1]), low = HexValue(Line[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(Line[i]);
    }
    return out;
}

// Positions Source at the HTML body and notes its encoding; false when the
// MIME text holds none.
bool FindHtml(std::FILE* Source, MimeScan& Scan) {
    if (!Scan.multipart && Scan.htmlHeader) return true;
    std::string line;
    // The encoding named by the lines since the last boundary or empty line:
    // a part's Content-Transfer-Encoding may come before its Content-Type.
    MimeScan block;
    while (ReadUnfolded(Source, &line)) {
        if (line.empty() || IsBoundary(line, Scan)) {
            block = {};
            continue;
        }
        if (StartsNoCase(line, "Content-Type: multi")) NoteHeader(line, Scan);
        if (!StartsNoCase(line, "Content-Type: text/html")) {
            NoteEncoding(line, block);
            continue;
        }
        // The HTML part's own headers, before and after this line, tell its
        // charset and encoding.
        Scan.quotedPrintable = block.quotedPrintable;
        Scan.base64 = block.base64;
        Scan.charset.clear();
        do NoteHeader(line, Scan);
        while (ReadUnfolded(Source, &line) && !line.empty());
        GW_DEBUG("debug: html content found");
        GW_DEBUG("debug: after part headers, base64=%d", Scan.base64 ? 1 : 0);
        return true;
    }
    return false;
}

// Copies the base64 lines that follow into a work file and decodes it;
// the decoded file, opened for reading, or null.
std::FILE* DecodedBase64(std::FILE* Source, const std::string& WorkDir) {
    const std::string path = WorkDir + "gwbase64.tmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return nullptr;
    std::string line;
    bool ok = true;
    while (ReadLine(Source, &line) && !line.empty() && line[0] != '-')
        ok = ok && std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fputc('\n', out) != EOF;
    if (std::fclose(out) != 0 || !ok || com_convert_base64(path.c_str(), WorkDir.c_str()) != 0) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

// Writes the HTML from Source to Path; true when the HTML is complete.
bool WriteHtml(std::FILE* Source, const MimeScan& Scan, bool Decoded, const std::string& Path) {
    std::FILE* out = std::fopen(Path.c_str(), "wb");
    if (!out) return false;
    const std::string charset = Scan.charset.empty() ? "UTF-8" : Scan.charset;
    bool ok = std::fprintf(out, "<META http-equiv=\"Content-Type\" content=\"text/html; charset=%s\">\n",
                           charset.c_str()) > 0;
    std::deque<std::string> ahead;
    std::string line;
    bool ownHtml = false;
    while (static_cast<int>(ahead.size()) < kHtmlLookAhead && ReadLine(Source, &line)) {
        ahead.push_back(line);
        if (HasNoCase(line, "<html")) {
            ownHtml = true;
            break;
        }
    }
    if (!ownHtml) ok = ok && std::fputs("<html>\n", out) != EOF;
    bool complete = false;
    const bool quoted = Scan.quotedPrintable && !Decoded;
    // The line break before a boundary line is the boundary's: each line's
    // break is written once another line follows.
    bool heldBreak = false;
    bool atBoundary = false;
    while (!complete && (!ahead.empty() || ReadLine(Source, &line))) {
        if (!ahead.empty()) {
            line = std::move(ahead.front());
            ahead.pop_front();
        }
        if (!Decoded && IsBoundary(line, Scan)) {
            atBoundary = true;
            break;
        }
        if (heldBreak) ok = ok && std::fputc('\n', out) != EOF;
        bool soft = false;
        const std::string text = quoted ? DecodeQuotedPrintable(line, &soft) : line;
        ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        heldBreak = !soft;
        if (HasNoCase(line, "</html")) complete = true;
    }
    if (heldBreak && !atBoundary) ok = ok && std::fputc('\n', out) != EOF;
    if (!ownHtml) {
        ok = ok && std::fputs("</html>\n", out) != EOF;
        complete = true;
    }
    if (std::fclose(out) != 0) ok = false;
    return ok && complete;
}

// Path's file copied over Target; false when the copy failed.
bool CopyOver(const std::string& Path, const std::string& Target) {
    if (com_fcopy(Path.c_str(), Target.c_str()) >= 0) return true;
    com_Log("VL Warning: Unable to write %s", Target.c_str());
    return false;
}

void UseHtml(mdat* Record, const char* WorkDir, int HtmlIndex, const std::string& HtmlPath,
             const std::string& Charset) {
    mdat_part* part = nullptr;
    std::string target;
    if (HtmlIndex >= 0) {
        part = Record->PartList[HtmlIndex];
        target = PartFilePath(WorkDir, Record, HtmlIndex);
    } else {
        GW_DEBUG("debug: creating new html part from mime.822");
        part = com_AllocPart(Record);
        if (!part) return;
        part->PartType = PART_HTML;
        PutUtf8(part->PartName, sizeof part->PartName, "Text.htm");
        target = PartFilePath(WorkDir, Record, Record->nparts);
    }
    if (!CopyOver(HtmlPath, target)) {
        if (HtmlIndex < 0) *part = {};
        return;
    }
    if (HtmlIndex < 0) ++Record->nparts;
    part->Len = PartFileSize(target);
    PutUtf8(part->Charset, sizeof part->Charset, Charset);
    char charset[64];
    com_strncpy(charset, Charset.c_str(), sizeof charset - 1);
    Record->CodePage = com_iso_codepage(0, charset, sizeof charset);
}

}  // namespace

bool StartsNoCase(const std::string& Text, const char* Prefix) {
    return !strncasecmp(Text.c_str(), Prefix, std::strlen(Prefix));
}

void CutMime(mdat* Record, const char* WorkDir) {
    int headers = -1, html = -1;
    for (int i = 0; i < Record->nparts; ++i) {
        if (IsMessageHeaderBlock(Record->PartList[i])) headers = i;
        if (Record->PartList[i]->PartType == PART_HTML) html = i;
    }
    if (headers < 0) return;
    const std::string work = WorkDir;
    const std::string headersPath = PartFilePath(WorkDir, Record, headers);
    const std::string newMime = work + "newmime.tmp", newHtml = work + "newhtml.tmp";
    std::FILE* in = std::fopen(headersPath.c_str(), "rb");
    if (!in) return;
    std::FILE* mime = std::fopen(newMime.c_str(), "wb");
    if (!mime) {
        std::fclose(in);
        return;
    }
    MimeScan scan;
    std::string line;
    bool ok = true;
    while (ReadLine(in, &line) && !line.empty()) {
        NoteHeader(line, scan);
        ok = ok && std::fwrite(line.data(), 1, line.size(), mime) == line.size() && std::fputc('\n', mime) != EOF;
    }
    if (std::fclose(mime) != 0) ok = false;
    GW_DEBUG("debug: html_header=%d, base64=%d", scan.htmlHeader ? 1 : 0, scan.base64 ? 1 : 0);
    bool complete = false;
    if (ok && FindHtml(in, scan)) {
        if (scan.base64) {
            if (std::FILE* decoded = DecodedBase64(in, work)) {
                complete = WriteHtml(decoded, scan, true, newHtml);
                std::fclose(decoded);
            }
        } else {
            complete = WriteHtml(in, scan, false, newHtml);
        }
    }
    std::fclose(in);
    if (ok && CopyOver(newMime, headersPath)) Record->PartList[headers]->Len = PartFileSize(headersPath);
    std::remove(newMime.c_str());
    if (complete) UseHtml(Record, WorkDir, html, newHtml, scan.charset.empty() ? "UTF-8" : scan.charset);
    std::remove(newHtml.c_str());
}

int ScanForcid(mdat* Record, const char* WorkDir) {
    int html = -1;
    for (int i = 0; i < Record->nparts && html < 0; ++i)
        if (Record->PartList[i]->PartType == PART_HTML) html = i;
    if (html < 0) return 0;
    std::FILE* file = std::fopen(PartFilePath(WorkDir, Record, html).c_str(), "rb");
    if (!file) return 0;
    std::string text;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    std::vector<std::string> ids;
    for (size_t at = 0; ids.size() < kMaxContentIds;) {
        const char* found = com_FindNoCase(text.c_str() + at, "cid:", 1);
        if (!found) break;
        const size_t start = static_cast<size_t>(found - text.c_str());
        at = start + 4;
        if (start == 0 || (text[start - 1] != '"' && text[start - 1] != '=')) continue;
        std::string id;
        for (size_t i = at; i < text.size() && text[i] != '"' && text[i] != '>'; ++i)
            if (text[i] != '\r' && text[i] != '\n') id.push_back(text[i]);
        if (id.empty()) continue;
        bool known = false;
        for (const std::string& seen : ids) known = known || seen == id;
        if (!known) ids.push_back(id);
    }
    if (ids.empty()) return 0;
    size_t next = 0;
    for (int i = 0; i < Record->nparts && next < ids.size(); ++i) {
        mdat_part* part = Record->PartList[i];
        if (part->PartType != PART_FILE) continue;
        PutUtf8(part->ContentId, sizeof part->ContentId, ids[next++]);
    }
    return 1;
}
