/*
 * Next reads one value per call through Get, which drops CR and counts lines, and Keep, which caps
 * the length; each call resets the flags the accessors report.
 */
#include "csv_scanner.h"

namespace velcore {

int CsvScanner::Get() {
    int c = nextByte_();
    while (c == '\r') c = nextByte_();
    if (c == '\n') ++line_;
    return c;
}

void CsvScanner::Keep(std::string& value, int c) {
    if (value.size() < options_.valueMax) value += static_cast<char>(c);
    else cut_ = true;
}

bool CsvScanner::Next(std::string& value, bool& rowEnd) {
    value.clear();
    rowEnd = false;
    quoted_ = unclosed_ = cut_ = false;
    valueLine_ = line_;
    int c = Get();
    if (c == -1) return false;
    if (c == '"') {
        quoted_ = true;
        for (;;) {
            c = Get();
            if (c == -1) {
                unclosed_ = rowEnd = true;
                return true;
            }
            // A single closing quote breaks out holding the byte after it, which the plain loop
            // below then keeps or ends on.
            if (c == '"' && (c = Get()) != '"') break;
            Keep(value, c);
        }
    }
    for (; c != -1 && c != '\n' && c != options_.delimiter; c = Get()) Keep(value, c);
    rowEnd = c != options_.delimiter;
    return true;
}

}  // namespace velcore
