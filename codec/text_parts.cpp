// AddTextPart and AddStickyNotePart: body text made from the subject of a
// message without one, and from a sticky note.
#include "rfc822_reader.h"

#include "reader_steps.h"
#include "reader_text.h"
#include "velcore.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLongSubject = 250;
constexpr size_t kWrapColumn = 65;

// Once a line holds kWrapColumn characters the next blank ends it; the
// blanks after it go.
std::string WrapText(const char* Text) {
    std::string out;
    size_t column = 0;
    bool dropBlanks = false;
    for (const char* at = Text; *at; ++at) {
        if (*at == ' ' && dropBlanks) continue;
        dropBlanks = false;
        if (*at == ' ' && column >= kWrapColumn) {
            out += "\r\n";
            column = 0;
            dropBlanks = true;
            continue;
        }
        out += *at;
        ++column;
    }
    return out;
}

int FirstPartOfType(const mdat* Record, int Type) {
    for (int i = 0; i < Record->nparts; ++i)
        if (Record->PartList[i]->PartType == Type) return i;
    return -1;
}

// The sticky note's text from its calendar-like file: after "BEGIN:" and
// the next line, the value that starts five characters in, unfolded.
bool ExtractStickyNote(FILE* In, FILE* Out) {
    FileLines lines(In);
    if (lines.Next() < 0 || !StartsNoCase(lines.Line(), "BEGIN:")) return false;
    if (lines.Next() < 0) return true;
    for (int skip = 0; skip < 5; ++skip)
        if (std::fgetc(In) == EOF) return true;
    for (int c = std::fgetc(In); c != EOF;) {
        if (c == '\r') {
            c = std::fgetc(In);
        } else if (c == '\n') {
            const int next = std::fgetc(In);
            if (next == 'E' || next == 'P' || next == EOF) break;
            c = std::fgetc(In);  // a folded line goes on
        } else if (c == '\\') {
            const int next = std::fgetc(In);
            if (next == 'n') {
                std::fputs("\r\n", Out);
                c = std::fgetc(In);
            } else {
                std::fputc('\\', Out);
                c = next;
            }
        } else {
            std::fputc(c, Out);
            c = std::fgetc(In);
        }
    }
    return true;
}

}  // namespace

int AddTextPart(mdat* Record, const char* WorkDir, const char* FullSubject) {
    if (std::strlen(FullSubject) < kLongSubject) return 0;
    int last = -1;
    for (int i = 0; i < Record->nparts; ++i)
        if (Record->PartList[i]->PartType == PART_TEXT) last = i;
    if (last >= 0 && Record->PartList[last]->Len > 0) return 0;
    mdat_part* part;
    int index = last;
    if (last >= 0) {
        part = Record->PartList[last];
    } else {
        part = com_AllocPart(Record);
        if (!part) return 0;
        index = Record->nparts;
        part->PartType = PART_TEXT;
        CopyField(part->PartName, sizeof part->PartName, "Message Text");
    }
    const std::string path = PartFilePath(WorkDir, Record->Gen, index);
    // The empty part's file goes first: writing into a file that was cut to
    // nothing makes ext4 wait for the data to be written out at its close.
    std::remove(path.c_str());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    const std::string text = WrapText(FullSubject);
    std::fwrite(text.data(), 1, text.size(), out);
    if (!ClosePartFile(out, path.c_str())) return 0;
    SetPartLen(part, static_cast<long long>(text.size()));
    if (last < 0) ++Record->nparts;
    return 1;
}

void AddStickyNotePart(mdat* Record, const char* WorkDir) {
    const int index = FirstPartOfType(Record, PART_TEXT);
    if (index < 0) return;
    const std::string path = PartFilePath(WorkDir, Record->Gen, index);
    const std::string notePath = std::string(WorkDir) + "sticky.tmp";
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return;
    FILE* out = std::fopen(notePath.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return;
    }
    const bool isNote = ExtractStickyNote(in, out);
    std::fclose(in);
    const bool written = ClosePartFile(out, notePath.c_str());
    if (!isNote || !written || !ReplacePartFile(notePath, path)) {
        std::remove(notePath.c_str());
        return;
    }
    SetPartLen(Record->PartList[index], PartFileSize(path.c_str()));
    if (!Record->SenderName[0]) CopyField(Record->SenderName, sizeof Record->SenderName, "Sticky Note");
}
