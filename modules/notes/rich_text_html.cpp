// Rich-text records to HTML, one record at a time: text runs in their fonts,
// paragraph breaks, lists, tables, links and section titles. Every field is
// read through the record layout table, so nothing is read past a record.
#include "rich_text_html.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "notes/notes_cd_layout.h"
#include "notes/notes_cd_palette.h"
#include "module_text.h"
#include "notes/notes_rich_text.h"
#include "velcore.h"

using namespace notes;

namespace {

// The longest URL or link comment taken from a record.
constexpr size_t kMaxLinkText = 2000;

const char* const kFaces[] = {"Times New Roman", "Helvetica", "Monotype Sans WT", "Arial", "Courier New", "Helvetica"};

enum Attribute : unsigned { kBold = 1, kItalic = 2, kUnderline = 4, kStrike = 8 };

bool ReadFields(const char* record, WORD type, DWORD length, CDFIELDS* fields) {
    return StoredRecordRead(record, length, type, fields) == NOERROR;
}

std::string_view Variable(const CDFIELDS& fields) { return {fields.Variable, fields.VariableLength}; }

// The text up to the first NUL, at most limit bytes.
std::string_view FirstText(std::string_view bytes, size_t limit = kMaxLinkText) {
    // The text is cut at the first NUL before the limit applies, so bytes after a NUL are never
    // included.
    bytes = bytes.substr(0, bytes.find('\0'));
    return bytes.substr(0, limit);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The size check keeps strncasecmp from reading past the end of text.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A link target a browser would run as script. Browsers skip blanks and
// controls inside the scheme, so those are left out before comparing.
bool IsScriptUrl(std::string_view url) {
    // Only the first 64 bytes are checked. For example, " java\tscript:x" becomes "javascript:x"
    // and matches.
    std::string scheme;
    for (char c : url.substr(0, 64))
        if (static_cast<unsigned char>(c) > 0x20) scheme += c;
    for (std::string_view bad : {"javascript:", "vbscript:", "data:"})
        if (StartsWithNoCase(scheme, bad)) return true;
    return false;
}

void WriteLinkStart(RichTextHtml& html, std::string_view url) {
    WriteHtml(html, "<A HREF=\"");
    // For a script URL, the HREF is written empty while the link text is still written.
    if (!IsScriptUrl(url)) WriteHtmlEscaped(html, url);
    WriteHtml(html, "\">");
}

void WriteBreaks(RichTextHtml& html, int count) {
    for (int i = 0; i < count; ++i) WriteHtml(html, "<br>");
}

bool InPlainFlow(const RichTextHtml& html) {
    return !html.inTable && !html.bulletListOpen && !html.numberedListOpen;
}

// Text bytes: a NUL and the pair 0xB6 0xFF are line breaks, the rest is
// escaped. A multi-byte character never spans records, so none carries over.
void WriteTextBytes(RichTextHtml& html, std::string_view text) {
    html.rawPending = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Break bytes count only while rawPending is 0. WriteHtmlChar sets rawPending inside a
        // multi-byte character, so a 0x00 or 0xB6 byte within one is copied unchanged.
        if (html.rawPending == 0 && byte == 0x00) {
            WriteHtml(html, "<br>");
        } else if (html.rawPending == 0 && byte == 0xB6 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xFF) {
            WriteHtml(html, "<br>");
            ++i;
        } else {
            WriteHtmlChar(html, byte);
        }
    }
    html.rawPending = 0;
}

void OnPabDefinition(RichTextHtml& html, const CDFIELDS& f) {
    // Definitions beyond kMaxParagraphStyles are ignored. References to them then find no style
    // and change no list.
    if (html.styleCount >= kMaxParagraphStyles) return;
    const DWORD flags = CdFieldValue(&f, "Flags");
    html.styles[html.styleCount++] = ParagraphStyle{static_cast<WORD>(CdFieldValue(&f, "PABID")),
                                                    (flags & PABFLAG_BULLET) != 0, (flags & PABFLAG_NUMBERED) != 0};
}

void OnPabReference(RichTextHtml& html, const CDFIELDS& f) {
    const WORD id = static_cast<WORD>(CdFieldValue(&f, "PABID"));
    const ParagraphStyle* end = html.styles + html.styleCount;
    const ParagraphStyle* style = std::find_if(static_cast<const ParagraphStyle*>(html.styles), end, [id](const ParagraphStyle& s) { return s.id == id; });
    // A style switch both opens and closes lists. For example, a bullet style met while a numbered
    // list is open writes "<ul>" and then "</ol>".
    if (style == end) return;
    if (style->bullet && !html.bulletListOpen) WriteHtml(html, "<ul>\n"), html.bulletListOpen = true;
    if (style->numbered && !html.numberedListOpen) WriteHtml(html, "<ol>\n"), html.numberedListOpen = true;
    if (!style->bullet && html.bulletListOpen) WriteHtml(html, "</ul>\n"), html.bulletListOpen = false;
    if (!style->numbered && html.numberedListOpen) WriteHtml(html, "</ol>\n"), html.numberedListOpen = false;
}

void OnText(RichTextHtml& html, const char* record, const CDFIELDS& f) {
    // The four font-id bytes are read at offset 4 of the record: face, attribute bits, palette
    // colour index and point size.
    const unsigned attributes = WriteFontTags(html, reinterpret_cast<const unsigned char*>(record) + 4);
    // Pending paragraph breaks are written only outside tables and lists. In all cases they are
    // then dropped.
    if (InPlainFlow(html)) WriteBreaks(html, html.pendingBreaks);
    html.pendingBreaks = 0;
    WriteTextBytes(html, Variable(f));
    if (attributes & kBold) WriteHtml(html, "</B>");
    if (attributes & kItalic) WriteHtml(html, "</I>");
    if (attributes & kUnderline) WriteHtml(html, "</U>");
    if (attributes & kStrike) WriteHtml(html, "</STRIKE>");
    WriteHtml(html, "</font></span>\n");
    if (html.bulletListOpen || html.numberedListOpen) WriteHtml(html, "</li>");
}

void OnTableCell(RichTextHtml& html, const CDFIELDS& f) {
    const DWORD flags = CdFieldValue(&f, "Flags");
    // When both bits are set, middle wins over bottom.
    const char* valign = (flags & 0x20) ? "middle" : (flags & 0x80) ? "bottom" : "top";
    // Each margin is divided by 20 before subtracting. For example, RightMargin 2880 and
    // LeftMargin 1440 give 144 - 72 = 72.
    const int width = static_cast<int>(CdFieldValue(&f, "RightMargin") / 20) -
                      static_cast<int>(CdFieldValue(&f, "LeftMargin") / 20);
    const int row = static_cast<int>(CdFieldValue(&f, "Row"));
    // Each table depth has its own marker. A cell whose Row differs from the last one seen at that
    // depth opens a new row.
    int& marker = html.rowMarker[html.tableDepth];
    if (row != marker) {
        WriteHtml(html, "<TR>\n");
        marker = row;
    }
    char tag[80];
    std::snprintf(tag, sizeof tag, "<TD width='%d' valign='%s'>\n", width, valign);
    WriteHtml(html, tag);
}

// A document link: Notes://server/replica/view/note with the server's
// common name from the hint behind the comment.
void OnLinkExport(RichTextHtml& html, const char* record, const CDFIELDS& f) {
    const std::string_view rest = Variable(f);
    const std::string_view comment = FirstText(rest);
    const size_t nul = rest.find('\0');
    const std::string_view hint = nul == std::string_view::npos ? std::string_view() : FirstText(rest.substr(nul + 1));
    std::string_view server;
    // For example, the hint "CN=Mail1/O=Org" gives the server "Mail1". Without "CN=", the server
    // part of the URL stays empty.
    for (size_t i = 0; i + 3 <= hint.size(); ++i)
        if (strncasecmp(hint.data() + i, "CN=", 3) == 0) {
            server = hint.substr(i + 3);
            server = server.substr(0, server.find('/'));
            break;
        }
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    // FormatIdHex reads eight bytes ending at last. So hex(11) covers bytes 4 to 11 of the record.
    const auto hex = [bytes](unsigned last) {
        char text[17];
        FormatIdHex(bytes + last, text);
        return std::string(text);
    };
    // The replica id ends at byte 11, the view's halves at 19 and 27, the
    // note's at 35 and 43.
    const std::string url = "Notes://" + std::string(server) + "/" + hex(11) + "/" + hex(19) + hex(27) + "/" +
                            hex(35) + hex(43);
    WriteLinkStart(html, url);
    WriteHtmlEscaped(html, comment);
    WriteHtml(html, "</A>\n");
}

void OnBar(RichTextHtml& html, const CDFIELDS& f) {
    WriteHtml(html, "<div><HR><U>");
    WriteTextBytes(html, Variable(f));
    WriteHtml(html, "</U></div>\n");
}

void CloseImageFile(RichTextHtml& html) {
    if (!html.imageFile) return;
    if (CountedFclose(html.imageFile) != 0) html.writeFailed = true;
    html.imageFile = nullptr;
}

void WriteImageTag(RichTextHtml& html, const std::string& name, DWORD height, DWORD width) {
    char tag[200];
    std::snprintf(tag, sizeof tag, "<img src=\"cid:%s@01C77B50.1E294610\" height=\"%u\" width=\"%u\" border=\"0\">\n",
                  name.c_str(), static_cast<unsigned>(height), static_cast<unsigned>(width));
    WriteHtml(html, tag);
}

// An image stored in its own format: its tag now, its data from the segments
// that follow, into "image_N.ext" in the work directory.
void OnImageHeader(RichTextHtml& html, const CDFIELDS& f) {
    // ImageType 0 is treated as 1. Types 1 to 3 map to gif, jpg and bmp; anything above 3 maps to
    // "bin". For example, ImageType 2 names "image_N.jpg".
    const DWORD type = std::max<DWORD>(CdFieldValue(&f, "ImageType"), 1);
    const int kind = type <= 3 ? static_cast<int>(type) - 1 : 3;
    const std::string name = "image_" + std::to_string(html.imageCount) + "." + kImageExtensions[kind];
    html.imageKinds.push_back(kind);
    ++html.imageCount;
    WriteImageTag(html, name, CdFieldValue(&f, "Height"), CdFieldValue(&f, "Width"));
    // A previous image file whose segments did not all arrive is closed here, before its handle is
    // replaced.
    CloseImageFile(html);
    html.imagePath = html.workDir + name;
    html.imageFile = CountedFopen(html.imagePath.c_str(), "wb");
    if (!html.imageFile) com_Log("debug: cannot open %s", html.imagePath.c_str());
    html.imageSegmentsAnnounced = CdFieldValue(&f, "SegCount");
    html.imageSegments = 0;
}

void OnImageSegment(RichTextHtml& html, const CDFIELDS& f) {
    if (!html.imageFile) return;
    // DataSize limits the bytes written, and substr also clamps it to the record's variable part.
    const std::string_view data = Variable(f).substr(0, CdFieldValue(&f, "DataSize"));
    if (std::fwrite(data.data(), 1, data.size(), html.imageFile) != data.size()) html.writeFailed = true;
    // The file closes once the announced segment count is reached. With SegCount 0, it closes
    // after the first segment.
    if (++html.imageSegments >= html.imageSegmentsAnnounced) CloseImageFile(html);
}

bool IsBitmapRecord(WORD type) {
    return type == SIG_CD_BITMAPHEADER || type == SIG_CD_BITMAPSEGMENT || type == SIG_CD_COLORTABLE ||
           type == SIG_CD_PATTERNTABLE || type == SIG_CD_TRANSPARENTTABLE;
}

void FinishPendingBitmap(RichTextHtml& html) {
    if (!html.bitmap) return;
    if (FeedBitmapRecord(html.bitmap, 0, nullptr, 0, html.bitmapPath.c_str(), html.imageQuality) != 0)
        com_Log("VL Info: unable to convert image to jpeg (2)");
    FreeBitmapState(html.bitmap);
}

// A Notes bitmap: its tag at the header, its records collected until a
// record of another kind finishes it as a JPEG file.
void OnBitmapRecord(RichTextHtml& html, const char* record, WORD type, DWORD length) {
    if (type == SIG_CD_BITMAPHEADER) {
        // Past kMaxImages the header gets no tag and no new file name, but its records are still
        // fed to the collector below.
        if (html.imageCount >= kMaxImages) return;
        CDFIELDS f;
        if (StoredRecordRead(record, length, type, &f) == NOERROR) {
            const std::string name = "image_" + std::to_string(html.imageCount) + ".jpg";
            html.imageKinds.push_back(1);
            ++html.imageCount;
            html.bitmapPath = html.workDir + name;
            WriteImageTag(html, name, CdFieldValue(&f, "Height"), CdFieldValue(&f, "Width"));
        }
    }
    // The bitmap collector is created on the first bitmap record after the last one finished or
    // was freed.
    if (!html.bitmap) html.bitmap = std::make_unique<BitmapState>();
    if (FeedBitmapRecord(html.bitmap, type, record, length, html.bitmapPath.c_str(), html.imageQuality) != 0)
        com_Log("VL Info: unable to convert image to jpeg (1)");
}

// Writes the record's HTML; answers false for the records that leave a
// pending bitmap pending (an empty text run, an image past the limit).
bool Render(RichTextHtml& html, const char* record, WORD type, DWORD length) {
    CDFIELDS f;
    // An unreadable record writes nothing but answers true, so it still finishes a pending bitmap.
    if (!ReadFields(record, type, length, &f)) return true;
    switch (type) {
    case SIG_CD_PABDEFINITION: OnPabDefinition(html, f); break;
    case SIG_CD_PABREFERENCE: OnPabReference(html, f); break;
    case SIG_CD_TEXT:
    case SIG_CD_TEXT2:
        if (f.VariableLength == 0) return false;
        OnText(html, record, f);
        break;
    // Breaks are only counted here. They are written before the next text run or at a
    // SIG_CD_BEGIN.
    case SIG_CD_PARAGRAPH: ++html.pendingBreaks; break;
    case SIG_CD_BEGIN:
        if (InPlainFlow(html) && html.pendingBreaks > 0) {
            WriteBreaks(html, html.pendingBreaks);
            html.pendingBreaks = 0;
        }
        break;
    case SIG_CD_TABLEBEGIN:
        WriteHtml(html, "<TABLE>\n");
        if (CdFieldValue(&f, "Flags") & 0x0002)
            WriteHtml(html, "<style>table, th, td{border: 1px solid black;}</style>\n");
        // A marker of -1 makes the table's first cell open a row, because any row number other
        // than -1 differs from it.
        html.rowMarker[html.tableDepth] = -1;
        html.inTable = true;
        break;
    case SIG_CD_TABLECELL:
    case SIG_CD_NESTEDTABLECELL: OnTableCell(html, f); break;
    case SIG_CD_TABLEEND:
        WriteHtml(html, "</TABLE>\n");
        html.inTable = false;
        break;
    case SIG_CD_NESTEDTABLEBEGIN:
        WriteHtml(html, "<TABLE>\n");
        // Depth is clamped, so levels past kMaxTableDepth - 1 share the last row marker.
        html.tableDepth = std::min(html.tableDepth + 1, kMaxTableDepth - 1);
        html.rowMarker[html.tableDepth] = -1;
        break;
    case SIG_CD_NESTEDTABLEEND:
        WriteHtml(html, "</TABLE>\n");
        html.tableDepth = std::max(html.tableDepth - 1, 0);
        break;
    case SIG_CD_HOTSPOTBEGIN:
    case SIG_CD_V4HOTSPOTBEGIN: {
        const DWORD kind = CdFieldValue(&f, "Type");
        const std::string_view data = Variable(f).substr(0, CdFieldValue(&f, "DataLength"));
        if (type == SIG_CD_HOTSPOTBEGIN && kind == 4) {
            WriteLinkStart(html, FirstText(data));
        } else if (type == SIG_CD_V4HOTSPOTBEGIN && kind == 11) {
            const std::string_view url = FirstText(data);
            WriteLinkStart(html, StartsWithNoCase(url, "http") ? std::string(url) : "http://" + std::string(url));
        }
        break;
    }
    case SIG_CD_HOTSPOTEND:
    case SIG_CD_V4HOTSPOTEND: WriteHtml(html, "</A>\n"); break;
    case SIG_CD_LINKEXPORT2: OnLinkExport(html, record, f); break;
    case SIG_CD_LINK:
        WriteHtml(html, "<A HREF=><FONT color=blue size=3><U>");
        WriteHtmlEscaped(html, FirstText(Variable(f)));
        WriteHtml(html, "</U></FONT></A>");
        break;
    case SIG_CD_BAR: OnBar(html, f); break;
    case SIG_CD_TEXTEFFECT: {
        const std::string_view text = Variable(f);
        // The offset is clamped to the text size so substr cannot throw, and substr clamps
        // TextLength.
        const size_t offset = std::min<size_t>(CdFieldValue(&f, "TextOffset"), text.size());
        WriteTextBytes(html, text.substr(offset, CdFieldValue(&f, "TextLength")));
        break;
    }
    case SIG_CD_IMAGEHEADER:
        if (html.imageCount >= kMaxImages) return false;
        OnImageHeader(html, f);
        break;
    case SIG_CD_IMAGESEGMENT: OnImageSegment(html, f); break;
    default: break;
    }
    return true;
}

}  // namespace

