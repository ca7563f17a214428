#include "html_sanitizer.h"

#include "html_text.h"
#include "text_util.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Rule { Keep, Unwrap, Drop };

// What becomes of an element: kept with its allowed attributes, unwrapped
// (its content kept, the element itself not), or dropped with its content.
// Elements whose content a browser never shows as text (scripts, styles,
// frames, objects, form fields, no-script fallbacks) are dropped; elements
// not listed are unwrapped.
Rule RuleFor(const GumboElement& e) {
    // SVG and MathML carry their own scripts and links.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return Rule::Drop;
    switch (e.tag) {
        case GUMBO_TAG_A:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_ACRONYM:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_B:
        case GUMBO_TAG_BDI:
        case GUMBO_TAG_BDO:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DEL:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_I:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INS:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_P:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_Q:
        case GUMBO_TAG_S:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_U:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_WBR:
            return Rule::Keep;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_ISINDEX:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_MAP:
        case GUMBO_TAG_META:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_VIDEO:
            return Rule::Drop;
        default:
            return Rule::Unwrap;
    }
}

bool IsVoid(GumboTag tag) {
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG ||
           tag == GUMBO_TAG_COL || tag == GUMBO_TAG_WBR;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A URL as a browser reads it: tabs and line breaks inside are ignored,
// control characters and blanks at either end trimmed.
std::string BrowserUrl(std::string_view value) {
    std::string url;
    for (char c : value)
        if (c != '\t' && c != '\n' && c != '\r') url += c;
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const auto first = std::find_if_not(url.begin(), url.end(), blank);
    const auto last = std::find_if_not(url.rbegin(), url.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// The URL's scheme in lower case; empty for a relative URL.
std::string Scheme(const std::string& url) {
    const size_t end = url.find_first_of(":/?#");
    if (end == std::string::npos || url[end] != ':') return {};
    return Lower(url.substr(0, end));
}

bool IsLinkUrl(const std::string& url) {
    const std::string scheme = Scheme(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// A relative path that stays below the page's directory: no root, no host,
// no backslash (a browser reads it as '/'), no ".." step, escaped or not.
bool IsArchivePath(const std::string& url) {
    if (url.empty() || !Scheme(url).empty() || url[0] == '/' ||
        url.find('\\') != std::string::npos)
        return false;
    const std::string path = Lower(url.substr(0, url.find_first_of("?#")));
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, end - start);
        if (step == ".." || step == ".%2e" || step == "%2e." || step == "%2e%2e") return false;
        start = end + 1;
    }
    return true;
}

bool IsImageUrl(const std::string& url) { return Scheme(url) == "cid" || IsArchivePath(url); }

// An inline style is kept unless it could load something or hide a word
// from this check (escapes, comments).
bool IsQuietStyle(std::string_view value) {
    const std::string style = Lower(value);
    for (const char* loud : {"url", "image", "import", "expression", "javascript", "behavior",
                             "binding", "\\", "/*"})
        if (style.find(loud) != std::string::npos) return false;
    return true;
}

bool IsPlainAttribute(std::string_view name) {
    static constexpr std::string_view kPlain[] = {
        "align",  "alt",   "bgcolor", "border", "cellpadding", "cellspacing", "color",
        "colspan", "dir",  "face",    "height", "lang",        "nowrap",      "rowspan",
        "size",   "start", "summary", "title",  "type",        "valign",      "value",
        "width"};
    return std::find(std::begin(kPlain), std::end(kPlain), name) != std::end(kPlain);
}

// The archived file a "cid:" image names, or empty: the id is the URL's
// percent-decoded rest (RFC 2392).
std::string InlineImageLink(const std::string& url, const InlineImages& images) {
    if (Scheme(url) != "cid") return {};
    const auto found = images.find(velcore::PercentDecoded(std::string_view(url).substr(4)));
    return found == images.end() ? std::string() : found->second;
}

class Serializer {
public:
    Serializer(std::string& out, const InlineImages& images) : out_(out), images_(images) {}

    // Writes the content of an element, depth first without recursion, so
    // that deeply nested mail cannot exhaust the stack.
    void Content(const GumboNode& root) {
        struct Open {
            const GumboNode* node;
            unsigned next;
            bool kept;
        };
        std::vector<Open> open{{&root, 0, false}};
        while (!open.empty()) {
            Open& top = open.back();
            const GumboVector& children = top.node->v.element.children;
            if (top.next == children.length) {
                if (top.kept) EndTag(top.node->v.element.tag);
                open.pop_back();
                continue;
            }
            const GumboNode& child = *static_cast<const GumboNode*>(children.data[top.next++]);
            if (child.type == GUMBO_NODE_TEXT || child.type == GUMBO_NODE_WHITESPACE) {
                Text(child.v.text.text);
                continue;
            }
            if (child.type != GUMBO_NODE_ELEMENT) continue;  // comments, templates
            const GumboElement& e = child.v.element;
            const Rule rule = RuleFor(e);
            if (rule == Rule::Drop) continue;
            if (rule == Rule::Keep && !StartTag(e)) continue;
            if (rule == Rule::Keep && IsVoid(e.tag)) continue;
            open.push_back({&child, 0, rule == Rule::Keep});
        }
    }

private:
    // Writes the start tag with its allowed attributes; false when the
    // element is not worth keeping without what was taken away (an image
    // without a source of ours).
    bool StartTag(const GumboElement& e) {
        std::string tag = "<";
        tag += gumbo_normalized_tagname(e.tag);
        bool hasSource = false;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto& a = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
            const std::string_view name = a.name;
            std::string value = a.value;
            bool keep = IsPlainAttribute(name);
            if (name == "style") {
                keep = IsQuietStyle(value);
            } else if (name == "href" && e.tag == GUMBO_TAG_A) {
                value = BrowserUrl(value);
                keep = IsLinkUrl(value);
            } else if (name == "src" && e.tag == GUMBO_TAG_IMG) {
                value = BrowserUrl(value);
                // A link of ours to the archived file stands for the cid.
                if (std::string link = InlineImageLink(value, images_); !link.empty()) value = link;
                else if (!IsImageUrl(value)) value.clear();
                keep = hasSource = !value.empty();
            }
            if (keep) Attribute(tag, name, value);
        }
        if (e.tag == GUMBO_TAG_IMG && !hasSource) return false;
        out_ += tag;
        out_ += '>';
        // A parser drops the line break right after <pre>: one of ours goes
        // there, so that a break the body begins with stays.
        if (e.tag == GUMBO_TAG_PRE) out_ += '\n';
        return true;
    }

    // A value as one line of page text: entities for & < > " ', blanks for
    // line breaks and other control characters.
    static void Attribute(std::string& tag, std::string_view name, std::string_view value) {
        tag += ' ';
        tag += name;
        tag += "=\"";
        tag += HtmlEscape(value);
        tag += '"';
    }

    void EndTag(GumboTag tag) {
        out_ += "</";
        out_ += gumbo_normalized_tagname(tag);
        out_ += '>';
    }

    void Text(std::string_view text) {
        for (char c : text) {
            switch (c) {
                case '&':
                    out_ += "&amp;";
                    break;
                case '<':
                    out_ += "&lt;";
                    break;
                case '>':
                    out_ += "&gt;";
                    break;
                default:
                    out_ += c;
            }
        }
    }

    std::string& out_;
    const InlineImages& images_;
};

const GumboNode* BodyOf(const GumboOutput& doc) {
    const GumboVector& children = doc.root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* node = static_cast<const GumboNode*>(children.data[i]);
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) return node;
    }
    return nullptr;
}

}  // namespace

std::string SanitizedHtml(std::string_view html, const InlineImages& images) {
    const auto destroy = [](GumboOutput* doc) { gumbo_destroy_output(&kGumboDefaultOptions, doc); };
    const std::unique_ptr<GumboOutput, decltype(destroy)> doc(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()), destroy);
    std::string out;
    if (!doc) return out;
    if (const GumboNode* body = BodyOf(*doc)) Serializer(out, images).Content(*body);
    return out;
}

void CopySanitizedHtmlIntoPage(std::string_view html, std::FILE* out, const InlineImages& images) {
    std::string safe = SanitizedHtml(html, images);
    if (safe.empty()) return;
    std::FILE* text = fmemopen(safe.data(), safe.size(), "r");
    if (!text) return;
    CopyPartIntoPage(text, out, false);
    std::fclose(text);
}
