// Loading the client's libraries by name.
#include <strings.h>

#include <string_view>

#include "notes/notes_client_libraries.h"
#include "notes/notes_faults.h"

struct notes::NotesLibrary {
    const char* name;
    bool FaultKnobs::*missing;
    const char* entry;
    void* function;
};

namespace notes {
namespace {

const NotesLibrary kLibraries[] = {
    {"NXRTF.DLL", &FaultKnobs::noRtfLibrary, "ExportRTF", reinterpret_cast<void*>(&ExportRTF)},
    {"NIHTML.DLL", &FaultKnobs::noHtmlLibrary, "ImportHtmlTextFile", reinterpret_cast<void*>(&ImportHtmlTextFile)},
};

}  // namespace

HLIBRARY ClientLibraryLoad(const char* name) {
    if (!name) return nullptr;
    for (const NotesLibrary& library : kLibraries)
        if (strcasecmp(library.name, name) == 0) return Faults().*library.missing ? nullptr : &library;
    return nullptr;
}

void* ClientLibraryEntry(HLIBRARY library, const char* entry) {
    return library && entry && std::string_view(library->entry) == entry ? library->function : nullptr;
}

void ClientLibraryFree(HLIBRARY) {}

}  // namespace notes