void ResetHtmlMessage(RichTextHtml& html, std::FILE* out, const char* workDir) {
    // The image file is closed before the reset, because the reset would otherwise drop its handle
    // while it is still open.
    CloseImageFile(html);
    html = RichTextHtml{};
    html.out = out;
    html.workDir = workDir ? workDir : "";
}

void EndRichTextItem(RichTextHtml& html) {
    FinishPendingBitmap(html);
    CloseImageFile(html);
}

void ResetParagraphStyles(RichTextHtml& html) {
    std::fill(std::begin(html.styles), std::end(html.styles), ParagraphStyle{});
    html.styleCount = 0;
}

unsigned WriteFontTags(RichTextHtml& html, const unsigned char fontId[4]) {
    // A face index outside kFaces falls back to index 0.
    const unsigned face = fontId[0] < std::size(kFaces) ? fontId[0] : 0;
    const unsigned attributes = fontId[1];
    char tags[160];
    std::snprintf(tags, sizeof tags, "<span style=\"font-size:%dpt;color:#%06X;\"><font face=\"%s\">", fontId[3],
                  static_cast<unsigned>(CdPaletteColour(fontId[2])), kFaces[face]);
    // Inside a list, each run opens its own "<li>", which OnText closes after the run.
    if (html.bulletListOpen || html.numberedListOpen) WriteHtml(html, "<li>");
    WriteHtml(html, tags);
    if (attributes & kBold) WriteHtml(html, "<B>");
    if (attributes & kItalic) WriteHtml(html, "<I>");
    if (attributes & kUnderline) WriteHtml(html, "<U>");
    if (attributes & kStrike) WriteHtml(html, "<STRIKE>");
    return attributes;
}

STATUS CDRecordToHtml(const char* record, WORD recordType, DWORD recordLength, void* context) {
    auto* html = static_cast<RichTextHtml*>(context);
    if (!html || !record) return NOERROR;
    // Bitmap records only feed the collector. Any other record is rendered first, and it finishes
    // a pending bitmap unless Render answers false.
    if (IsBitmapRecord(recordType))
        OnBitmapRecord(*html, record, recordType, recordLength);
    else if (Render(*html, record, recordType, recordLength))
        FinishPendingBitmap(*html);
    // The answer is always NOERROR, so the walk goes on past records that could not be read.
    return NOERROR;
}
