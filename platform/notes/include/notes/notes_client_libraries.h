// The client's libraries, loaded by name as the client's DLLs are: the RTF
// export ("NXRTF.DLL", entry "ExportRTF") and the HTML import ("NIHTML.DLL",
// entry "ImportHtmlTextFile"). Both are part of the stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "notes/notes_status.h"
#include "notes/notes_types.h"

namespace notes {

struct NotesLibrary;
using HLIBRARY = const NotesLibrary*;

// The library of that name (any case); null when there is none, or when a
// fault knob makes it missing.
HLIBRARY ClientLibraryLoad(const char* name);
// An entry of the library by name; null when it has none.
void* ClientLibraryEntry(HLIBRARY library, const char* entry);
void ClientLibraryFree(HLIBRARY library);

// "ExportRTF": the file of records at cdPath as an RTF document at rtfPath
// that begins "{\rtf1 " and ends with "}" and "\n". work: the caller's
// work buffer of RTF_WORK_SIZE bytes (may be null).
constexpr int RTF_WORK_SIZE = 734;
using EXPORTRTFPROC = STATUS (*)(const char* cdPath, void* work, const char* rtfPath);
STATUS ExportRTF(const char* cdPath, void* work, const char* rtfPath);

// "ImportHtmlTextFile": the HTML file at htmlPath as a file of records at
// the path held in the record's text. mode and flags are taken as given
// (the callers pass 3 and 0); options is unused.
#pragma pack(push, 1)
struct IMPORTDATA {
    char OutputPath[100];
    std::int32_t Reserved;
};
#pragma pack(pop)
static_assert(sizeof(IMPORTDATA) == 104);
using IMPORTHTMLPROC = STATUS (*)(IMPORTDATA* data, WORD mode, WORD flags, const char* options,
                                  const char* htmlPath);
STATUS ImportHtmlTextFile(IMPORTDATA* data, WORD mode, WORD flags, const char* options, const char* htmlPath);
// The import itself, without the client run time (the seed tool's): images
// are read from the HTML file's directory.
STATUS ImportHtmlFile(const char* htmlPath, const std::string& output);

}  // namespace notes
