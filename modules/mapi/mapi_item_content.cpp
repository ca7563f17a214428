#include "mapi_item_content.h"

#include "mapi_body_lines.h"
#include "mapi_handles.h"
#include "mapi_part_fixups.h"
#include "mapi_settings.h"
#include "mapi_stream_copy.h"
#include "mapi/mapi_codepage.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "velcore_rtf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace mapi;

namespace {

constexpr ULONG kContentChunkBytes = 16384;
constexpr ULONG kTransportHeaders = 0x007D001E;

struct BodyStream {
    MapiRef<IStream> stream;
    ULONG tag = 0;
    HRESULT result = S_OK;
};

BodyStream OpenBody(IMessage* message, ULONG tag) {
    BodyStream body;
    body.tag = tag;
    IUnknown* raw = nullptr;
    body.result = message->OpenProperty(tag, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (body.result == MAPI_E_NOT_FOUND && tag == PR_BODY_W) {
        body.result = message->OpenProperty(PR_BODY_A, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw);
        if (body.result == S_OK) body.tag = PR_BODY_A;
    }
    if (body.result == S_OK) body.stream.reset(static_cast<IStream*>(raw));
    return body;
}

// What an HTML body's text shows: UTF-7 runs ("+ADw") and a charset
// declaration of its own, looked for across chunk boundaries.
struct HtmlMarks {
    bool utf7 = false, meta = false;
    std::string tail;

    void See(const std::string& text) {
        const std::string window = tail + text;
        utf7 = utf7 || window.find("+ADw") != std::string::npos;
        meta = meta || com_FindNoCase(window.c_str(), "<meta http", 0) != nullptr;
        tail = window.substr(window.size() > kMarkTail ? window.size() - kMarkTail : 0);
    }
    static constexpr size_t kMarkTail = 9;
};

// Whether a PR_HTML chunk is UTF-16: its first characters are 8-bit ones
// each followed by a zero byte.
bool LooksUtf16(const char* bytes, size_t length) {
    return length >= 6 && bytes[0] != 0 && bytes[1] == 0 && bytes[3] == 0 && bytes[5] == 0;
}

struct BodyCopy {
    bool written = true;
    bool utf16Html = false;
    // The text went through a converter, so the part file holds UTF-8
    // whatever code page the message names.
    bool utf8 = false;
    HtmlMarks marks;
};

// The code page of the message's 8-bit values, as Outlook takes it, for a
// body of bodyTag; 0 when the message does not say (the item's reader logs
// one it does not know). Only an ANSI plain body is read in it, so no other
// body asks.
int AnsiBodyCodePage(IMessage* message, ULONG bodyTag) {
    if (bodyTag != PR_BODY_A) return 0;
    ULONG tags[] = {0x3FFD0003, 0x3FDE0003, 0x3FF10003};  // message and Internet code pages, message locale
    SPropTagArray columns{3, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    message->GetProps(&columns, 0, &count, &raw);
    MapiProps props(raw);
    const auto number = [&](ULONG k) { return raw && k < count && raw[k].ulPropTag == tags[k] ? raw[k].Value.l : 0; };
    return TextCodePage(number(0), number(1), number(2));
}

// Copies the stream's text into the part file as UTF-8 (the ANSI plain body
// read in textCodePage, else in the Windows code page of the record's
// family), then the report's block.
BodyCopy CopyBody(std::FILE* out, BodyStream& body, int codePage, int textCodePage, const ReportFacts& report) {
    const size_t width = BodyLineWidth(body.tag, codePage);
    BodyCopy copy;
    copy.utf8 = body.tag == PR_BODY_W || body.tag == PR_BODY_A;
    bool& ok = copy.written;
    if (body.stream) {
        Utf16Chunks utf16;
        std::optional<CodePageChunks> ansi;
        if (body.tag == PR_BODY_A) {
            const int family = TextCodePage(0, codePage, 0);
            ansi.emplace(KnownCodePage(textCodePage ? textCodePage : family ? family : kWesternCodePage));
        }
        std::vector<char> chunk(kContentChunkBytes);
        bool first = true;
        for (;;) {
            ULONG got = 0;
            if (body.stream->Read(chunk.data(), kContentChunkBytes, &got) != S_OK || got == 0) break;
            if (first && body.tag == PR_HTML) copy.utf16Html = copy.utf8 = LooksUtf16(chunk.data(), got);
            first = false;
            const bool wide = body.tag == PR_BODY_W || copy.utf16Html;
            const std::string text = wide   ? utf16.Convert(chunk.data(), got)
                                     : ansi ? ansi->Convert(chunk.data(), got)
                                            : std::string(chunk.data(), got);
            if (body.tag != PR_BODY_W) copy.marks.See(text);
            ok = WriteBodyLines(out, text, width) && ok;
        }
        ok = WriteBodyLines(out, utf16.Finish(), width) && ok;
        if (ansi) ok = WriteBodyLines(out, ansi->Finish(), width) && ok;
    }
    // The text ends as the body ends: a line end added here would come
    // back as one more with every copy of the message.
    if (report.kind != ReportKind::kNone) ok = WriteBodyLines(out, ReportText(report), width) && ok;
    return copy;
}

// Adds one body part; false when the part could not be added or written.
bool AddBodyPart(mdat* record, BodyStream& body, const char* name, int type, const char* workDir,
                 const ReportFacts& report, int textCodePage) {
    mdat_part* part = com_AllocPart(record);
    if (!part) return false;
    com_strncpy(part->PartName, name, sizeof part->PartName - 1);
    part->PartType = type;
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        com_Log("VL Warning: Error %d on open of %s", errno, path);
        return false;
    }
    const BodyCopy copy = CopyBody(out, body, record->CodePage, textCodePage, report);
    const bool closed = std::fclose(out) == 0;
    ++record->nparts;  // counted even when short, so that the record releases the file
    if (copy.written && closed && type == PART_HTML) {
        // HTML read from UTF-16 is UTF-8 now, whatever it declares itself.
        if (copy.marks.utf7) FixHtmlUtf7(path, workDir);
        if (copy.utf16Html) AddHtmlMetaCharset(path, workDir, CP_UTF8);
        else if (!copy.marks.meta) AddHtmlMetaCharset(path, workDir, record->CodePage);
    }
    if (copy.utf8) com_strncpy(part->Charset, "utf-8", sizeof part->Charset - 1);
    const bool sized = com_GetFileSize(path, &part->Len) != 0;
    if (!copy.written || !closed || !sized) com_Log("VL Warning: unable to write %s", path);
    return copy.written && closed && sized;
}

// Adds a part whose file is `from`, moved (or copied) into place; false when
// no part is left or the file did not get there.
bool AddFilePart(mdat* record, const char* name, int type, const std::string& from, bool move,
                 const char* workDir) {
    mdat_part* part = com_AllocPart(record);
    if (!part) return false;
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
    const bool placed = move ? std::rename(from.c_str(), path) == 0 : com_fcopy(from.c_str(), path) >= 0;
    if (!placed) {
        com_Log("VL Warning: unable to place %s as %s", from.c_str(), path);
        return false;
    }
    com_strncpy(part->PartName, name, sizeof part->PartName - 1);
    part->PartType = type;
    com_GetFileSize(path, &part->Len);
    ++record->nparts;
    return true;
}

// A body stream that did not open, with the low word of its error.
void LogOpenPropertyError(HRESULT result, const char* which) {
    com_Log("VL Warning: Error %lu on OpenProperty (%s)", static_cast<unsigned long>(result & 0xFFFF), which);
}

enum class RtfResult { kNone, kHtml, kAttached, kPartFailed };

// The compressed RTF body: attached as "Message.rtf" under /RTFATTACH,
// otherwise converted into an "HTML Part" when it converts.
RtfResult ReadRtfBody(mdat* record, IMessage* message, const char* workDir) {
    IUnknown* raw = nullptr;
    if (message->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw) != S_OK || !raw)
        return RtfResult::kNone;
    MapiRef<IStream> compressed(static_cast<IStream*>(raw));
    IStream* rawRtf = nullptr;
    if (WrapCompressedRTFStream(compressed.get(), 0, &rawRtf) != S_OK || !rawRtf) return RtfResult::kNone;
    MapiRef<IStream> rtf(rawRtf);
    const std::string file = std::string(workDir) + "htmlpart.tmp";
    if (!CopyStreamToFile(rtf.get(), file.c_str())) {
        std::remove(file.c_str());
        return RtfResult::kNone;
    }
    if (Settings().rtfAttach) {
        const bool added = AddFilePart(record, "Message.rtf", PART_FILE, file, false, workDir);
        std::remove(file.c_str());
        return added ? RtfResult::kAttached : RtfResult::kPartFailed;
    }
    // The converted HTML is UTF-8 whatever code page the message names, and
    // whatever charset the HTML that RTF carried declared; its part and its
    // first META line say so.
    if (com_Convert_RTF(file.c_str(), workDir, nullptr) != RTF_CONVERTED) {
        std::remove(file.c_str());
        return RtfResult::kNone;
    }
    if (!AddHtmlMetaCharset(file.c_str(), workDir, CP_UTF8)) {
        com_Log("VL Warning: unable to write %s", file.c_str());
        std::remove(file.c_str());
        return RtfResult::kPartFailed;
    }
    if (AddFilePart(record, "HTML Part", PART_HTML, file, true, workDir)) {
        mdat_part* part = record->PartList[record->nparts - 1];
        com_strncpy(part->Charset, "utf-8", sizeof part->Charset - 1);
        return RtfResult::kHtml;
    }
    std::remove(file.c_str());
    return RtfResult::kPartFailed;
}

}  // namespace

