#include "qp_value.h"

namespace {

constexpr int kLastColumn = 75;

}  // namespace

QpValueWriter::QpValueWriter(std::string& out, int column) : out_(out), column_(column) {}

void QpValueWriter::Put(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) Take(static_cast<unsigned char>(text[i]));
}

void QpValueWriter::Finish() {
    if (pendingBlank_ >= 0) Encoded(static_cast<unsigned char>(pendingBlank_));
    pendingBlank_ = -1;
    out_ += '\n';
}

void QpValueWriter::Take(unsigned char byte) {
    const bool lf = byte == '\n';
    if (lf && afterCr_) {
        afterCr_ = false;
        return;
    }
    afterCr_ = byte == '\r';
    if (pendingBlank_ >= 0) {
        // Where a soft break may follow it, the blank is written =XX.
        const char blank[] = {static_cast<char>(pendingBlank_), '\0'};
        if (column_ + 1 + 3 > kLastColumn) Encoded(static_cast<unsigned char>(pendingBlank_));
        else Unit(blank, 1);
        pendingBlank_ = -1;
    }
    if (byte == '\r' || lf) {
        Unit("=0D", 3);
        Unit("=0A", 3);
    } else if (byte == ' ' || byte == '\t') {
        pendingBlank_ = byte;
    } else if (byte < 0x20 || byte > 0x7E || byte == '=') {
        Encoded(byte);
    } else {
        const char plain[] = {static_cast<char>(byte), '\0'};
        Unit(plain, 1);
    }
}

void QpValueWriter::Encoded(unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char triplet[] = {'=', kHex[byte >> 4], kHex[byte & 0x0F], '\0'};
    Unit(triplet, 3);
}

void QpValueWriter::Unit(const char* text, int width) {
    if (column_ + width > kLastColumn) {
        out_ += "=\n";
        column_ = 0;
    }
    out_.append(text, static_cast<size_t>(width));
    column_ += width;
}
