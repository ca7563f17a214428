// The charset the bytes of a text or HTML body are read in, picked as a
// browser picks it for a document, so that every target is handed the same
// text: the codec labels its parts by it, and the HTML archive reads the
// bodies of every source by it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The code pages of UTF-16 in either byte order.
inline constexpr int kUtf16Le = 1200;
inline constexpr int kUtf16Be = 1201;

// Long lines are looked at in pieces of this size, so that memory stays flat.
inline constexpr size_t kScanPiece = 65536;

// What a body's labels say of its charset.
struct TextLabel {
    std::string declared;   // the known charset a Content-Type declared
    std::string suggested;  // the charset the message's headers suggest
    bool html = false;      // an HTML body, whose META line may declare one
    bool scanMeta = false;  // (HTML) whether it may
};

// The label of a part the codec read: Charset and CharsetMark as the part
// keeps them (a Charset the mark says no Content-Type declared is one the
// headers suggest, unless the codec only assumed it). US-ASCII and
// ISO-8859-1 suggested are windows-1252, which holds them and whose
// characters at 0x80 to 0x9F such mail means.
TextLabel PartTextLabel(const char* Charset, int CharsetMark, bool Html, bool ScanMeta);

// The known charset Charset declared with CharsetMark 0; empty otherwise.
std::string DeclaredTextCharset(const char* Charset, int CharsetMark);
// A charset the headers suggest, as a label takes it: empty when unknown,
// UTF-8 (which the bytes tell of themselves) or UTF-16 (whose units in a
// header say nothing of a body's).
std::string SuggestedTextCharset(const char* Charset);

struct TextReading {
    std::string charset;     // what the bytes are read in
    size_t markLength = 0;   // a byte-order mark begins them, which is no text
    bool validUtf8 = false;  // (charset UTF-8) every byte is valid UTF-8
};

// How the body in In (read from its start) is read: a byte-order mark
// (UTF-8, UTF-16LE, UTF-16BE) outweighs everything, then the declared
// charset, then the charset the first META tag declares, then UTF-8 when
// every byte is valid UTF-8, then the suggested charset when every byte is
// valid in it, else windows-1252. A UTF-16 label that names no byte order
// takes the one its bytes show (little-endian unless they say otherwise). A
// META tag naming UTF-16 in a body read byte by byte is no declaration.
// Written is the reader's note of the bytes (BYTES_ASCII and the rest, with
// BYTES_NOT_UTF8; BYTES_UNKNOWN when there is none), which spares reading
// them where it answers; In is read as far as the choice needs, in pieces,
// and left anywhere.
TextReading ReadTextAs(const TextLabel& Label, std::FILE* In, int Written);

// The charset the first META tag of Html that declares one names
// (<meta charset=x>, <meta http-equiv=... content="text/html; charset=x">);
// empty when none does.
std::string_view MetaCharset(std::string_view Html);

// Whether CodePage is UTF-16 of either byte order: text of two-byte units,
// which no reading byte by byte shows.
bool IsUtf16CodePage(int CodePage);
