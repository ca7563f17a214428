/*
 * Converts an RTF document to HTML in one pass and says whether it held encapsulated HTML,
 * encapsulated plain text or native RTF. The parser walks the bytes keeping a stack of group
 * states, each '{' pushing a copy of the current one and each '}' popping it, so format and
 * destination set inside a group end with it. Text bytes gather per code page and are decoded to
 * UTF-8 in Flush, which braces and control words call first; the decoded text then goes by
 * destination to the encapsulated HTML, the field instruction or the native paragraph. Native
 * bold, italic, underline, paragraphs and web or mail hyperlinks become tags.
 */
#include "rtf_html.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "intl/codepage.h"
#include "text_util.h"
#include "utf8_append.h"

namespace velcore {
namespace {

// Past this many stacked states, deeper groups share the deepest state while depth_ still counts
// every brace, so deep nesting cannot grow the stack without bound and closing braces still match.
constexpr size_t kMaxDepth = 200;

// Destinations whose text is not part of the body.
bool SkippedDestination(std::string_view word) {
    // Consulted only for the first control word of a group; a starred unknown word is skipped
    // whether listed or not.
    static const char* const kSkipped[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr",
        "headerf", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl",
        "generator", "themedata", "colorschememapping", "datastore", "latentstyles", "filetbl", "revtbl",
        "xmlnstbl", "pntext", "pntxta", "pntxtb", "nonshppict", "shppict", "bkmkstart", "bkmkend", "txe", "xe",
        "tc", "mmathPr", "pgdsctbl", "userprops", "docvar", "template",
    };
    for (const char* s : kSkipped)
        if (word == s) return true;
    return false;
}

// The code page of a font's \fcharset.
int CharsetCodePage(int charset) {
    // Unlisted values, 0 among them, return 0, and a font with code page 0 decodes with the
    // document's code page.
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 77: return 10000;
    default: return 0;  // the document's code page
    }
}

// One font table entry; an entry is made only when a font gives \fcharset.
struct Font {
    int number;
    int codePage;
};

// Copied into each new group, so a group starts with its parent's format, font and destination.
struct State {
    enum Dest { Body, Skip, FontTable, HtmlTag, FieldInst, FieldResult } dest = Body;
    bool ignorable = false;  // inside a {\* ...} destination
    bool htmlrtf = false;    // RTF-only text of encapsulated HTML
    bool bold = false, italic = false, underline = false;
    int font = -1;
    int uc = 1;
    bool fieldOpen = false;  // this group opened a link
};

class Converter {
public:
    explicit Converter(std::string_view rtf) : in_(rtf) {}

    // NotRtf and Text leave html untouched; only Html and Native fill it.
    RtfKind Run(std::string& html) {
        if (in_.substr(0, 5) != "{\\rtf") return RtfKind::NotRtf;
        Parse();
        // Decodes bytes still pending when the input ends.
        Flush();
        if (fromText_) return RtfKind::Text;
        if (fromHtml_) {
            html = std::move(out_);
            return RtfKind::Html;
        }
        // Emits the last paragraph even when empty, so native output holds at least one <p></p>.
        EndParagraph();
        html = "<html><body>\n" + body_ + "</body></html>\n";
        return RtfKind::Native;
    }

private:
    State& S() { return stack_.back(); }

    // Bytes of the document's text in a code page, decoded together so that
    // multi-byte characters survive.
    void Byte(char c) {
        // A code page change flushes first, so each decoded run is in one code page and the two
        // \'xx bytes of one double-byte character in code page 932 are decoded together.
        int cp = CurrentCodePage();
        if (cp != pendingCp_) Flush();
        pendingCp_ = cp;
        pending_ += c;
    }

    int CurrentCodePage() {
        // Text inside an htmltag decodes with the document's code page, not the current font's;
        // otherwise the first entry of the current font with a nonzero code page wins.
        if (S().dest != State::HtmlTag) {
            for (const Font& f : fonts_)
                if (f.number == S().font && f.codePage) return f.codePage;
        }
        return docCp_;
    }

    void Flush() {
        if (pending_.empty()) return;
        std::string utf8;
        const char* charset = velcore_intl::CharsetOfCodePage(pendingCp_);
        // An unknown code page or a failed conversion decodes the same bytes as windows-1252
        // instead.
        if (!charset || !velcore_intl::CharsetToUtf8(pending_, charset, utf8)) velcore_intl::CharsetToUtf8(pending_, "windows-1252", utf8);
        pending_.clear();
        Text(utf8);
    }

