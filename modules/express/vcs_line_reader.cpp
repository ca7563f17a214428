#include "vcs_line_reader.h"

#include "reader_text.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int kCodePage850 = 850;

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

void DecodeQuotedPrintable(char* Text) {
    char* Out = Text;
    for (const char* In = Text; *In; ++In) {
        const int High = In[0] == '=' ? HexDigit(In[1]) : -1;
        const int Low = High >= 0 ? HexDigit(In[2]) : -1;
        if (Low >= 0) {
            *Out++ = static_cast<char>(High * 16 + Low);
            In += 2;
        } else {
            *Out++ = *In;
        }
    }
    *Out = '\0';
}

bool SoftBreak(const char* Text, size_t Length) {
    return Length >= 1 && Text[Length - 1] == '=' && !(Length >= 2 && Text[Length - 2] == '=');
}

}  // namespace

VcsLineReader::VcsLineReader(FILE* File, VcsSettings& Settings)
    : file_(File), settings_(Settings), buffer_(new char[kCap]) {
    buffer_[0] = '\0';
}

int VcsLineReader::Peek() {
    const int C = std::getc(file_);
    if (C != EOF) std::ungetc(C, file_);
    return C;
}

bool VcsLineReader::AppendPhysical(size_t& Length) {
    char* Buffer = buffer_.get();
    int C = getc_unlocked(file_);
    if (C == EOF) return false;
    ++physical_;
    bool LineEnd = false;  // a CR or LF ends what is kept; the rest goes
    for (; C != EOF && C != '\n'; C = getc_unlocked(file_)) {
        // Text after a CR is a line whose LF was lost: its text goes too.
        if (LineEnd && C != '\r') lostText_ = true;
        if (C == '\r') LineEnd = true;
        if (LineEnd || C == '\0') continue;  // NUL bytes are dropped
        if (Length < kVcsLineMax) Buffer[Length++] = static_cast<char>(C);
        else cut_ = true;
    }
    Buffer[Length] = '\0';
    return true;
}

bool VcsLineReader::Seek(off_t Offset) {
    held_ = false;
    counted_ = false;
    return fseeko(file_, Offset, SEEK_SET) == 0;
}

int VcsLineReader::Next(bool QuotedPrintable) {
    if (held_) {
        held_ = false;
        return 0;
    }
    lineStart_ = ftello(file_);
    lineNumber_ = physical_ + 1;
    lostText_ = false;
    char* Buffer = buffer_.get();
    Buffer[0] = '\0';
    cut_ = false;
    size_t Length = 0;
    if (!AppendPhysical(Length)) return 1;
    // A byte-order mark before the first line is no text of the calendar.
    if (lineStart_ == 0 && Length >= 3 && std::memcmp(Buffer, "\xEF\xBB\xBF", 3) == 0) {
        Length -= 3;
        std::memmove(Buffer, Buffer + 3, Length + 1);
    }
    const bool Qp = QuotedPrintable || com_FindNoCase(Buffer, "encoding=quoted-printable", 0);
    // The lines of an attachment stay apart: its reader takes them one by one.
    if (std::strncmp(Buffer, "ATTACH", 6) != 0) {
        while (true) {
            if (Qp && SoftBreak(Buffer, Length)) {
                Buffer[--Length] = '\0';
                if (!AppendPhysical(Length)) break;
                continue;
            }
            const int C = Peek();
            if (C != ' ' && C != '\t') break;
            std::getc(file_);
            AppendPhysical(Length);
        }
    }
    if (cut_) com_Log("VL Warning: calendar line longer than %zu characters cut", kVcsLineMax);
    Finish(Qp);
    return 0;
}

bool VcsLineReader::NextFolded() {
    const int C = Peek();
    if (C != ' ' && C != '\t') return false;
    std::getc(file_);
    size_t Length = 0;
    buffer_[0] = '\0';
    cut_ = false;
    AppendPhysical(Length);
    return true;
}

void VcsLineReader::Finish(bool QuotedPrintable) {
    char* Buffer = buffer_.get();
    if (QuotedPrintable) DecodeQuotedPrintable(Buffer);
    // A text that is valid UTF-8 already is left alone; otherwise it comes
    // from code page 850 under /CP850, else from ISO-8859-1.
    if (!settings_.utf8 && !IsUtf8(Buffer))
        com_CodepageToWindows(Buffer, settings_.cp850 ? kCodePage850 : CP_ISO_8859_1, CP_UTF8, kCap);
    // Blanks that begin the value go; a quoted parameter's text keeps its own.
    if (const size_t Params = VcsParamText(Buffer).size(); Buffer[Params] == ':') {
        char* Colon = Buffer + Params;
        const size_t Blanks = std::strspn(Colon + 1, " ");
        if (Blanks) std::memmove(Colon + 1, Colon + 1 + Blanks, std::strlen(Colon + 1 + Blanks) + 1);
    }
}
