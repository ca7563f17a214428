// Native MIME bodies: a message file into MIME-part items and back, and the
// text of such a body for the body-text service.
#include <openssl/evp.h>
#include <strings.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "com/fault_knobs.h"
#include "file_bytes.h"
#include "html_text.h"
#include "mime_parts.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_lmbcs.h"
#include "notes/notes_mime_body.h"
#include "notes/notes_mime_items.h"
#include "objects.h"
#include "rich_text_text.h"

namespace notes {
namespace {

// MIME parts are recognised only under this item name.
constexpr char kBody[] = "Body";

// A MIME part value starts with a 4-byte header (version, 0, kind low byte, kind high byte) ahead
// of its bytes, so a shorter value is not a part.
bool IsMimePart(const StoredItem& item) {
    return item.type == TYPE_MIME_PART && strcasecmp(item.name.c_str(), kBody) == 0 && item.value.size() >= 4;
}

// The kind is bytes 2 and 3, little-endian, so 02 00 gives 2. Callers check first that the value
// has 4 bytes.
WORD KindOf(const StoredItem& item) {
    return static_cast<WORD>(static_cast<unsigned char>(item.value[2]) | static_cast<unsigned char>(item.value[3]) << 8);
}

// Drops line breaks and every other byte outside the Base64 alphabet, then any trailing group
// shorter than 4. EVP_DecodeBlock decodes '=' as zero bytes, so the padding count is cut off the
// end: "TWE=" decodes to 3 bytes, of which 2, "Ma", are kept. Input that will not decode gives an
// empty string.
std::string DecodeBase64(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') clean += c;
    clean.resize(clean.size() / 4 * 4);
    std::string out(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    size_t padding = clean.size() - std::min(clean.find('='), clean.size());
    out.resize(static_cast<size_t>(n) - std::min<size_t>(padding, static_cast<size_t>(n)));
    return out;
}

// "=41" becomes 'A', a '=' before a line end joins the two lines, and a '=' followed by anything
// else stays as it is.
std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            // Moves to the last byte of the line end; the loop step then passes it.
            i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 2 : 1;  // soft line break
        } else if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += '=';
        }
    }
    return out;
}

// The part's text in UTF-8 from its charset (none: US-ASCII, read as UTF-8).
bool ToUtf8(const std::string& bytes, const std::string& charset, std::string* utf8) {
    if (charset.empty() || strcasecmp(charset.c_str(), "utf-8") == 0 || strcasecmp(charset.c_str(), "us-ascii") == 0) {
        *utf8 = bytes;
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The first call, with no target, only measures, so the overflow error it returns is expected.
    // A charset ICU does not know fails here.
    int32_t needed = ucnv_convert("UTF-8", charset.c_str(), nullptr, 0, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    utf8->assign(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    ucnv_convert("UTF-8", charset.c_str(), utf8->data(), needed, bytes.data(), static_cast<int32_t>(bytes.size()),
                 &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

// The body is decoded by its Content-Transfer-Encoding. Any other encoding, such as 7bit or none
// at all, leaves the bytes as they are.
std::string Decoded(const MimeEntity& entity) {
    auto cte = entity.headers.find("content-transfer-encoding");
    std::string encoding = cte == entity.headers.end() ? "" : cte->second;
    std::string_view body = entity.body;
    if (body.ends_with("\r\n")) body.remove_suffix(2);  // the line end before the next delimiter
    else if (body.ends_with("\n")) body.remove_suffix(1);
    if (strcasecmp(encoding.c_str(), "base64") == 0) return DecodeBase64(body);
    if (strcasecmp(encoding.c_str(), "quoted-printable") == 0) return DecodeQuotedPrintable(body);
    return std::string(body);
}

// Imports the HTML as rich-text records into a temporary file, which the C library removes on
// close, then reads the records back and takes their plain text. The flush and rewind are needed
// before the records just written can be read.
bool HtmlPlainText(const std::string& utf8, std::string* lmbcs) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> records(std::tmpfile(), std::fclose);
    if (!records || ImportHtmlText(utf8, records.get()) != NOERROR || std::fflush(records.get()) != 0) return false;
    std::rewind(records.get());
    std::string bytes;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, records.get())) > 0;) bytes.append(chunk, n);
    return !std::ferror(records.get()) && RichTextPlainText(bytes, lmbcs);
}

}  // namespace