    bool Visible() {
        const State& s = S();
        // Encapsulated HTML shows htmltag text and plain body text outside \htmlrtf and \* groups;
        // native RTF shows body and field-result text.
        if (fromHtml_) {
            if (s.dest == State::HtmlTag) return true;
            return !s.htmlrtf && !s.ignorable && s.dest == State::Body;
        }
        return s.dest == State::Body || s.dest == State::FieldResult;
    }

    // Decoded text of the current destination.
    void Text(const std::string& utf8) {
        State& s = S();
        // Instruction text is kept although never shown, so OpenLink can read the target when
        // fldrslt begins.
        if (s.dest == State::FieldInst) {
            fieldInst_ += utf8;
            return;
        }
        if (!Visible()) return;
        if (fromHtml_) {
            if (s.dest == State::HtmlTag) {
                out_ += utf8;
            } else {
                // Only < and > are escaped here; & passes through.
                for (char c : utf8) {
                    if (c == '<') out_ += "&lt;";
                    else if (c == '>') out_ += "&gt;";
                    else out_ += c;
                }
            }
            return;
        }
        if (fromText_) return;
        // Opening format tags before appending keeps each tag ahead of the text it covers.
        Format();
        paragraph_ += XmlEscape(utf8, true);
    }

    // Opens and closes the format tags of native RTF as the text's format
    // changes.
    void Format() {
        const State& s = S();
        // Any change closes every open tag and reopens the needed ones in b, i, u order, keeping
        // them nested: going from bold to bold italic writes </b><b><i>.
        if (s.bold == bold_ && s.italic == italic_ && s.underline == underline_) return;
        CloseFormat();
        if (s.bold) paragraph_ += "<b>";
        if (s.italic) paragraph_ += "<i>";
        if (s.underline) paragraph_ += "<u>";
        bold_ = s.bold;
        italic_ = s.italic;
        underline_ = s.underline;
    }

    void CloseFormat() {
        if (underline_) paragraph_ += "</u>";
        if (italic_) paragraph_ += "</i>";
        if (bold_) paragraph_ += "</b>";
        bold_ = italic_ = underline_ = false;
    }

    void EndParagraph() {
        CloseFormat();
        // An open link closes with its paragraph, so <a> never spans paragraphs.
        if (linkOpen_) {
            paragraph_ += "</a>";
            linkOpen_ = false;
        }
        body_ += "<p>" + paragraph_ + "</p>\n";
        paragraph_.clear();
    }

    // Special characters the control words stand for.
    void Special(const char* utf8) {
        Flush();
        Text(utf8);
    }

