// Attachments that header lines name ("Attachment:", "Attachment-name:",
// "FileID:"), and the raw copy of a message.
//
// A header line names a local file; item data never chooses a path, so only
// bare file names inside the configured attachment directory are read.
#include "reader_steps.h"

#include "codec_options.h"
#include "reader_text.h"
#include "rfc822_reader.h"
#include "velcore.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kListedMarker[] = "MHS";
// The raw copy reads long lines in pieces of this size.
constexpr size_t kRawCopyPiece = 65536;

// Calls Visit for each name of a list separated by semicolons and commas,
// blanks trimmed, empty names left out.
template <typename Visit>
void ForEachListedName(const char* Value, Visit visit) {
    std::string name;
    for (const char* at = Value;; ++at) {
        if (*at && *at != ';' && *at != ',') {
            name += *at;
            continue;
        }
        const size_t first = name.find_first_not_of(' ');
        if (first != std::string::npos) {
            name = name.substr(first, name.find_last_not_of(' ') - first + 1);
            if (!visit(name.c_str())) return;
        }
        name.clear();
        if (!*at) return;
    }
}

bool IsBareFileName(const char* Name) {
    if (!Name[0] || std::strcmp(Name, ".") == 0 || std::strcmp(Name, "..") == 0) return false;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(Name); *at; ++at)
        if (*at == '/' || *at == '\\' || *at < 0x20 || *at == 0x7F) return false;
    return true;
}

}  // namespace

bool AttachDirPath(const char* Name, char* Out, size_t OutCap) {
    Out[0] = '\0';
    if (!gAttachDir[0] || !IsBareFileName(Name)) return false;
    const size_t dirLength = std::strlen(gAttachDir);
    const bool slash = gAttachDir[dirLength - 1] == '/';
    const int n = std::snprintf(Out, OutCap, "%s%s%s", gAttachDir, slash ? "" : "/", Name);
    if (n < 0 || static_cast<size_t>(n) >= OutCap) {
        Out[0] = '\0';
        return false;
    }
    return true;
}

void AddListedAttachments(mdat* Record, const char* Value, const char* WorkDir) {
    ForEachListedName(Value, [&](const char* name) {
        char source[2048];
        if (!AttachDirPath(name, source, sizeof source)) {
            com_Log("debug: attachment %s not read: no attachment directory or not a bare file name", name);
            return true;
        }
        mdat_part* part = com_AllocPart(Record);
        if (!part) return false;
        part->PartType = PART_FILE;
        CopyField(part->PartName, sizeof part->PartName, name);
        CopyField(part->Charset, sizeof part->Charset, kListedMarker);
        const std::string target = PartFilePath(WorkDir, Record->Gen, Record->nparts);
        const long long copied = com_fcopy(source, target.c_str());
        if (copied >= 0) {
            SetPartLen(part, copied);
        } else {
            if (FILE* note = std::fopen(target.c_str(), "wb")) {
                std::fprintf(note, "File not found (%s)\n", source);
                std::fclose(note);
            }
            const size_t n = std::strlen(part->PartName);
            CopyField(part->PartName + n, sizeof part->PartName - n, ".txt");
            part->Len = 0;
        }
        ++Record->nparts;
        return true;
    });
}

void NameMhsAttachments(mdat* Record, const char* Value) {
    int next = 0;
    ForEachListedName(Value, [&](const char* name) {
        while (next < Record->nparts && std::strcmp(Record->PartList[next]->Charset, kListedMarker) != 0)
            ++next;
        if (next >= Record->nparts) return false;
        mdat_part* part = Record->PartList[next++];
        CopyField(part->PartName, sizeof part->PartName, name, 250);
        part->Charset[0] = '\0';
        return true;
    });
}

void CopyFileIdAttachment(mdat* Record, const char* Value, const char* WorkDir) {
    if (Record->nparts == 0) return;
    mdat_part* part = Record->PartList[Record->nparts - 1];
    // The header part's file is still being written.
    if (part->PartType == PART_HEADERS) return;
    char source[2048];
    if (!AttachDirPath(Value, source, sizeof source)) return;
    const long long copied =
        com_fcopy(source, PartFilePath(WorkDir, Record->Gen, Record->nparts - 1).c_str());
    SetPartLen(part, copied > 0 ? copied : 0);
}

bool SaveRawMessagePart(FILE* In, mdat* Record, const char* WorkDir, const char* Name, int Type,
                        const std::string& Prefix, const char* OuterBoundary) {
    const long start = std::ftell(In);
    if (start < 0) return false;
    mdat_part* part = com_AllocPart(Record);
    if (!part) return false;
    part->PartType = Type;
    CopyField(part->PartName, sizeof part->PartName, Name);
    FILE* out = std::fopen(PartFilePath(WorkDir, Record->Gen, Record->nparts).c_str(), "wb");
    if (!out) {
        com_Log("VL Error: Unable to open msg part");
        return false;
    }
    bool written = std::fwrite(Prefix.data(), 1, Prefix.size(), out) == Prefix.size();
    long long total = static_cast<long long>(Prefix.size());
    // A mailbox file holds further messages after a separator line that
    // follows an empty line; they are not part of this one. An embedded
    // message ends at its enclosing boundary line, whose line end before it
    // is the boundary's: a line's end is written only once the next line
    // belongs to the message too.
    const char* separator = MessageSeparator();
    const size_t separatorLength = std::strlen(separator);
    const std::string boundaryLine = OuterBoundary && *OuterBoundary ? std::string("--") + OuterBoundary : "";
    FileLines lines(In, kRawCopyPiece);
    bool afterEmpty = false;
    bool first = true;
    bool lineStart = true;
    std::string heldEnd;
    for (long n; (n = lines.Next()) > 0;) {
        const char* line = lines.Line();
        if (lineStart && !first && afterEmpty && std::strncmp(line, separator, separatorLength) == 0) break;
        if (lineStart && !boundaryLine.empty() && std::strncmp(line, boundaryLine.c_str(), boundaryLine.size()) == 0)
            break;
        size_t length = static_cast<size_t>(n);
        written = std::fwrite(heldEnd.data(), 1, heldEnd.size(), out) == heldEnd.size() && written;
        heldEnd.clear();
        if (!lines.Cut()) {
            const size_t end = length > 1 && line[length - 2] == '\r' ? length - 2 : length - 1;
            if (line[length - 1] == '\n') {
                heldEnd.assign(line + end, length - end);
                length = end;
            }
        }
        written = std::fwrite(line, 1, length, out) == length && written;
        total += n;
        afterEmpty = lineStart && !lines.Cut() && (std::strcmp(line, "\n") == 0 || std::strcmp(line, "\r\n") == 0);
        lineStart = !lines.Cut();
        first = false;
    }
    if (boundaryLine.empty()) written = std::fwrite(heldEnd.data(), 1, heldEnd.size(), out) == heldEnd.size() && written;
    else total -= static_cast<long long>(heldEnd.size());
    written = std::fclose(out) == 0 && !std::ferror(In) && written;
    if (!written) com_Log("VL Error: Unable to write msg part");
    SetPartLen(part, total);
    ++Record->nparts;
    SeekLine(In, start);
    return written;
}

void SaveRawRfc(FILE* In, mdat* Record, const char* WorkDir) {
    SaveRawMessagePart(In, Record, WorkDir, "RAWRFC.dat", PART_FILE, "", "");
}
