/*
 * Writes the SOAP envelope for an EWS operation into an EnvelopeSink, which either appends to a
 * string or writes to a FILE and records a failed write. EmitEnvelopeHead writes the declaration,
 * the envelope start, a header block chosen from the session flags in gEws, and the operation
 * start tag. The caller then emits the content and closes with EmitEnvelopeTail, using the same
 * operation name. XmlEscaped prepares text for element content, and WithDelegateMailbox fills in
 * the first delegate marker of a body.
 */
#include "soap_envelope.h"

#include "ews_session.h"

#include "reader_text.h"
#include "velcore.h"

#include <vector>

namespace {

constexpr char kSoapNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kTypesNamespace[] = "http://schemas.microsoft.com/exchange/services/2006/types";
constexpr char kMessagesNamespace[] =
    "http://schemas.microsoft.com/exchange/services/2006/messages";
constexpr char kDelegateMark[] = "#Delegate";

// A header is needed when any mode is on or the server's major version is above 13. For version 14
// with no mode set, the block is emitted with no elements inside.
bool NeedsHeader() {
    return gEws.publicFolders || gEws.newerForms || gEws.archive || gEws.serverMajorVersion > 13 ||
           gEws.tokenMode;
}

void EmitHeader(EnvelopeSink& sink) {
    sink.EmitText("<soap:Header>\n");
    // Above 8 the version string is 2010_SP1; otherwise it is 2007_SP1.
    const bool newerForms = gEws.newerForms || gEws.serverMajorVersion > 14;
    if (gEws.archive || gEws.publicFolders || newerForms) {
        sink.EmitText(gEws.serverMajorVersion > 8
                          ? "<t:RequestServerVersion Version=\"Exchange2010_SP1\"/>\n"
                          : "<t:RequestServerVersion Version=\"Exchange2007_SP1\"/>\n");
    }
    if (gEws.tokenMode) {
        sink.EmitText("<t:ExchangeImpersonation>\n<t:ConnectingSID>\n<t:PrimarySmtpAddress>");
        // The impersonated mailbox is the original user's SMTP address, escaped like any content.
        sink.EmitText(XmlEscaped(gOrigEWSUser));
        sink.EmitText("</t:PrimarySmtpAddress>\n</t:ConnectingSID>\n</t:ExchangeImpersonation>\n");
    }
    sink.EmitText("</soap:Header>\n");
}

}  // namespace

std::string XmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            // Broken UTF-8 cannot travel in XML; the rest of the text still can.
            const size_t length = Utf8SequenceLength(bytes + i);
            // When Utf8SequenceLength returns 0, the single byte becomes '?' and the scan moves
            // one byte on. Otherwise the whole sequence is copied unchanged.
            out.append(length ? text.substr(i, length) : "?");
            i += length ? length : 1;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': case '\n': case '\r': out += static_cast<char>(c); break;
            // The remaining bytes below 0x20, including embedded NULs, become '?', so 0x07 becomes
            // '?'.
            default: out += c < 0x20 ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

void EnvelopeSink::EmitText(std::string_view text) {
    // A non-null file_ takes precedence. ok_ never returns to true, while the in-memory path
    // cannot fail.
    if (file_) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
    } else {
        text_->append(text);
    }
}

void EmitEnvelopeHead(EnvelopeSink& sink, const std::string& operation,
                      const std::string& attributes) {
    // This line is written twice: it closes the envelope start tag and the operation start tag,
    // each of which declares the t prefix.
    const std::string typesLine = std::string("xmlns:t=\"") + kTypesNamespace + "\">\n";
    sink.EmitText("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    sink.EmitText(std::string("<soap:Envelope xmlns:soap=\"") + kSoapNamespace + "\"\n");
    sink.EmitText(typesLine);
    if (NeedsHeader()) EmitHeader(sink);
    sink.EmitText("<soap:Body>\n");
    sink.EmitText("<" + operation + " ");
    if (!attributes.empty()) sink.EmitText(attributes + " ");
    sink.EmitText(std::string("xmlns=\"") + kMessagesNamespace + "\"\n");
    sink.EmitText(typesLine);
}

void EmitEnvelopeTail(EnvelopeSink& sink, const std::string& operation) {
    sink.EmitText("</" + operation + ">\n</soap:Body>\n</soap:Envelope>\n");
}

std::string WithDelegateMailbox(std::string body) {
    const size_t at = body.find(kDelegateMark);
    // sizeof minus one is the marker length without its terminator. Only the first occurrence is
    // replaced, and an empty gDelegateMailbox simply removes the marker.
    if (at != std::string::npos) body.replace(at, sizeof kDelegateMark - 1, gDelegateMailbox);
    return body;
}
