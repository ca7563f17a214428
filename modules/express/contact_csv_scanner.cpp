/*
 * Splits the file into values one Next call at a time: Get drops every CR and counts each LF into
 * line_, and Keep stops storing once a value reaches kContactValueMax bytes. A quoted value is
 * read up to its closing quote, and any text after it is then appended up to the delimiter or row
 * end.
 */
#include "contact_csv_scanner.h"

#include "velcore.h"

int ContactCsvScanner::Get() {
    int c = std::getc(file_);
    while (c == '\r') c = std::getc(file_);
    if (c == '\n') ++line_;
    return c;
}

void ContactCsvScanner::Keep(std::string& value, int c) {
    if (value.size() < kContactValueMax) value += static_cast<char>(c);
}

bool ContactCsvScanner::Next(std::string& value, bool& rowEnd) {
    value.clear();
    rowEnd = false;
    int c = Get();
    if (c == EOF) return false;
    if (c == '"') {
        const int startLine = line_;
        for (;;) {
            c = Get();
            if (c == EOF) {
                com_Log("VL Warning: unterminated quote in %s, value from line %d", path_.c_str(), startLine);
                rowEnd = true;
                return true;
            }
            if (c != '"') {
                Keep(value, c);
                continue;
            }
            // Two quotes in a row stand for one literal quote; any other character closes the
            // value and falls through to the unquoted loop below.
            c = Get();
            if (c != '"') break;
            Keep(value, '"');
        }
        // Text between the closing quote and the delimiter stays with the value.
    }
    for (; c != EOF && c != '\n' && c != delimiter_; c = Get()) Keep(value, c);
    // The row ends at LF or EOF; only the delimiter keeps it open.
    rowEnd = c != delimiter_;
    return true;
}