ULONG HtmlBodyTag(IMessage* Message) {
    SPropTagArray* raw = nullptr;
    if (Message->GetPropList(0, &raw) != S_OK || !raw) return 0;
    MapiProps held(reinterpret_cast<SPropValue*>(raw));
    ULONG tag = 0;
    for (ULONG i = 0; i < raw->cValues; ++i)
        if (raw->aulPropTag[i] == PR_BODY_HTML_A || raw->aulPropTag[i] == PR_HTML) tag = raw->aulPropTag[i];
    return tag;
}

BodyResult ReadBodyPart(mdat* Record, IMessage* Message, ULONG Tag, const char* Name, int Type,
                        const char* WorkDir, const char* Which) {
    BodyStream body = OpenBody(Message, Tag);
    if (body.result != S_OK && body.result != MAPI_E_NOT_FOUND) {
        LogOpenPropertyError(body.result, Which);
        return BodyResult::kPassOver;
    }
    return AddBodyPart(Record, body, Name, Type, WorkDir, ReportFacts{}, AnsiBodyCodePage(Message, body.tag))
               ? BodyResult::kRead
               : BodyResult::kPartFailed;
}

BodyResult ReadBodyParts(mdat* Record, IMessage* Message, const char* WorkDir, const ReportFacts& Report) {
    ULONG html = HtmlBodyTag(Message);
    if (!html || Settings().rtfAttach) {
        const RtfResult rtf = ReadRtfBody(Record, Message, WorkDir);
        if (rtf == RtfResult::kPartFailed) return BodyResult::kPartFailed;
        if (rtf != RtfResult::kNone) html = 0;  // the RTF gave the HTML part, or the plain body follows it
    }
    std::vector<ULONG> tags;
    if (html) tags.push_back(html);
    tags.push_back(PR_BODY_W);
    for (const ULONG tag : tags) {
        BodyStream body = OpenBody(Message, tag);
        if (body.result != S_OK && body.result != MAPI_E_NOT_FOUND) {
            LogOpenPropertyError(body.result, "A");
            return BodyResult::kPassOver;
        }
        // The ANSI plain body read in place of the Unicode one keeps its
        // text type under the name of the HTML part.
        const char* name = body.tag == PR_BODY_W ? "Message Text" : "HTML Part";
        const int type = body.tag == PR_BODY_W || body.tag == PR_BODY_A ? PART_TEXT : PART_HTML;
        if (!AddBodyPart(Record, body, name, type, WorkDir, Report, AnsiBodyCodePage(Message, body.tag)))
            return BodyResult::kPartFailed;
        if (Report.kind != ReportKind::kNone) break;  // a report's text is its first body only
    }
    return BodyResult::kRead;
}