    void Word(std::string_view word, bool hasParam, long param) {
        State& s = S();
        if (word == "bin") {
            Flush();
            // \bin N jumps over N raw bytes, clamped to the remaining input; without a positive
            // parameter nothing is skipped.
            size_t n = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        if (word == "u") {
            Flush();
            long v = param < 0 ? param + 65536 : param;
            std::uint32_t cp = static_cast<std::uint32_t>(v) & 0xFFFF;
            if (cp >= 0xD800 && cp < 0xDC00) {
                highSurrogate_ = cp;
            } else {
                if (cp >= 0xDC00 && cp < 0xE000 && highSurrogate_) cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
                highSurrogate_ = 0;
                std::string utf8;
                AppendUtf8(utf8, cp);
                Text(utf8);
            }
            // The next uc characters are the fallback for readers without Unicode and are dropped.
            skip_ = s.uc;
            return;
        }
        // Destination words count only as a group's first word or right after a leading \*.
        if (firstInGroup_ || afterStar_) {
            bool star = afterStar_;
            firstInGroup_ = afterStar_ = false;
            // \htmltag is recognised only once \fromhtml has been seen.
            if (word == "htmltag" && fromHtml_) {
                Flush();
                s.dest = State::HtmlTag;
                return;
            }
            if (word == "fonttbl") {
                Flush();
                s.dest = State::FontTable;
                return;
            }
            if (word == "fldinst") {
                Flush();
                s.dest = State::FieldInst;
                fieldInst_.clear();
                return;
            }
            if (word == "fldrslt" && !fromHtml_) {
                Flush();
                s.dest = State::FieldResult;
                OpenLink();
                return;
            }
            // \field is not skipped, so its fldinst and fldrslt groups are still read.
            if (word != "field" && (star || SkippedDestination(word))) {
                Flush();
                // Inside an htmltag the group stays HtmlTag, so its text is still copied out.
                if (s.dest != State::HtmlTag) s.dest = State::Skip;
                return;
            }
        }
        // Only in the document's own group: the base state plus that group make two.
        if (word == "fromhtml" && stack_.size() == 2) fromHtml_ = true;
        else if (word == "fromtext" && stack_.size() == 2) fromText_ = true;
        else if (word == "ansicpg" && hasParam) {
            Flush();
            docCp_ = static_cast<int>(param);
        } else if (word == "htmlrtf") {
            Flush();
            // \htmlrtf or \htmlrtf1 turns it on, \htmlrtf0 off.
            s.htmlrtf = !hasParam || param != 0;
        } else if (word == "uc") s.uc = hasParam && param >= 0 && param < 10 ? static_cast<int>(param) : 1;
        else if (word == "f") {
            Flush();
            // In the font table \fN names the entry that the following \fcharset adds; \cpg then
            // overrides the code page of the entry added last. Elsewhere \fN selects font N.
            if (s.dest == State::FontTable) fontNumber_ = static_cast<int>(param);
            else s.font = static_cast<int>(param);
        } else if (word == "fcharset" && s.dest == State::FontTable) {
            fonts_.push_back({fontNumber_, CharsetCodePage(static_cast<int>(param))});
        } else if (word == "cpg" && s.dest == State::FontTable && !fonts_.empty()) {
            fonts_.back().codePage = static_cast<int>(param);
        } else if (word == "b" || word == "i" || word == "ul" || word == "ulnone") {
            Flush();
            bool on = (!hasParam || param != 0) && word != "ulnone";
            if (word == "b") s.bold = on;
            else if (word == "i") s.italic = on;
            else s.underline = on;
        } else if (word == "plain") {
            Flush();
            s.bold = s.italic = s.underline = false;
        } else if (word == "par" || word == "line") {
            Flush();
            // Encapsulated HTML gets a CRLF, shown only where text is visible; native \par ends
            // the paragraph and \line adds <br>.
            if (fromHtml_) Text("\r\n");
            else if (Visible() && !fromText_) {
                if (word == "par") EndParagraph();
                else paragraph_ += "<br>";
            }
        } else if (word == "tab") Special("\t");
        else if (word == "lquote") Special("\u2018");
        else if (word == "rquote") Special("\u2019");
        else if (word == "ldblquote") Special("\u201C");
        else if (word == "rdblquote") Special("\u201D");
        else if (word == "bullet") Special("\u2022");
        else if (word == "endash") Special("\u2013");
        else if (word == "emdash") Special("\u2014");
    }

    void OpenLink() {
        // HYPERLINK "target": only web and mail addresses become links.
        std::string_view inst = fieldInst_;
        // Takes the first quoted string after HYPERLINK: HYPERLINK "target" \o "tip" gives target.
        // Other targets leave the result as plain text.
        size_t at = inst.find("HYPERLINK");
        if (at == std::string_view::npos) return;
        size_t open = inst.find('"', at), close = open == std::string_view::npos ? open : inst.find('"', open + 1);
        if (close == std::string_view::npos) return;
        std::string_view url = inst.substr(open + 1, close - open - 1);
        if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://") && !StartsWithNoCase(url, "mailto:") &&
            !StartsWithNoCase(url, "ftp://"))
            return;
        // Format tags close first so the ones opened after stay nested inside <a>.
        CloseFormat();
        paragraph_ += "<a href=\"" + XmlEscape(url, true) + "\">";
        linkOpen_ = true;
        // Marks the fldrslt group so its closing brace ends the link.
        S().fieldOpen = true;
    }

