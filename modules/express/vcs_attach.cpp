#include "vcs_attach.h"

#include "reader_text.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPartName = 255;

// A bare file name: no directory, no drive or URL scheme, nothing that climbs.
bool IsBareName(const std::string& Name) {
    return !Name.empty() && Name.find_first_of("/\\:") == std::string::npos && Name != "." &&
           Name != "..";
}

// The attachment is written to this work file first: the record's part is
// taken only for content that is there.
constexpr const char* kWorkFile = "vcsattach.tmp";

// Makes the work file the record's next part.
void KeepAsPart(mdat& Record, const std::string& Name, const std::string& Work, const char* WorkDir,
                long long Size) {
    const int Index = Record.nparts;
    mdat_part* Part = com_AllocPart(&Record);
    const std::string Target = Part ? PartFilePath(WorkDir, Record.Gen, Index) : "";
    if (!Part || std::rename(Work.c_str(), Target.c_str()) != 0) {
        com_Log("VL Warning: calendar attachment %s cannot be stored", Name.c_str());
        std::remove(Work.c_str());
        // A slot taken is counted, as a part every writer leaves out, so
        // that velcore releases it with the record.
        if (Part) {
            Part->PartType = PART_SKIP;
            ++Record.nparts;
        }
        return;
    }
    VcsCopy(Part->PartName, sizeof Part->PartName, Name, kPartName);
    Part->PartType = PART_FILE;
    Part->Len = Size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(Size);
    ++Record.nparts;
}

void AttachLocalFile(const std::string& Value, mdat& Record, const char* WorkDir,
                     const VcsSettings& Settings) {
    if (VcsBegins(Value.c_str(), "CID:")) return;
    // Item data never chooses a path: only a bare name inside /ATTACHDIR.
    if (Settings.attachDir.empty() || !IsBareName(Value)) {
        com_Log("VL Warning: calendar attachment %s not attached: only a file name inside the "
                "attachment directory is read",
                Value.c_str());
        return;
    }
    const std::string Work = std::string(WorkDir) + kWorkFile;
    const long long Copied = com_fcopy((Settings.attachDir + Value).c_str(), Work.c_str());
    if (Copied < 0) {
        com_Log("VL Warning: calendar attachment %s%s cannot be read", Settings.attachDir.c_str(),
                Value.c_str());
        std::remove(Work.c_str());
        return;
    }
    KeepAsPart(Record, Value, Work, WorkDir, Copied);
}

// Writes the base64 text of the value and its folded lines into the work
// file and decodes it there.
void AttachBase64(const char* Line, VcsLineReader& Reader, mdat& Record, const char* WorkDir) {
    // Line lives in the reader's buffer, which the folded lines overwrite.
    std::string Params(Line, std::strcspn(Line, ":"));
    std::string Value = VcsValue(Line);
    // The parameters may go on in folded lines before the value's ':'.
    bool HasValue = std::strchr(Line, ':') != nullptr;
    while (!HasValue && Reader.NextFolded()) {
        const char* Colon = std::strchr(Reader.Line(), ':');
        Params += std::string(Reader.Line(), Colon ? Colon - Reader.Line() : std::strlen(Reader.Line()));
        if (Colon) {
            Value = Colon + 1;
            HasValue = true;
        }
    }
    const bool Base64 = com_FindNoCase(Params.c_str(), "ENCODING=BASE64", 0) != nullptr;
    std::string Name = VcsParam(Params.c_str(), "NAME=", ";");
    if (Name.empty()) Name = VcsParam(Params.c_str(), ";ID=", ";");
    std::erase(Name, '"');
    if (Name.empty()) Name = "No Name";
    if (!Base64) {
        while (Reader.NextFolded()) {}
        return;
    }
    const std::string Work = std::string(WorkDir) + kWorkFile;
    FILE* Out = std::fopen(Work.c_str(), "wb");
    bool Written = Out != nullptr;
    auto Write = [&](const char* Text) {
        if (Written && (std::fputs(Text, Out) < 0 || std::fputc('\n', Out) == EOF)) Written = false;
    };
    Write(Value.c_str());
    while (Reader.NextFolded()) Write(Reader.Line());
    if (Out && std::fclose(Out) != 0) Written = false;
    if (!Written || com_convert_base64(Work.c_str(), WorkDir) != 0) {
        com_Log("VL Warning: calendar attachment %s cannot be stored", Name.c_str());
        std::remove(Work.c_str());
        return;
    }
    int Size = 0;
    com_GetFileSize(Work.c_str(), &Size);
    KeepAsPart(Record, Name, Work, WorkDir, Size);
}

}  // namespace

void VcsReadAttach(const char* Line, VcsLineReader& Reader, mdat& Record, const char* WorkDir,
                   const VcsSettings& Settings) {
    if (VcsBegins(Line, "ATTACH:")) {
        const std::string Value = VcsTrim(VcsValue(Line));
        // A URL or content id is no local file.
        if (Value.find("://") != std::string::npos) {
            com_Log("VL Warning: calendar attachment %s is a link and is not attached", Value.c_str());
            return;
        }
        AttachLocalFile(Value, Record, WorkDir, Settings);
        return;
    }
    AttachBase64(Line, Reader, Record, WorkDir);
}
