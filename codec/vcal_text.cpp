// The calendar writer's text operations: folded and escaped values, embedded
// attachments, attendee lines and local times.
#include "base64.h"
#include "codec_options.h"
#include "system_time.h"
#include "vcal_writer.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kContentLineFoldColumn = 76;

// How one byte of a TEXT value is written. Line ends become "\n" (a CR LF
// pair once), so no value can start a property of its own; other control
// characters are not allowed in TEXT and are left out. In a list a ';'
// (the record's separator) separates values, as a bare ','.
std::string EscapedPiece(const char* Value, size_t& Index, bool List) {
    const char C = Value[Index];
    if (List && C == ';') return ",";
    if (C == '\r') {
        if (Value[Index + 1] == '\n') ++Index;
        return "\\n";
    }
    if (C == '\n') return "\\n";
    if (C == '\\' || C == ';' || C == ',') return std::string{'\\', C};
    if (static_cast<unsigned char>(C) < 0x20 && C != '\t') return "";
    return std::string(1, C);
}

void Fold(int StartColumn, const char* Value, bool List) {
    if (!gVCalFile) return;
    if (!Value || !*Value) {
        fputs("\n", gVCalFile);
        return;
    }
    std::string Line;
    int Column = StartColumn;
    bool First = true;
    auto Emit = [&] {
        fprintf(gVCalFile, First ? "%s\n" : "\t%s\n", Line.c_str());
        First = false;
        Line.clear();
        Column = 0;
    };
    for (size_t I = 0; Value[I]; ++I) {
        const bool StartsCharacter = (static_cast<unsigned char>(Value[I]) & 0xC0) != 0x80;
        if (StartsCharacter && Column >= kContentLineFoldColumn) Emit();
        const std::string Piece = EscapedPiece(Value, I, List);
        Line += Piece;
        Column += static_cast<int>(Piece.size());
    }
    Emit();
}

}  // namespace

void WriteFoldedText(int StartColumn, const char* Value) { Fold(StartColumn, Value, false); }

void WriteCalCategories(const char* Categories) {
    std::string List;
    for (const char* From = Categories; *From;) {
        const char* End = strchr(From, ';');
        if (!End) End = From + strlen(From);
        std::string One(From, End);
        One.erase(0, One.find_first_not_of(' '));
        One.erase(One.find_last_not_of(' ') + 1);
        if (!One.empty()) List += (List.empty() ? "" : ";") + One;
        From = *End ? End + 1 : End;
    }
    if (List.empty() || !gVCalFile) return;
    fputs("CATEGORIES:", gVCalFile);
    Fold(static_cast<int>(strlen("CATEGORIES:")), List.c_str(), true);
}

void WriteCalAttachment(const char* Path, const mdat_part* Part) {
    if (!gVCalFile || !Part) return;
    std::string Name;
    for (const char* P = Part->PartName; *P; ++P)
        if (*P != '"' && static_cast<unsigned char>(*P) >= 0x20) Name += *P;
    fprintf(gVCalFile,
            "ATTACH;FMTTYPE=application/binary;ENCODING=BASE64;VALUE=BINARY;X-S1CS-FILENAME=\"%s\":\n",
            Name.c_str());
    if (!EncodeFileBase64(Path, gVCalFile, " ")) {
        com_Log("VL Error: cannot open cal attachment %s|", Path);
        return;
    }
    // A value that just ended a line needs no further line end: an empty line
    // would end the calendar object for most readers.
    if (gBase64.lineLength != 0) fputs("\n", gVCalFile);
}

void ReadFileText(const char* Path, char* Out, size_t OutCap) {
    if (!Out || OutCap == 0) return;
    Out[0] = '\0';
    FILE* In = fopen(Path, "rb");
    if (!In) return;
    const size_t Got = fread(Out, 1, OutCap - 1, In);
    Out[Got] = '\0';
    fclose(In);
}

int SplitAttendee(char* Line, char** Name, char** Address, int* Status) {
    *Name = Line;
    *Address = Line + strlen(Line);
    *Status = 0;
    char* First = strchr(Line, ';');
    if (!First) return 1;
    *First = '\0';
    *Address = First + 1;
    char* Second = strchr(*Address, ';');
    if (!Second) return 2;
    *Second = '\0';
    *Status = atoi(Second + 1);
    return 3;
}

FILETIME* ToLocalFileTime(FILETIME* Date) {
    const time_t Seconds = FileTimeToUnixTime(*Date);
    struct tm Local {};
    localtime_r(&Seconds, &Local);
    com_OffsetFileTimeVal(Date, static_cast<int>(Local.tm_gmtoff / 60));
    return Date;
}

void CopyUtf8Text(const char* Text, int CodePage, char* Out, size_t OutCap) {
    if (!Out || OutCap == 0) return;
    com_strncpy(Out, Text ? Text : "", OutCap - 1);
    if (!gCalUtf8 && CodePage != 0 && CodePage != CP_UTF8)
        com_CodepageToWindows(Out, CP_UTF8, CodePage, OutCap);
}
