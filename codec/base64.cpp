/*
 * Streams bytes into base64, keeping the shared state in gBase64: up to three pending bytes and
 * the length of the current output line. Every third byte completes a four-character group,
 * written to a file or a buffer. Lines break after 72 characters only when gBase64LineBreaks is
 * set or the variant is Express; gBase64LfOnly chooses LF over CRLF. A new stream needs
 * ResetBase64 first, and FlushBase64 after its last byte writes the padded final group.
 */
#include "base64.h"

#include "codec_options.h"

#include <cstring>

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int kLineLength = 72;

// The pending bytes as one group of four characters; clears them.
void TakeGroup(char Group[4], const char* Alphabet) {
    const unsigned char* P = gBase64.pending;
    const int Count = gBase64.count;
    // With only 'M' (0x4D) pending, the bits are 0x4D0000, giving indices 19 and 16, so "TQ==".
    const unsigned Bits = (P[0] << 16) | ((Count > 1 ? P[1] : 0) << 8) | (Count > 2 ? P[2] : 0);
    Group[0] = Alphabet[(Bits >> 18) & 63];
    Group[1] = Alphabet[(Bits >> 12) & 63];
    Group[2] = Count > 1 ? Alphabet[(Bits >> 6) & 63] : '=';
    Group[3] = Count > 2 ? Alphabet[Bits & 63] : '=';
    gBase64.count = 0;
    // Counts characters on the line: 18 groups make the 72 that trigger a break.
    gBase64.lineLength += 4;
}

bool LineBreaksApply() { return gBase64LineBreaks || CodecVariant == VARIANT_EXPRESS; }

}  // namespace

void ResetBase64() {
    gBase64.count = 0;
    gBase64.lineLength = 0;
}

void FlushBase64(FILE* Out, int UrlSafe) {
    if (gBase64.count == 0) return;
    char Group[4];
    // The URL-safe alphabet is used only outside the Express variant.
    TakeGroup(Group, UrlSafe && CodecVariant != VARIANT_EXPRESS ? kUrlSafe : kStandard);
    fwrite(Group, 1, sizeof Group, Out);
    if (gBase64.lineLength >= kLineLength && LineBreaksApply()) {
        fputs(gBase64LfOnly ? "\n" : "\r\n", Out);
        gBase64.lineLength = 0;
    }
}

// Always uses the standard alphabet. The caller must leave room at Position for four characters
// plus a line end.
void Base64ToBuffer(char* Buffer, int* Position) {
    if (gBase64.count == 0) return;
    char Group[4];
    TakeGroup(Group, kStandard);
    memcpy(Buffer + *Position, Group, sizeof Group);
    *Position += sizeof Group;
    if (gBase64.lineLength >= kLineLength && LineBreaksApply()) {
        const char* End = gBase64LfOnly ? "\n" : "\r\n";
        const size_t EndLength = strlen(End);
        memcpy(Buffer + *Position, End, EndLength);
        *Position += static_cast<int>(EndLength);
        gBase64.lineLength = 0;
    }
}

void AddBase64Byte(FILE* Out, unsigned char Byte) {
    gBase64.pending[gBase64.count++] = Byte;
    if (gBase64.count == 3) FlushBase64(Out);
}

void EncodeStreamBase64(FILE* In, FILE* Out, const char* LinePrefix) {
    ResetBase64();
    int Byte;
    while ((Byte = getc(In)) != EOF) {
        // The prefix goes out only when a line is empty, which is at the start of the stream and
        // after each break; with breaks off, it is written once.
        if (LinePrefix && gBase64.count == 0 && gBase64.lineLength == 0) fputs(LinePrefix, Out);
        AddBase64Byte(Out, static_cast<unsigned char>(Byte));
    }
    FlushBase64(Out);
}

// Returns 0 only when the file cannot be opened.
int EncodeFileBase64(const char* Path, FILE* Out, const char* LinePrefix) {
    FILE* In = fopen(Path, "rb");
    if (!In) return 0;
    EncodeStreamBase64(In, Out, LinePrefix);
    fclose(In);
    return 1;
}

int WriteBase64Part(FILE* Out, const char* Path) {
    FILE* In = fopen(Path, "rb");
    if (!In) return 0;
    fputs("Content-Transfer-Encoding: base64\r\n\r\n", Out);
    EncodeStreamBase64(In, Out, nullptr);
    fclose(In);
    // When the data ended exactly on a line break, this CRLF leaves an empty line before the part
    // ends.
    fputs("\r\n", Out);
    return 1;
}
