/*
 * Reads values out of EWS answers laid out one tag per line, either from an answer held as a
 * string or line by line from the answer file. Lookups find a tag case-insensitively with
 * com_FindNoCase, then step through lines with AfterLine or NextAnswerLine. A value is taken up to
 * the next '<', with kNoBreakSpace turned into a blank, then entity-decoded by com_Unescape and
 * copied into the caller's buffer through CopyField. RemoveElement alone writes to the answer,
 * shifting its tail over the removed element.
 */
#include "answer_readers.h"

#include "reader_text.h"
#include "velcore.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Passed to CopyField as the limit for the joined category list.
constexpr size_t kCategoriesMax = 256;
constexpr char kNoBreakSpace[] = "\xC2\xA0";
constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";

// A value from `text` up to the next '<' or the end, no-break spaces as blanks.
std::string RawValue(const char* text) {
    std::string value;
    // p[1] is read only after p[0] matched a nonzero byte, so at worst it is the string's
    // terminator; the pair becomes one blank and the loop skips both bytes.
    for (const char* p = text; *p && *p != '<'; ++p) {
        if (p[0] == kNoBreakSpace[0] && p[1] == kNoBreakSpace[1]) {
            value += ' ';
            ++p;
        } else {
            value += *p;
        }
    }
    return value;
}

void StoreValue(std::string value, char* out, size_t cap) {
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    std::vector<char> buffer(value.begin(), value.end());
    buffer.push_back('\0');
    com_Unescape(buffer.data());
    const char* start = buffer.data();
    // Only a zero-width space at the very start is dropped; one inside the value stays.
    if (std::strncmp(start, kZeroWidthSpace, 3) == 0) start += 3;
    CopyField(out, cap, start);
}

// The start of the line after the one `p` stands in.
const char* AfterLine(const char* p) {
    // CRLF, a lone LF or a lone CR each end a line; at the text's end the result points at the
    // terminator.
    const char* end = std::strpbrk(p, "\r\n");
    if (!end) return p + std::strlen(p);
    if (*end == '\r') ++end;
    if (*end == '\n') ++end;
    return end;
}

// Inside the entry that begins at `entry`, the text after the line
// "<t:Element>"; null when the entry ends first or has an empty element.
const char* EntryChild(const char* entry, const char* element) {
    const std::string start = std::string("<t:") + element + ">";
    const std::string empty = std::string("<t:") + element + "/>";
    // Scanning starts on the line after the entry's own tag line, so attributes on that line are
    // never taken for a child.
    const char* cursor = AfterLine(entry);
    char line[kAnswerLineMax + 1];
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) {
        // The cursor now stands at the line after the start tag, which holds the element's text.
        if (strcasecmp(line, start.c_str()) == 0) return cursor;
        if (strcasecmp(line, "</t:Entry>") == 0 || strcasecmp(line, empty.c_str()) == 0) break;
    }
    return nullptr;
}

// The value of attribute Name="..." in the tag line, entities decoded.
bool AttributeOfLine(const char* line, const char* name, std::string* value) {
    // The leading space keeps a name from matching the end of a longer one, so " Key=\"" would not
    // be found inside "ChangeKey=\"".
    const std::string key = std::string(" ") + name + "=\"";
    const char* at = std::strstr(line, key.c_str());
    if (!at) return false;
    at += key.size();
    // The value runs to the closing quote, or to the end of the line when there is none.
    std::vector<char> buffer(at, at + std::strcspn(at, "\""));
    buffer.push_back('\0');
    com_Unescape(buffer.data());
    *value = buffer.data();
    return true;
}

}  // namespace

bool ItemIdOfLine(const char* line, std::string* id, std::string* changeKey) {
    if (!AttributeOfLine(line, "Id", id)) return false;
    // An Id without a ChangeKey still counts as found, with the change key emptied.
    if (!AttributeOfLine(line, "ChangeKey", changeKey)) changeKey->clear();
    return true;
}

int NextAnswerLine(const char** Cursor, char* Out, size_t OutCap) {
    // Out is emptied first, so it is empty whenever 1 is returned.
    if (OutCap) Out[0] = '\0';
    const char* p = *Cursor;
    if (!p || !*p) return 1;
    std::string line;
    // A CR anywhere in the line is dropped, not only at its end.
    for (; *p && *p != '\n'; ++p) {
        if (p[0] == kNoBreakSpace[0] && p[1] == kNoBreakSpace[1]) {
            line += ' ';
            ++p;
        } else if (*p != '\r') {
            line += *p;
        }
    }
    if (*p == '\n') ++p;
    *Cursor = p;
    CopyField(Out, OutCap, line.c_str());
    return 0;
}

int GetElementText(const char* Answer, const char* Element, char* Out, size_t OutCap,
                   const char* EntryKey) {
    if (OutCap) Out[0] = '\0';
    if (!Answer) return 0;
    const char* value = nullptr;
    // With a key, the value is the entry's child element or, without an element name, the line
    // right after the entry tag.
    if (EntryKey && *EntryKey) {
        const std::string entry = std::string("<t:Entry Key=\"") + EntryKey + "\"";
        const char* at = com_FindNoCase(Answer, entry.c_str(), 0);
        if (!at) return 0;
        value = (Element && *Element) ? EntryChild(at, Element) : AfterLine(at);
    } else {
        if (!Element) return 0;
        const std::string tag = std::string("<t:") + Element + ">";
        const char* at = com_FindNoCase(Answer, tag.c_str(), 0);
        if (!at) return 0;
        value = at + tag.size();
        // One line end after the tag is skipped, whether CR, LF or CRLF, so the value starts on
        // the next line.
        if (*value == '\r' || *value == '\n') ++value;
        if (*value == '\n') ++value;
    }
    if (!value) return 0;
    StoreValue(RawValue(value), Out, OutCap);
    return 1;
}

