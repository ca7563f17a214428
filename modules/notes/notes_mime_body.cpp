/*
 * Builds one MIME message file, msgmime.tmp in the work directory, for a note's native MIME body.
 * WriteMimeBody writes a multipart/mixed message that opens with a multipart/alternative of the
 * text body (converted from LMBCS to UTF-8) and the HTML body, both in base64. File parts that
 * carry a content id follow, each written by AddContentIdMimePart as inline or attachment, as
 * IsBodyImage and IsContentIdAttachment decide. WriteSmimeMimeBody fills the same file name from
 * WriteSmimeBody instead, so the two must not run at once for one work directory. Both remove the
 * file after any failure and then answer an empty path.
 */
#include "notes_mime_body.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "base64.h"
#include "mime_writer.h"
#include "durable_file.h"
#include "notes/notes_lmbcs.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"

namespace {

// The inner boundary differs from the outer one, so the alternatives' closing line ends only that
// level and the file parts still fall inside the mixed part.
constexpr char kBoundary[] = "000-BD2E7F0B-A658-52A5-E9D48E422D7AD412";
constexpr char kAlternative[] = "alt-000-BD2E7F0B-A658-52A5-E9D48E422D7AD412";

// The extension after the name's last dot, without regard to case.
bool HasExtension(const char* name, const char* extension) {
    // Only the text after the last dot counts: "scan.v2.PNG" gives "PNG", which matches "png"; a
    // name with no dot matches nothing.
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, extension) == 0;
}

std::string InlineContentType(const char* name) {
    struct Type {
        const char* extension;
        const char* type;
    };
    static constexpr Type kTypes[] = {{"bmp", "image/bmp"},   {"gif", "image/gif"},  {"png", "image/png"},
                                      {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"pdf", "application/pdf"}};
    for (const Type& t : kTypes)
        if (HasExtension(name, t.extension)) return t.type;
    return "application/octet-stream";
}

// A header parameter or content id: quotes, backslashes and line ends would
// break the header line, so they are left out.
std::string HeaderSafe(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c != '"' && *c != '\\' && *c != '\r' && *c != '\n') out += *c;
    return out;
}

// The text body as UTF-8, in base64.
bool WriteTextAlternative(std::FILE* out, const std::string& textPath, const char* workDir) {
    // WorkDir is joined without a separator, so it must already end with one; the UTF-8 copy is
    // removed again whether or not the part was written.
    const std::string utf8Path = std::string(workDir) + "msgmimetext.tmp";
    // A text file that cannot be opened counts as success, so the alternative then holds the HTML
    // part alone.
    std::FILE* in = std::fopen(textPath.c_str(), "rb");
    if (!in) return true;  // no text body
    std::FILE* utf8 = std::fopen(utf8Path.c_str(), "wb");
    bool ok = utf8 && LmbcsStreamToUtf8(in, utf8);
    std::fclose(in);
    if (utf8 && std::fclose(utf8) != 0) ok = false;
    ok = ok && std::fprintf(out, "--%s\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n", kAlternative) > 0 &&
         WriteBase64Part(out, utf8Path.c_str());
    std::remove(utf8Path.c_str());
    return ok;
}

}  // namespace

bool ForcedAttachment(const char* PartName) {
    static constexpr const char* kCommon[] = {".pdf", ".xls", ".jpg", ".jpeg", ".docx", ".doc", ".xlsx",
                                              ".pptx", ".png", ".rar", ".7z",  ".gz",   ".pck", ".mp4",
                                              ".mp3", ".pps", ".ai",  ".mbd", ".zip",  ".mov", ".flv"};
    // ".pdf" is tested before the setting, so a name holding it is attached even when
    // attachCommonInline is off.
    if (com_FindNoCase(PartName, ".pdf", 0)) return true;
    if (!gNotes.attachCommonInline) return false;
    for (const char* extension : kCommon)
        if (com_FindNoCase(PartName, extension, 0)) return true;
    return false;
}

bool IsBodyImage(const mdat_part* Part) {
    // Both predicates need a file part with a content id and differ only on the marked bit, so no
    // part is both; an unmarked part that ForcedAttachment catches is neither and stays out of the
    // MIME body.
    return Part->PartType == PART_FILE && Part->ContentId[0] && !(Part->PartAux1 & PART_MARKED_ATTACHMENT) &&
           !ForcedAttachment(Part->PartName);
}

