// "ImportHtmlTextFile": an HTML file, read with libxml2's HTML parser, as a
// file of records: text runs with their fonts, paragraphs and line breaks,
// lists, tables with cell widths, URL hotspots and images named by a file
// beside the HTML. Scripts, styles and comments are left out.
#include <libxml/HTMLparser.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cd_writer.h"
#include "html_text.h"
#include "html_style.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_cd_palette.h"
#include "notes/notes_client_libraries.h"
#include "notes/notes_lmbcs.h"
#include "rich_text_records.h"
#include "runtime.h"

namespace notes {
namespace {

// At 0xFFFF - 8 = 65527 bytes, this is the size FlushRun uses to cut a longer run into several
// text records.
constexpr size_t kTextChunk = 0xFFFF - 8;  // the longest text of one word-form record
// Image files are copied in segment records of at most this many bytes: a 25000-byte file becomes
// segments of 10240, 10240 and 4520 bytes.
constexpr size_t kImageSegmentBytes = 10240;
// The right margin given to a table cell that has no usable width attribute.
constexpr DWORD kDefaultCellTwips = 1440 * 2;
// Paragraph styles of our own: plain, bullet and numbered list items.
constexpr WORD kPlainStyle = 1, kBulletStyle = 2, kNumberStyle = 3;

// Matches the tag name without regard to case, so <P> and <p> both match; text and comment nodes
// never match.
bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool NamedAny(const xmlNode* node, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (Named(node, n)) return true;
    return false;
}

// Gives an empty string when the attribute is absent, and frees the copy that libxml2 returns.
std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Accepts a non-negative integer, optionally followed by exactly "px": "120" and "120px" both give
// 120, while "50%", "12em", "-5" or an empty value give nothing.
std::optional<unsigned> PixelAttribute(const xmlNode* node, const char* name) {
    std::string text = Attribute(node, name);
    unsigned n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end == text.data() || (end != text.data() + text.size() && std::string_view(end) != "px"))
        return std::nullopt;
    return n;
}

// Walks a parsed HTML tree depth-first and writes rich text records through out_ in document
// order. Text is gathered in run_ under one RunFont and written only when the font changes or a
// paragraph, link, image or table intervenes. Paragraph and style records are written lazily by
// Begin, so they appear only before real content.
class HtmlToRecords {
public:
    // directory: where images are read; none leaves images out.
    HtmlToRecords(CdWriter& out, std::optional<std::string> directory) : out_(out), directory_(std::move(directory)) {}

    // Declares the three paragraph styles first so later style references can name them, then
    // converts the tree and writes any text still held in run_.
    void Document(xmlNode* root) {
        for (WORD id : {kPlainStyle, kBulletStyle, kNumberStyle})
            Put(MakeCdRecord(SIG_CD_PABDEFINITION,
                             {{"PABID", id},
                              {"Flags", id == kBulletStyle ? PABFLAG_BULLET : id == kNumberStyle ? PABFLAG_NUMBERED : 0}}));
        Children(root, RunFont{});
        FlushRun();
    }

private:
    void Put(const std::string& record) { out_.Put(record); }

    void Children(xmlNode* node, const RunFont& font) {
        for (xmlNode* child = node->children; child; child = child->next) Node(child, font);
    }

