/*
 * Brings an HTML file into a note as its body. The client's import entry, loaded at logon, writes
 * the HTML as rich text to a work file, and MailAddMessageBodyComposite then adds that file as the
 * message body.
 */
#include "notes_html_import.h"

#include <cstdio>

#include "notes/notes_api.h"
#include "notes/notes_client_libraries.h"
#include "notes_log.h"
#include "notes_session.h"
#include "velcore.h"

bool ImportHtmlFile(notes::NOTEHANDLE Note, const std::string& HtmlPath, const char* WorkDir) {
    if (!gSession.importHtml) return false;
    const std::string richText = std::string(WorkDir) + "tempcd.tmp";
    std::remove(richText.c_str());
    auto* data = reinterpret_cast<notes::IMPORTDATA*>(gSession.importData.data());
    // The session's data block is used in place as the library's IMPORTDATA. A block smaller than
    // that struct, or a work path that would not fit OutputPath with its terminator, stops the
    // import before the library is called.
    if (gSession.importData.size() < sizeof *data || richText.size() >= sizeof data->OutputPath) {
        com_Log("VL Warning: the work path %s is too long for the HTML import", richText.c_str());
        return false;
    }
    std::snprintf(data->OutputPath, sizeof data->OutputPath, "%s", richText.c_str());
    auto import = reinterpret_cast<notes::IMPORTHTMLPROC>(gSession.importHtml);
    if (notes::STATUS status = import(data, 3, 0, "", HtmlPath.c_str())) {
        LogNotesWarning("ImportHtmlText", status);
        return false;
    }
    const notes::STATUS status = notes::MailAddMessageBodyComposite(Note, nullptr, richText.c_str());
    if (status == notes::NOERROR) return true;
    if ((status & notes::ERR_MASK) == notes::ERR_BAD_RICH_TEXT) com_Log("VL Warning: html import failed, importing text");
    else LogNotesWarning("MailAddMessageBodyComposite", status);
    return false;
}
