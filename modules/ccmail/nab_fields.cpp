#include "nab_fields.h"

namespace {

class FieldBuffer {
public:
    FieldBuffer(char* out, bool* overflow) : out_(out), overflow_(overflow) {
        out_[0] = '\0';
        if (overflow_) *overflow_ = false;
    }
    void Put(int c) {
        if (length_ + 1 >= kNabFieldCap) {
            if (overflow_) *overflow_ = true;
            return;
        }
        out_[length_++] = static_cast<char>(c);
        out_[length_] = '\0';
    }

private:
    char* out_;
    bool* overflow_;
    size_t length_ = 0;
};

// Whether c ends a line: LF, or CR with the LF after it taken too, so that a
// file saved with either line end, or both, reads the same.
bool EndsLine(int c, std::FILE* f) {
    if (c == '\n') return true;
    if (c != '\r') return false;
    const int next = std::getc(f);
    if (next != '\n' && next != EOF) std::ungetc(next, f);
    return true;
}

// rowEnds: the field is the row's last, so the line end after it ends the row.
int ReadQuoted(FieldBuffer& field, std::FILE* f, bool rowEnds) {
    for (;;) {
        int c = std::getc(f);
        if (c == EOF) return NAB_ROW_ENDED;
        if (c != '"') {
            field.Put(c);
            continue;
        }
        c = std::getc(f);
        if (c == '"') {
            field.Put('"');
            continue;
        }
        if (c == EOF) return NAB_ROW_ENDED;
        // The character after the closing quote is the separator.
        if (!EndsLine(c, f)) return NAB_FIELD_READ;
        return rowEnds ? NAB_LAST_FIELD_READ : NAB_FIELD_READ;
    }
}

int ReadPlain(FieldBuffer& field, int c, std::FILE* f, bool lastColumn) {
    for (; c != EOF; c = std::getc(f)) {
        if (c == ',') return NAB_FIELD_READ;
        if (EndsLine(c, f)) return NAB_LAST_FIELD_READ;
        field.Put(c);
    }
    // Short of the last column, the file ended inside the row.
    return lastColumn ? NAB_LAST_FIELD_READ : NAB_ROW_ENDED;
}

}  // namespace

int ReadCsvField(char* Field, std::FILE* File, bool LastColumn, bool* Overflow) {
    FieldBuffer field(Field, Overflow);
    int c = std::getc(File);
    if (c == EOF) return NAB_ROW_ENDED;
    if (c == ',') {
        const int next = std::getc(File);
        if (EndsLine(next, File)) return NAB_ROW_ENDED;
        if (next != EOF) std::ungetc(next, File);
        return NAB_FIELD_READ;
    }
    if (EndsLine(c, File)) {
        if (LastColumn) return NAB_FIELD_READ;
        c = std::getc(File);
        if (c == EOF) return NAB_ROW_ENDED;
    }
    if (c == '"') return ReadQuoted(field, File, false);
    // The writer puts a comma and a blank before a row's last field.
    if (c == ' ') {
        const int next = std::getc(File);
        if (next == '"') return ReadQuoted(field, File, true);
        if (next != EOF) std::ungetc(next, File);
    }
    return ReadPlain(field, c, File, LastColumn);
}

void CleanNabAddress(std::string& Text) {
    if (!Text.empty() && Text[0] == '"') {
        if (const size_t open = Text.find('<'); open != std::string::npos) {
            const size_t close = Text.find('>', open + 1);
            Text = Text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            return;
        }
        if (Text.size() > 1 && Text[1] == ':') Text.erase(1, 1);
    }
    if (const size_t colon = Text.find(':'); colon != std::string::npos) Text.erase(0, colon + 1);
    if (!Text.empty() && Text[0] == '"' && Text.find('@') != std::string::npos) {
        Text.erase(0, 1);
        Text = Text.substr(0, Text.find('"'));
    }
}