    // font is a copy, so what Font adds for this element reaches only its descendants and not its
    // siblings.
    void Node(xmlNode* node, RunFont font) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            Text(reinterpret_cast<const char*>(node->content), font);
            return;
        }
        if (node->type != XML_ELEMENT_NODE) return;  // comments, processing instructions
        // These elements are skipped together with all their children.
        if (NamedAny(node, {"script", "style", "head", "title", "noscript", "template"})) return;
        Font(node, &font);
        // A <br> becomes a NUL byte inside the current paragraph, and whitespace right after it is
        // dropped because the line starts afresh.
        if (Named(node, "br")) {
            AddText(std::string(1, '\0'), font);
            pendingSpace_ = false;
            atLineStart_ = true;
        } else if (Named(node, "a")) {
            Link(node, font);
        } else if (Named(node, "img")) {
            Image(node);
        } else if (NamedAny(node, {"ul", "ol"})) {
            // The innermost list decides the style of its items: <ol> gives numbered items and
            // <ul> gives bulleted ones. Following content returns to the plain style only when the
            // outermost list closes.
            lists_.push_back(Named(node, "ol") ? kNumberStyle : kBulletStyle);
            Block(node, font);
            lists_.pop_back();
            if (lists_.empty()) styleNext_ = kPlainStyle;
        } else if (Named(node, "li")) {
            // An <li> that is outside any list still gets a bullet.
            styleNext_ = lists_.empty() ? kBulletStyle : lists_.back();
            Block(node, font);
        } else if (Named(node, "table")) {
            Table(node, font);
        } else if (Named(node, "pre")) {
            // This is a counter rather than a flag, so nested <pre> elements keep their whitespace
            // until the outermost one closes.
            ++pre_;
            Block(node, font);
            --pre_;
        } else if (NamedAny(node, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "center", "address",
                                   "dl", "dt", "dd", "hr", "section", "article", "header", "footer", "nav", "form",
                                   "fieldset", "figure", "main", "aside", "body"})) {
            Block(node, font);
        } else {
            // Unknown and inline elements add no paragraph break; only their effect on the font is
            // kept.
            Children(node, font);
        }
    }

    // The style attribute is applied last, so it overrides the tag: <b style="font-weight:normal">
    // ends up not bold, and <h1> gives 24 points unless its style sets another size.
    void Font(xmlNode* node, RunFont* font) {
        static constexpr std::pair<const char*, std::uint8_t> kHeadings[] = {
            {"h1", 24}, {"h2", 18}, {"h3", 14}, {"h4", 12}, {"h5", 10}, {"h6", 8}};
        for (const auto& [name, points] : kHeadings)
            if (Named(node, name)) font->points = points, font->attrib |= kBold;
        if (NamedAny(node, {"b", "strong", "th"})) font->attrib |= kBold;
        if (NamedAny(node, {"i", "em", "cite", "var", "dfn"})) font->attrib |= kItalic;
        if (NamedAny(node, {"u", "ins"})) font->attrib |= kUnderline;
        if (NamedAny(node, {"s", "strike", "del"})) font->attrib |= kStrike;
        if (NamedAny(node, {"pre", "code", "tt", "kbd", "samp"})) font->face = FaceOfFamily("monospace");
        if (Named(node, "a")) font->attrib |= kUnderline;
        if (Named(node, "font")) {
            if (std::string face = Attribute(node, "face"); !face.empty()) font->face = FaceOfFamily(face);
            if (auto points = ParseFontSize(Attribute(node, "size"))) font->points = *points;
            if (auto rgb = ParseHtmlColour(Attribute(node, "color")))
                font->colour = static_cast<std::uint8_t>(NearestCdPaletteIndex(*rgb));
        }
        if (std::string style = Attribute(node, "style"); !style.empty()) ApplyInlineStyle(style, font);
    }

    // Paragraph only marks a break, so consecutive or empty blocks produce at most one paragraph
    // record before the next content.
    void Block(xmlNode* node, const RunFont& font) {
        Paragraph();
        Children(node, font);
        Paragraph();
    }

    // Ends the paragraph: the next content starts a new one.
    void Paragraph() {
        // Text gathered so far belongs to the old paragraph, so it must be written before the
        // break is marked.
        FlushRun();
        breakPending_ = true;
        pendingSpace_ = false;
        atLineStart_ = true;
    }

    // Before content: the paragraph it belongs to, and its style when that
    // changed. Empty blocks thus leave no empty paragraphs behind.
    void Begin() {
        // The first content of the document always opens a paragraph, even when no break is
        // pending.
        if (breakPending_ || !started_) {
            FlushRun();
            Put(MakeCdRecord(SIG_CD_PARAGRAPH, {}));
            started_ = true;
            breakPending_ = false;
        }
        Style();
    }

    void Style() {
        // style_ starts at 0, which matches none of the three styles, so the first content always
        // writes a reference to the plain style.
        if (style_ == styleNext_) return;
        Put(MakeCdRecord(SIG_CD_PABREFERENCE, {{"PABID", styleNext_}}));
        style_ = styleNext_;
    }

    // Outside <pre>, each run of whitespace becomes one space, written only before the next
    // visible character, so leading and trailing blanks vanish. The pending space carries across
    // nodes: "a <b>b</b>" gives "a b" with the space in the bold run. Inside <pre>, newlines
    // become NUL line breaks and carriage returns are removed.
    void Text(const char* utf8, const RunFont& font) {
        if (!utf8) return;
        std::string text;
        for (const char* c = utf8; *c; ++c) {
            bool blank = std::isspace(static_cast<unsigned char>(*c));
            if (pre_) {
                text += *c == '\n' ? '\0' : *c == '\r' ? '\n' : *c;
                continue;
            }
            if (blank) {
                pendingSpace_ = !atLineStart_;
                continue;
            }
            if (pendingSpace_) text += ' ';
            pendingSpace_ = false;
            atLineStart_ = false;
            text += *c;
        }
        // Only carriage returns from <pre> text reach this point as '\n'; outside <pre> every
        // blank was already skipped.
        std::erase(text, '\n');
        if (!text.empty()) AddText(text, font);
    }

    void AddText(const std::string& utf8, const RunFont& font) {
        std::string lmbcs;
        // Text that cannot be converted is dropped before any paragraph is opened for it.
        if (!Utf8ToLmbcs(utf8, &lmbcs)) return;  // libxml2 hands out UTF-8; nothing else reaches here
        Begin();
        // A change of font ends the current run, so each text record holds text in exactly one
        // font.
        if (!(font == runFont_)) FlushRun();
        runFont_ = font;
        run_ += lmbcs;
    }

    void FlushRun() {
        // Every piece uses runFont_: a 70000-byte run gives records of 65527 and 4473 bytes, and
        // an empty run writes nothing.
        for (size_t at = 0; at < run_.size(); at += kTextChunk)
            Put(MakeCdRecord(SIG_CD_TEXT,
                             {{"Face", runFont_.face},
                              {"Attrib", runFont_.attrib},
                              {"Color", runFont_.colour},
                              {"PointSize", runFont_.points}},
                             std::string_view(run_).substr(at, kTextChunk)));
        run_.clear();
    }

    void Link(xmlNode* node, const RunFont& font) {
        std::string href = Attribute(node, "href");
        // Only an href that is non-empty, is not a javascript: link and is shorter than 2000
        // characters becomes a hotspot. Otherwise the link text is kept as ordinary text, still
        // underlined by Font.
        bool url = !href.empty() && strncasecmp(href.c_str(), "javascript:", 11) != 0 && href.size() < 2000;
        if (!url) return Children(node, font);
        Begin();
        FlushRun();
        std::string data = href + std::string(1, '\0');
        Put(MakeCdRecord(SIG_CD_V4HOTSPOTBEGIN, {{"Type", kHotspotUrl}, {"DataLength", static_cast<DWORD>(data.size())}},
                         data));
        // Flushing before and after keeps the link text in its own records between the hotspot
        // begin and end.
        Children(node, font);
        FlushRun();
        Put(MakeCdRecord(SIG_CD_V4HOTSPOTEND, {}));
    }

    // Only a plain file name beside the HTML file: never a path of the
    // outside document's choosing, never a download.
    void Image(xmlNode* node) {
        std::string src = Attribute(node, "src");
        // Without a directory, as for HTML text read from memory, no image is read.
        if (!directory_ || src.empty() || src.find_first_of("/\\:") != std::string::npos || src == "." || src == "..") return;
        size_t dot = src.rfind('.');
        std::string ext = dot == std::string::npos ? "" : src.substr(dot + 1);
        // Only .gif, .jpg, .jpeg and .bmp names, matched without regard to case, get an image
        // type; any other file is skipped.
        WORD type = strcasecmp(ext.c_str(), "gif") == 0                                           ? 1
                    : strcasecmp(ext.c_str(), "jpg") == 0 || strcasecmp(ext.c_str(), "jpeg") == 0 ? 2
                    : strcasecmp(ext.c_str(), "bmp") == 0                                         ? 3
                                                                                                  : 0;
        if (!type) return;
        std::string path = *directory_ + src;
        struct stat st;
        // The size must fit the 32-bit header fields, and directories or other non-regular files
        // are skipped.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) return;
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) return;
        Begin();
        FlushRun();
        auto size = static_cast<DWORD>(st.st_size);
        // Rounds up, so 25000 bytes give 3 segments.
        DWORD segments = static_cast<DWORD>((size + kImageSegmentBytes - 1) / kImageSegmentBytes);
        Put(MakeCdRecord(SIG_CD_IMAGEHEADER, {{"ImageType", type},
                                              {"Width", PixelAttribute(node, "width").value_or(0)},
                                              {"Height", PixelAttribute(node, "height").value_or(0)},
                                              {"ImageDataSize", size},
                                              {"SegCount", segments}}));
        std::string chunk(kImageSegmentBytes, '\0');
        // An empty file writes only the header, with a segment count of 0.
        for (DWORD left = size; left > 0;) {
            size_t n = std::fread(chunk.data(), 1, std::min<size_t>(left, kImageSegmentBytes), in);
            // The header has already announced the full size. On a short read the segments written
            // so far remain, and failed_ makes WriteRecords return ERR_NO_SUCH_FILE.
            if (n == 0) {
                failed_ = true;  // the file shrank or could not be read
                break;
            }
            // SegSize rounds an odd byte count up to the next even number: 4521 data bytes give a
            // SegSize of 4522.
            Put(MakeCdRecord(SIG_CD_IMAGESEGMENT,
                             {{"DataSize", static_cast<DWORD>(n)}, {"SegSize", static_cast<DWORD>(n + (n & 1))}},
                             std::string_view(chunk.data(), n)));
            left -= static_cast<DWORD>(n);
        }
        std::fclose(in);
    }

    // A table stands in a paragraph of its own. Style runs here because Begin does not run before
    // the table record, so the current list or plain style is referenced first.
    void Table(xmlNode* table, const RunFont& font) {
        Paragraph();
        Style();
        // tableDepth_ counts the open tables; a table inside another one uses the nested begin,
        // cell and end records.
        bool nested = tableDepth_++ > 0;
        Put(MakeCdRecord(nested ? SIG_CD_NESTEDTABLEBEGIN : SIG_CD_TABLEBEGIN,
                         {{"Flags", Attribute(table, "border").empty() || Attribute(table, "border") == "0" ? 0u : 2u}}));
        int row = 0;
        Rows(table, font, &row);
        FlushRun();
        Put(MakeCdRecord(nested ? SIG_CD_NESTEDTABLEEND : SIG_CD_TABLEEND, {}));
        --tableDepth_;
        Paragraph();
    }

    // The rows of a table, also inside thead, tbody and tfoot.
    void Rows(xmlNode* node, const RunFont& font, int* row) {
        // row is shared through the pointer, so rows in thead, tbody and tfoot are numbered in one
        // sequence.
        for (xmlNode* child = node->children; child; child = child->next) {
            if (NamedAny(child, {"thead", "tbody", "tfoot"})) {
                Rows(child, font, row);
            } else if (Named(child, "tr")) {
                int column = 0;
                for (xmlNode* cell = child->children; cell; cell = cell->next)
                    if (NamedAny(cell, {"td", "th"})) Cell(cell, font, *row, column++);
                ++*row;
            }
        }
    }

    void Cell(xmlNode* cell, RunFont font, int row, int column) {
        FlushRun();
        // The cell's own font is applied on top of the table's, so th cells come out bold.
        Font(cell, &font);
        // Margins in twentieths of a pixel: the width in pixels is their difference / 20.
        DWORD width = PixelAttribute(cell, "width").value_or(0) * 20;
        // Row and column keep only their low 8 bits, so row 256 is written as 0. A width of 150
        // gives a right margin of 3000, a width of 4000 gives 80000, which is capped at 65535, and
        // no width gives 2880.
        Put(MakeCdRecord(tableDepth_ > 1 ? SIG_CD_NESTEDTABLECELL : SIG_CD_TABLECELL,
                         {{"Row", static_cast<DWORD>(row & 0xFF)},
                          {"Column", static_cast<DWORD>(column & 0xFF)},
                          {"LeftMargin", 0},
                          {"RightMargin", width ? std::min<DWORD>(width, 0xFFFF) : kDefaultCellTwips}}));
        // Each cell opens its own paragraph and resets the state, so the first text in the cell
        // does not make Begin write another paragraph record.
        Put(MakeCdRecord(SIG_CD_PARAGRAPH, {}));
        started_ = true;
        breakPending_ = false;
        pendingSpace_ = false;
        atLineStart_ = true;
        Children(cell, font);
        FlushRun();
    }

    CdWriter& out_;
    std::optional<std::string> directory_;
    std::string run_;
    RunFont runFont_;
    // Tells whether any paragraph record has been written yet.
    bool started_ = false;
    // Holds the style last referenced in the output, and 0 before any reference.
    WORD style_ = 0;
    std::vector<WORD> lists_;
    // Holds the style that the next content should use.
    WORD styleNext_ = kPlainStyle;
    // Set when a paragraph has ended, so the next content opens a new one.
    bool breakPending_ = false;
    // Set when blank text followed visible text; one space is due before the next visible
    // character.
    bool pendingSpace_ = false;
    // True at the start of a line, where blanks are dropped.
    bool atLineStart_ = true;
    int pre_ = 0;
    int tableDepth_ = 0;

