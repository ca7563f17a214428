// Bytes as hexadecimal text: digests for signatures, dumps for transfer logs.
#include "velcore.h"

#include "log_sink.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr size_t kDumpRow = 16;

}  // namespace

VELCORE_API size_t com_HexString(const void* Data, char* Out, size_t OutCap, size_t Length,
                                 int /*Flags*/) {
    if (!Out || OutCap == 0) return 0;
    const auto* bytes = static_cast<const unsigned char*>(Data);
    // Only whole bytes: a digest cut in the middle of a byte would read as a
    // different value.
    const size_t fit = std::min(bytes ? Length : 0, (OutCap - 1) / 2);
    for (size_t i = 0; i < fit; ++i) {
        Out[2 * i] = kDigits[bytes[i] >> 4];
        Out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    Out[2 * fit] = '\0';
    return 2 * fit;
}

VELCORE_API void com_HexDump(const char* Label, const void* Data, size_t DataSize, size_t Limit) {
    const auto* bytes = static_cast<const unsigned char*>(Data);
    const size_t total = bytes ? std::min(DataSize, Limit) : 0;
    const std::string label = Label ? Label : "";
    for (size_t row = 0; row < total; row += kDumpRow) {
        const size_t n = std::min(kDumpRow, total - row);
        char offset[24];
        std::snprintf(offset, sizeof offset, "%06zx ", row);
        std::string line = "debug: " + label + ": " + offset;
        std::string shown;
        for (size_t i = 0; i < kDumpRow; ++i) {
            if (i < n) {
                line += kDigits[bytes[row + i] >> 4];
                line += kDigits[bytes[row + i] & 0x0F];
                line += ' ';
                const unsigned char c = bytes[row + i];
                shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
            } else {
                line += "   ";
            }
        }
        velcore::JobLogLine(line + shown);
    }
}