BodyResult ReadInternetHeaders(mdat* Record, IMessage* Message, const char* WorkDir) {
    IUnknown* raw = nullptr;
    if (Message->OpenProperty(kTransportHeaders, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw) != S_OK ||
        !raw)
        return BodyResult::kRead;
    MapiRef<IStream> stream(static_cast<IStream*>(raw));
    const std::string copy = std::string(WorkDir) + "headers.tmp";
    if (!CopyStreamToFile(stream.get(), copy.c_str())) {
        std::remove(copy.c_str());
        com_Log("VL Warning: unable to write the Internet headers of %s", Record->Subject);
        return BodyResult::kPartFailed;
    }
    int size = 0;
    if (!com_GetFileSize(copy.c_str(), &size) || size == 0) {
        std::remove(copy.c_str());
        return BodyResult::kRead;
    }
    if (!AddFilePart(Record, "Internet Headers.txt", PART_HEADERS, copy, true, WorkDir)) {
        std::remove(copy.c_str());
        return BodyResult::kPartFailed;
    }
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, Record->Gen, Record->nparts - 1);
    std::string sender = Record->SenderEmail;
    const long kept = RewriteInternetHeaders(path, WorkDir, sender);
    com_strncpy(Record->SenderEmail, sender.c_str(), sizeof Record->SenderEmail - 1);
    mdat_part* part = Record->PartList[Record->nparts - 1];
    if (!com_GetFileSize(path, &part->Len) || part->Len == 0) {
        com_Log("VL Warning: 0 byte header found, return from GetFileSize=%d (file %s), substituting new length %d",
                part->Len, path, static_cast<int>(kept));
        part->Len = static_cast<int>(kept);
    }
    return BodyResult::kRead;
}