public:
    // Set when an image file could not be read to its end; WriteRecords reads it after the walk.
    bool failed_ = false;
};

// The encoding to read a file in: the one it declares, else UTF-8, the
// encoding of this system's texts (the parser would take Latin-1).
const char* DefaultEncoding(const char* path) {
    // Looks only at the first 2048 bytes, lowercased. If neither "charset" nor "encoding=" appears
    // there, UTF-8 is forced; otherwise nullptr leaves the choice to libxml2. A file that cannot
    // be opened also gives nullptr.
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return nullptr;
    char head[2048];
    size_t n = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    std::string text(head, n);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("charset") == std::string::npos && text.find("encoding=") == std::string::npos ? "UTF-8"
                                                                                                     : nullptr;
}

}  // namespace

namespace {

// Writes the records of a parsed document to out; frees the document.
STATUS WriteRecords(htmlDocPtr doc, const std::optional<std::string>& directory, std::FILE* out) {
    // A null document, from a failed parse, is reported without writing anything.
    if (!doc) return ERR_BAD_VALUE;
    STATUS status = NOERROR;
    try {
        CdWriter writer(out);
        HtmlToRecords import(writer, directory);
        // A document without a root element writes no records, not even the style definitions.
        if (xmlNode* root = xmlDocGetRootElement(doc)) import.Document(root);
        // A failed write is reported ahead of a failed image read.
        if (!writer.ok()) status = ERR_CANT_CREATE;
        else if (import.failed_) status = ERR_NO_SUCH_FILE;
    } catch (const std::bad_alloc&) {
        // doc is still freed after an allocation failure, because xmlFreeDoc runs outside the try
        // block.
        status = ERR_NO_MEMORY;
    }
    xmlFreeDoc(doc);
    return status;
}

// Recovers from broken markup, reports no errors or warnings, and never fetches anything over the
// network.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

}  // namespace