bool IsContentIdAttachment(const mdat_part* Part) {
    return Part->PartType == PART_FILE && Part->ContentId[0] && (Part->PartAux1 & PART_MARKED_ATTACHMENT);
}

bool AddContentIdMimePart(std::FILE* Out, const char* PartPath, const char* Boundary, const char* ContentId,
                          const char* PartName, bool Inline) {
    // The part's name is in the client's character set by now; the message
    // carries it as UTF-8.
    std::string utf8;
    // The converted name is used when LMBCS conversion succeeds, else the raw one; the content
    // type still comes from the raw name.
    const std::string name = HeaderSafe(notes::LmbcsToUtf8(PartName, &utf8) ? utf8.c_str() : PartName);
    std::string id = HeaderSafe(ContentId);
    // One outer pair of angle brackets is stripped before they are written back, so "<img1@host>"
    // and "img1@host" both come out as "<img1@host>".
    if (!id.empty() && id.front() == '<') id.erase(0, 1);
    if (!id.empty() && id.back() == '>') id.pop_back();
    return std::fprintf(Out,
                        "--%s\r\nContent-Type: %s; name=\"%s\"\r\nContent-ID: <%s>\r\n"
                        "Content-Disposition: %s; filename=\"%s\"\r\n",
                        Boundary, InlineContentType(PartName).c_str(), name.c_str(), id.c_str(),
                        Inline ? "inline" : "attachment", name.c_str()) > 0 &&
           WriteBase64Part(Out, PartPath);
}

std::string WriteMimeBody(const mdat* Record, const char* WorkDir, const std::string& TextPath,
                          const std::string& HtmlPath, const char* HtmlCharset) {
    const std::string path = std::string(WorkDir) + "msgmime.tmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        LogFileError("create", path, errno);
        return "";
    }
    const std::string charset = HeaderSafe(*HtmlCharset ? HtmlCharset : "utf-8");
    bool ok = std::fprintf(out,
                           "Content-type: multipart/mixed; boundary=\"%s\"\r\n\r\n"
                           "This is a multi-part message in MIME format.\r\n"
                           "--%s\r\nContent-Type: multipart/alternative; boundary=\"%s\"\r\n\r\n",
                           kBoundary, kBoundary, kAlternative) > 0;
    // The text part goes before the HTML part because in multipart/alternative the last part is
    // the preferred one.
    ok = ok && WriteTextAlternative(out, TextPath, WorkDir);
    ok = ok && std::fprintf(out, "--%s\r\nContent-Type: text/html; charset=\"%s\"\r\n", kAlternative,
                            charset.c_str()) > 0 &&
         WriteBase64Part(out, HtmlPath.c_str());
    ok = ok && std::fprintf(out, "--%s--\r\n", kAlternative) > 0;
    // Both nparts and MAX_PARTS bound the loop, and ok in the condition stops it at the first
    // failed part.
    for (int i = 0; ok && i < Record->nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = Record->PartList[i];
        const bool image = part && IsBodyImage(part);
        if (!image && !(part && IsContentIdAttachment(part))) continue;
        char partPath[4096];
        std::snprintf(partPath, sizeof partPath, PART_FILE_FORMAT, WorkDir, Record->Gen, i);
        ok = AddContentIdMimePart(out, partPath, kBoundary, part->ContentId, part->PartName, image);
    }
    ok = ok && std::fprintf(out, "\r\n--%s--\r\n", kBoundary) > 0;
    // Flushing and testing the error flag before the close catch write failures still sitting in
    // the buffer.
    if (std::fflush(out) != 0 || std::ferror(out)) ok = false;
    if (std::fclose(out) != 0) ok = false;
    if (ok) return path;
    com_Log("VL Warning: cannot write the MIME body %s", path.c_str());
    std::remove(path.c_str());
    return "";
}

std::string WriteSmimeMimeBody(const mdat* Record, const char* WorkDir) {
    const std::string path = std::string(WorkDir) + "msgmime.tmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        LogFileError("create", path, errno);
        return "";
    }
    const bool smime = WriteSmimeBody(Record, out, WorkDir);
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    if (std::fclose(out) != 0) ok = false;
    if (smime && ok) return path;
    // A false answer from WriteSmimeBody is not logged here; only a failed flush or close of a
    // written body is.
    if (smime) com_Log("VL Warning: cannot write the MIME body %s", path.c_str());
    std::remove(path.c_str());
    return "";
}
