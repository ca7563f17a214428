#include "fax_pcx.h"

#include <algorithm>
#include <cstring>
#include <string>

int FaxBitReader::NextBit() {
    if (bitsLeft_ == 0) {
        byte_ = std::fgetc(in_);
        if (byte_ == EOF) return -1;
        bitsLeft_ = 8;
    }
    --bitsLeft_;
    return (byte_ >> bitsLeft_) & 1;
}

namespace {

// No T.4 code is longer than this; a longer collection can match nothing.
constexpr int kLongestCode = 13;
// Room for the longest line a run can leave before it is cut at 1728 pixels.
constexpr int kLineCap = 1500;

const FaxCode* Match(const FaxCode* codes, int count, uint32_t value, int bits) {
    for (int i = 0; i < count; ++i)
        if (codes[i].bits == bits && codes[i].value == value) return &codes[i];
    return nullptr;
}

// The line being assembled, one bit per pixel, 1 for white.
class FaxLine {
public:
    void Append(int pixels, bool white) {
        pixels = std::min(pixels, kLineCap * 8 - count_);
        for (int i = 0; i < pixels; ++i) {
            if (pendingBits_ == 8) Store();
            if (white) pending_ |= static_cast<unsigned char>(0x80 >> pendingBits_);
            ++pendingBits_;
        }
        count_ += pixels;
        if (pendingBits_ == 8) Store();
    }
    int Pixels() const { return count_; }
    const unsigned char* Bytes() const { return bytes_; }
    void Clear() {
        std::memset(bytes_, 0, sizeof bytes_);
        position_ = 0;
        pending_ = 0;
        pendingBits_ = 0;
        count_ = 0;
    }

private:
    void Store() {
        bytes_[position_++] = pending_;
        pending_ = 0;
        pendingBits_ = 0;
    }

    unsigned char bytes_[kLineCap] = {};
    int position_ = 0;
    unsigned char pending_ = 0;
    int pendingBits_ = 0;
    int count_ = 0;
};

// The PCX header is the image header with the fields of a 1-bit, one-plane,
// run-length encoded image set; the rest is kept. The window is the page
// itself: 1728 pixels wide and as many lines as were written (readers take
// the image's size from the window alone).
void MakePcxHeader(unsigned char* header, int lines) {
    const int right = kFaxLinePixels - 1;
    const int bottom = std::min(lines, 0x10000) - 1;
    header[2] = 1;
    header[3] = 1;
    std::memset(header + 4, 0, 4);
    header[8] = right & 0xFF;
    header[9] = right >> 8;
    header[10] = bottom & 0xFF;
    header[11] = (bottom >> 8) & 0xFF;
    header[12] = 640 & 0xFF;
    header[13] = 640 >> 8;
    header[14] = 200;
    header[64] = 0;
    header[65] = 1;
    header[66] = kFaxLineBytes;
    header[67] = 0;
}

// The PCX lines written: each fax line twice, as fax lines are twice as
// tall as wide.
int ConvertLines(std::FILE* in, std::FILE* out) {
    FaxBitReader bits(in);
    FaxLine line;
    int written = 0;
    for (;;) {
        const int white = DecodeFaxRun(bits, kFaxWhiteCodes);
        if (white < 0) break;
        line.Append(white, true);
        if (line.Pixels() < kFaxLinePixels) {
            const int black = DecodeFaxRun(bits, kFaxBlackCodes);
            if (black < 0) break;
            line.Append(black, false);
        }
        if (line.Pixels() >= kFaxLinePixels) {
            // A line that overruns 1728 pixels is cut there: every PCX line
            // must hold exactly the bytes per line the header announces.
            bits.DropRestOfByte();
            WritePcxLine(out, line.Bytes(), kFaxLineBytes);
            WritePcxLine(out, line.Bytes(), kFaxLineBytes);
            written += 2;
            line.Clear();
        }
    }
    // An image has at least one line: a page without any is one white line.
    if (written == 0) {
        line.Append(kFaxLinePixels, true);
        WritePcxLine(out, line.Bytes(), kFaxLineBytes);
        written = 1;
    }
    return written;
}

}  // namespace

int DecodeFaxRun(FaxBitReader& Input, const FaxCodeTable& Table) {
    int makeUp = 0;
    uint32_t value = 0;
    int bits = 0;
    for (;;) {
        const int bit = Input.NextBit();
        if (bit < 0) return -1;
        if (bits > kLongestCode) continue;
        value = value << 1 | static_cast<uint32_t>(bit);
        ++bits;
        if (const FaxCode* m = Match(Table.makeUp, 40, value, bits)) {
            makeUp = 64 * static_cast<int>(m - Table.makeUp + 1);
            value = 0;
            bits = 0;
        } else if (const FaxCode* t = Match(Table.terminating, 64, value, bits)) {
            return makeUp + static_cast<int>(t - Table.terminating);
        }
    }
}

void WritePcxLine(std::FILE* Output, const unsigned char* Line, int Count) {
    for (int i = 0; i < Count;) {
        int run = 1;
        while (i + run < Count && run < 63 && Line[i + run] == Line[i]) ++run;
        if (run > 1 || Line[i] >= 0xC0) std::fputc(0xC0 + run, Output);
        std::fputc(Line[i], Output);
        i += run;
    }
}

int FaxToPcx(const char* PartFile, const char* WorkDir) {
    std::FILE* in = std::fopen(PartFile, "rb");
    if (!in) return FAX_CANNOT_OPEN;
    unsigned char header[kFaxHeaderSize] = {};
    if (std::fread(header, 1, sizeof header, in) != sizeof header || header[2] != 3) {
        std::fclose(in);
        return FAX_NOT_AN_IMAGE;
    }
    const std::string work = std::string(WorkDir) + "output.pcx";
    std::FILE* out = std::fopen(work.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return FAX_NO_WORK_FILE;
    }
    // The header is written once the lines are counted.
    bool written = std::fseek(out, kFaxHeaderSize, SEEK_SET) == 0;
    const int lines = ConvertLines(in, out);
    std::fclose(in);
    const long size = std::ftell(out);
    MakePcxHeader(header, lines);
    written = written && std::fseek(out, 0, SEEK_SET) == 0 &&
              std::fwrite(header, 1, sizeof header, out) == sizeof header && std::fflush(out) == 0 &&
              !std::ferror(out);
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(work.c_str(), PartFile) != 0) {
        std::remove(work.c_str());
        return FAX_NO_WORK_FILE;
    }
    return static_cast<int>(size);
}
