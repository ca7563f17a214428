#include "notes_unread_marks.h"

#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_session.h"
#include "velcore.h"

namespace {

// Whether this session looked for the table already: a missing one is
// reported once, not for every note.
bool gLooked = false;

void ReadUnreadTable() {
    gLooked = true;
    const std::string& user = gSession.unreadUser;
    if (user.empty()) {
        com_Log("VL Warning: no user is named whose unread marks the mail keeps (/D260 or the logon's user): "
                "every message is handed on as read");
        return;
    }
    notes::DHANDLE table = nullptr;
    const notes::STATUS status = notes::NSFDbGetUnreadNoteTable(gSession.db, user.c_str(),
                                                                static_cast<notes::WORD>(user.size()), false, &table);
    if (status || !table) {
        if ((status & notes::ERR_MASK) != notes::ERR_NOT_FOUND) LogNotesError("NSFDbGetUnreadNoteTable", status);
        com_Log("VL Warning: the database keeps no unread marks for %s: every message is handed on as read",
                user.c_str());
        return;
    }
    // Mail that arrived since the user's marks were last stored is unread too.
    if (const notes::STATUS updated = notes::NSFDbUpdateUnread(gSession.db, table))
        LogNotesWarning("NSFDbUpdateUnread", updated);
    gSession.unreadTable = table;
    com_Log("Unread marks of %s: %u notes", user.c_str(), static_cast<unsigned>(notes::IdTableCount(table)));
}

}  // namespace

bool NoteUnread(notes::NOTEID Id) {
    if (!gLooked) ReadUnreadTable();
    return gSession.unreadTable && notes::IdTableTest(gSession.unreadTable, Id);
}

void ForgetUnreadMarks() {
    if (gSession.unreadTable) notes::IdTableDestroy(gSession.unreadTable);
    gSession.unreadTable = nullptr;
    gLooked = false;
}
