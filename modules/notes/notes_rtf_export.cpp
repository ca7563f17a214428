/*
 * Exports a note's body to RTF through the export routine held in the session. It tries the
 * default body item first and "$BODY" second, each through a temporary CD file in the work
 * directory.
 */
#include "notes_rtf_export.h"

#include "notes/notes_api.h"
#include "notes/notes_client_libraries.h"
#include "notes_log.h"
#include "notes_session.h"
#include "velcore.h"

#include <cstdio>

namespace {

bool HasContent(const std::string& Path) {
    int size = 0;
    return com_GetFileSize(Path.c_str(), &size) && size > 0;
}

}  // namespace

bool ExportBodyRtf(notes::NOTEHANDLE Note, const char* WorkDir, const std::string& Rtf) {
    // An old file at Rtf is removed first, so a false return leaves no file there.
    std::remove(Rtf.c_str());
    if (!gSession.exportRtf) return false;
    const auto exportRtf = reinterpret_cast<notes::EXPORTRTFPROC>(gSession.exportRtf);
    const std::string input = std::string(WorkDir) + "input.rtf";
    // The null name comes first; an item that cannot be written, or that gives an empty CD file,
    // moves on to the next name.
    for (const char* item : {static_cast<const char*>(nullptr), "$BODY"}) {
        if (notes::BodyToCdFile(Note, item, input.c_str()) != notes::NOERROR || !HasContent(input)) {
            std::remove(input.c_str());
            continue;
        }
        const notes::STATUS s = exportRtf(input.c_str(), gSession.rtfBuffer.data(), Rtf.c_str());
        std::remove(input.c_str());
        if (s == notes::NOERROR) return true;
        LogNotesError("ExportRTF", s);
        std::remove(Rtf.c_str());
    }
    return false;
}