int NextItemId(FILE* Answer, char* Id, size_t IdCap, char* ChangeKey, size_t ChangeKeyCap) {
    if (IdCap) Id[0] = '\0';
    if (ChangeKeyCap) ChangeKey[0] = '\0';
    char line[kAnswerLineMax + 1];
    while (std::fgets(line, sizeof line, Answer)) {
        // Ten characters: the tag name with its trailing space, so only ItemId tags carrying
        // attributes qualify.
        if (strncasecmp(line, "<t:ItemId ", 10) != 0) continue;
        std::string id, changeKey;
        if (!ItemIdOfLine(line, &id, &changeKey)) continue;
        CopyField(Id, IdCap, id.c_str());
        CopyField(ChangeKey, ChangeKeyCap, changeKey.c_str());
        return 1;
    }
    return 0;
}

std::string ParseStringList(const char* Answer, const char* Element) {
    const std::string open = std::string("<t:") + Element + ">", close = std::string("</t:") + Element + ">";
    const char* at = Answer ? com_FindNoCase(Answer, open.c_str(), 0) : nullptr;
    if (!at) return {};
    std::string joined;
    const char* cursor = AfterLine(at);
    char line[kAnswerLineMax + 1];
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) {
        if (strcasecmp(line, close.c_str()) == 0) break;
        // Only t:String lines count; the value is the line after each, decoded in the line buffer
        // before joining, so "a" and "b" give "a;b".
        if (strcasecmp(line, "<t:String>") != 0) continue;
        if (NextAnswerLine(&cursor, line, sizeof line) != 0) break;
        if (!joined.empty()) joined += ';';
        com_Unescape(line);
        joined += line;
    }
    return joined;
}

int ParseCategories(const char* Answer, mdat* Record) {
    if (!Answer || !com_FindNoCase(Answer, "<t:Categories>", 0)) return 0;
    CopyField(Record->Categories, sizeof Record->Categories, ParseStringList(Answer, "Categories").c_str(),
              kCategoriesMax);
    return 1;
}

std::string ResponseCodeOf(const char* Answer) {
    const char* at = Answer ? com_FindNoCase(Answer, "<m:ResponseCode>", 0) : nullptr;
    if (!at) return {};
    // Line breaks after the tag are skipped; the code runs up to the next '<'.
    at += std::strlen("<m:ResponseCode>");
    while (*at == '\r' || *at == '\n') ++at;
    return RawValue(at);
}

void RemoveElement(char* Answer, const char* Element) {
    if (!Answer || !Element) return;
    const std::string start = std::string("<t:") + Element;
    const std::string end = std::string("</t:") + Element + ">";
    // The start string has no '>', so an opening tag carrying attributes matches as well.
    char* from = const_cast<char*>(com_FindNoCase(Answer, start.c_str(), 0));
    if (!from) return;
    const char* to = com_FindNoCase(from, end.c_str(), 0);
    if (!to) return;
    to += end.size();
    // The terminator moves too, so the answer stays a valid string, shortened by the element's
    // length.
    std::memmove(from, to, std::strlen(to) + 1);
}

std::vector<ResponseOutcome> ResponseOutcomes(const std::string& AnswerPath) {
    std::vector<ResponseOutcome> out;
    FILE* in = std::fopen(AnswerPath.c_str(), "rb");
    if (!in) return out;
    char line[kAnswerLineMax + 1];
    bool codeNext = false;
    while (std::fgets(line, sizeof line, in)) {
        // Line ends are cut so that tags compare whole.
        line[std::strcspn(line, "\r\n")] = '\0';
        if (codeNext) {
            // Only the line right after <m:ResponseCode> is taken, and only when it is text, not a
            // tag.
            if (!out.empty() && line[0] != '<') out.back().code = line;
            codeNext = false;
            continue;
        }
        if (strncasecmp(line, "<m:", 3) == 0 && std::strstr(line, "ResponseMessage ")) {
            const char* cls = std::strstr(line, "ResponseClass=\"");
            // 15 is the length of the ResponseClass=" prefix, so the comparison starts at the
            // class value.
            out.push_back({cls && std::strncmp(cls + 15, "Success\"", 8) == 0, {}, {}, {}});
        } else if (!out.empty() && strcasecmp(line, "<m:ResponseCode>") == 0) {
            codeNext = true;
        } else if (!out.empty() && out.back().id.empty() && strncasecmp(line, "<t:ItemId ", 10) == 0) {
            ItemIdOfLine(line, &out.back().id, &out.back().changeKey);
        }
    }
    std::fclose(in);
    return out;
}

std::string BodyTextOf(const char* Answer) {
    const char* at = com_FindNoCase(Answer, "<t:Body BodyType=", 0);
    // The body text starts on the line after the t:Body tag line, past its attributes.
    if (!at || !(at = std::strchr(at, '\n'))) return {};
    ++at;
    const char* end = com_FindNoCase(at, "</t:Body>", 0);
    // Without a closing tag the rest of the answer is taken.
    std::string raw(at, end ? end - at : std::strlen(at));
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
    std::vector<char> buffer(raw.begin(), raw.end());
    buffer.push_back('\0');
    com_Unescape(buffer.data());
    return buffer.data();
}
