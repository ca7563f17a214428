// Fuzz target: a switch string for the parser, and after a NUL byte the
// bytes of a migrated-UNID list file.
#include "notes_settings.h"
#include "unid_list.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t switches = strnlen(text, size);
    gNotes = NotesSettings{};
    com_UpdateParams(std::string(text, switches).c_str());
    ParseNotesSwitches();
    if (gNotes.maxRecurDays > 500 || gNotes.yearlyCap > 100) __builtin_trap();
    if (switches < size) {
        std::string file(text + switches + 1, size - switches - 1);
        if (std::FILE* in = fmemopen(file.data(), file.size(), "rb")) {
            LoadUnidList("/nonexistent/unidb.dat");
            ReadUnidEntries(in);
            std::fclose(in);
            if (UnidListSize() > file.size() / 16) __builtin_trap();
        }
    }
    return 0;
}