    void Parse() {
        stack_.push_back(State());
        depth_ = 0;
        while (pos_ < in_.size()) {
            char c = in_[pos_++];
            if (c == '{') {
                Flush();
                ++depth_;
                // Beyond the limit braces are counted but push no state.
                if (stack_.size() < kMaxDepth) {
                    State copy = S();
                    copy.fieldOpen = false;
                    stack_.push_back(copy);
                }
                firstInGroup_ = true;
                skip_ = 0;
                continue;
            }
            if (c == '}') {
                Flush();
                // A stray '}' at depth 0 ends parsing.
                if (depth_ == 0) return;  // more closing braces than opening ones
                // Only a group that pushed its own state pops it.
                if (stack_.size() == depth_ + 1) {
                    if (S().fieldOpen && linkOpen_) {
                        CloseFormat();
                        paragraph_ += "</a>";
                        linkOpen_ = false;
                    }
                    stack_.pop_back();
                }
                // Bytes after the document's closing brace are ignored.
                if (--depth_ == 0) return;  // the document's group ended
                firstInGroup_ = false;
                skip_ = 0;
                continue;
            }
            if (c == '\\') {
                Control();
                continue;
            }
            firstInGroup_ = false;
            // Raw line breaks are not text; a backslash before one means \par.
            if (c == '\r' || c == '\n') continue;
            // Each fallback character is one byte here.
            if (skip_ > 0) {
                --skip_;
                continue;
            }
            if (S().dest == State::FontTable) continue;
            Byte(c);
        }
    }

    void Control() {
        if (pos_ >= in_.size()) return;
        char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            bool first = firstInGroup_;
            firstInGroup_ = false;
            if (c == '*') {
                // A \* counts as starring the destination only when it opens its group, but any \*
                // marks the group ignorable.
                afterStar_ = first;
                S().ignorable = true;
                return;
            }
            if (c == '\'') {
                // A hex escape cut short by the input's end ends parsing.
                if (in_.size() - pos_ < 2) {
                    pos_ = in_.size();
                    return;
                }
                int v = 0;
                for (int k = 0; k < 2; ++k) {
                    char h = in_[pos_++];
                    // Two hex digits make one byte: \'e9 gives 0xE9, 233.
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10) & 0xF);
                }
                if (skip_ > 0) {
                    --skip_;
                    return;
                }
                if (S().dest == State::FontTable) return;
                Byte(static_cast<char>(v));
                return;
            }
            // Any other control symbol counts as one fallback character.
            if (skip_ > 0) {
                --skip_;
                return;
            }
            if (c == '\\' || c == '{' || c == '}') Byte(c);
            else if (c == '~') Special("\u00A0");
            else if (c == '_') Special("\u00AD");
            else if (c == '\r' || c == '\n') Word("par", false, 0);
            return;
        }
        size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && pos_ - start < 32) ++pos_;
        std::string word(in_.substr(start, pos_ - start));
        bool hasParam = false, negative = false;
        long param = 0;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            if (param < 100000000) param = param * 10 + (in_[pos_] - '0');
            hasParam = true;
            ++pos_;
        }
        if (negative) param = -param;
        // One space after a control word delimits it and is not text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        // \bin is still obeyed while skipping, so its raw bytes are jumped over rather than
        // parsed.
        if (skip_ > 0 && word != "bin") {
            --skip_;
            firstInGroup_ = false;
            return;
        }
        Word(word, hasParam, param);
        firstInGroup_ = false;
    }

    std::string_view in_;
    size_t pos_ = 0;
    // Counts every open brace, including those beyond kMaxDepth that pushed no state.
    size_t depth_ = 0;
    std::vector<State> stack_;
    std::vector<Font> fonts_;
    int fontNumber_ = 0;
    // Used until \ansicpg sets the document's code page.
    int docCp_ = 1252;
    bool fromHtml_ = false, fromText_ = false;
    bool firstInGroup_ = false, afterStar_ = false;
    int skip_ = 0;
    std::uint32_t highSurrogate_ = 0;
    std::string pending_;
    // The code page of the bytes in pending_.
    int pendingCp_ = 0;
    std::string out_;        // encapsulated HTML
    std::string body_;       // HTML of native RTF
    std::string paragraph_;  // the paragraph being built
    std::string fieldInst_;
    bool bold_ = false, italic_ = false, underline_ = false, linkOpen_ = false;
};

}  // namespace

// One Converter per call, so no state carries over between documents.
RtfKind RtfToHtml(std::string_view rtf, std::string& html) { return Converter(rtf).Run(html); }

}  // namespace velcore