STATUS ImportHtmlText(std::string_view utf8, std::FILE* out) {
    // htmlReadMemory takes the length as an int, so larger input is refused.
    if (utf8.size() > 0x7FFFFFFF) return ERR_INVALID;
    return WriteRecords(htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions),
                        std::nullopt, out);
}

STATUS ImportHtmlFile(const char* htmlPath, const std::string& output) {
    htmlDocPtr doc = htmlReadFile(htmlPath, DefaultEncoding(htmlPath), kParseOptions);
    if (!doc) return ERR_NO_SUCH_FILE;
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) {
        xmlFreeDoc(doc);
        return ERR_CANT_CREATE;
    }
    std::string path(htmlPath);
    size_t slash = path.rfind('/');
    // Images are looked up in the HTML file's directory, kept with its trailing slash. For a bare
    // file name, "" makes the paths relative to the working directory.
    STATUS status = WriteRecords(doc, slash == std::string::npos ? "" : path.substr(0, slash + 1), out);
    // A failed close counts as a write error only when nothing failed before it.
    if (std::fclose(out) != 0 && !status) status = ERR_CANT_CREATE;
    // Any failure removes the output, so no partial file is left behind.
    if (status) std::remove(output.c_str());
    return status;
}

STATUS ImportHtmlTextFile(IMPORTDATA* data, WORD, WORD, const char*, const char* htmlPath) {
    // The client must be started before anything is imported.
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!data || !htmlPath) return ERR_INVALID;
    // OutputPath is a fixed-size array that may lack a NUL, so strnlen bounds its length.
    std::string output(data->OutputPath, strnlen(data->OutputPath, sizeof data->OutputPath));
    if (output.empty() || output.size() == sizeof data->OutputPath) return ERR_INVALID;  // no room for the NUL
    return ImportHtmlFile(htmlPath, output);
}

}  // namespace notes