// Each MIME segment becomes one Body item, in segment order, with its bytes behind the 4-byte
// header. The kind is stored in one byte and the high byte is always 0. The two marker items
// follow the parts.
std::vector<StoredItem> MimeBodyItems(std::string_view message) {
    std::vector<StoredItem> items;
    for (const MimeSegment& segment : SplitMime(message)) {
        std::string value = {static_cast<char>(MIME_PART_VERSION), 0, static_cast<char>(segment.kind), 0};
        value.append(segment.bytes);
        items.push_back({kBody, TYPE_MIME_PART, ITEM_SIGN | ITEM_SEAL, std::move(value)});
    }
    items.push_back({"$NoteHasNativeMIME", TYPE_TEXT, ITEM_SUMMARY, "1"});
    items.push_back({"MIME_Version", TYPE_TEXT, ITEM_SUMMARY, "1.0"});
    return items;
}

// A native MIME body is made of its parts plus these two marker items.
bool IsMimeBodyItem(const StoredItem& item) {
    return IsMimePart(item) || strcasecmp(item.name.c_str(), "$NoteHasNativeMIME") == 0 ||
           strcasecmp(item.name.c_str(), "MIME_Version") == 0;
}

// Joins the part payloads in item order, reversing MimeBodyItems. It returns false with an empty
// message when the note has no part.
bool MimeBodyMessage(const std::vector<StoredItem>& items, std::string* message) {
    bool any = false;
    message->clear();
    for (const StoredItem& item : items)
        if (IsMimePart(item)) {
            message->append(item.value, 4);
            any = true;
        }
    return any;
}

// The file is read before anything is removed, so a missing file leaves the note unchanged. Every
// Body item of any type is removed along with the old MIME items, and the new items are added at
// the end.
STATUS MimeBodySet(NOTEHANDLE note, const char* path) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        if (com::TakeFault(Faults().failMimeBody)) return ERR_CANT_CREATE;
        std::string message;
        if (!ReadFileBytes(path, &message)) return ERR_NO_SUCH_FILE;
        std::erase_if(note->items, [](const StoredItem& item) {
            return strcasecmp(item.name.c_str(), kBody) == 0 || IsMimeBodyItem(item);
        });
        std::vector<StoredItem> body = MimeBodyItems(message);
        note->items.insert(note->items.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
        return NOERROR;
    });
}

// Writes the payloads in item order. After the first failed write nothing more is written, and a
// failed write or close removes the partial file.
STATUS MimeBodyGet(NOTEHANDLE note, const char* path) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        if (std::none_of(note->items.begin(), note->items.end(), IsMimePart)) return ERR_NOT_FOUND;
        std::FILE* out = std::fopen(path, "wb");
        if (!out) return ERR_CANT_CREATE;
        bool ok = true;
        for (const StoredItem& item : note->items)
            if (ok && IsMimePart(item)) ok = std::fwrite(item.value.data() + 4, 1, item.value.size() - 4, out) == item.value.size() - 4;
        if (std::fclose(out) != 0) ok = false;
        if (ok) return NOERROR;
        std::remove(path);
        return ERR_CANT_CREATE;
    });
}

// Only entity segments are read. The first part is the message itself and starts with its headers,
// while later parts start with their delimiter line, which ReadMimeEntity must skip. The note must
// not be null.
bool MimeBodyText(NOTEHANDLE note, const char* itemName, std::string* lmbcs) {
    const MimeEntity* chosen = nullptr;
    std::vector<MimeEntity> entities;
    bool first = true, any = false;
    for (const StoredItem& item : note->items) {
        if (item.type != TYPE_MIME_PART || strcasecmp(item.name.c_str(), itemName) != 0 || item.value.size() < 4) continue;
        any = true;
        if (KindOf(item) == MIME_PART_ENTITY) entities.push_back(ReadMimeEntity(std::string_view(item.value).substr(4), !first));
        first = false;
    }
    if (!any) return false;
    // Plain text wins: the first non-attachment text/plain part is taken, and a text/html part is
    // taken only when there is none. A part without a Content-Type counts as text/plain.
    for (bool html : {false, true}) {
        for (const MimeEntity& e : entities) {
            auto type = e.headers.find("content-type");
            std::string media = type == e.headers.end() ? "text/plain" : MimeMediaType(type->second);
            auto disposition = e.headers.find("content-disposition");
            if (disposition != e.headers.end() && strncasecmp(disposition->second.c_str(), "attachment", 10) == 0) continue;
            if (media == (html ? "text/html" : "text/plain")) {
                chosen = &e;
                break;
            }
        }
        if (!chosen) continue;
        auto type = chosen->headers.find("content-type");
        std::string utf8;
        if (!ToUtf8(Decoded(*chosen), type == chosen->headers.end() ? "" : MimeParameter(type->second, "charset"), &utf8))
            return true;  // a body, but no text of it
        // A text that does not convert leaves the body without text, not without a body.
        if (html) HtmlPlainText(utf8, lmbcs);
        else Utf8ToLmbcs(utf8, lmbcs);
        return true;
    }
    // Parts exist but none of them is text, so the body has no text and lmbcs is left unwritten.
    return true;
}

}  // namespace notes
