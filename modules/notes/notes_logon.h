// Logon to a Notes database through the client, its end, and the answer to
// the client's password prompt.
#pragma once

#include "notes/notes_types.h"

// The client run time with the /NOTES directory and the /NOTESINI file (when
// it can be opened); sets the client started flag. The client's status.
notes::STATUS StartNotesClient();

int NotesLogon(const char* UserId, const char* Password, const char* Database, const char* Misc,
               char* LogonInfo, int CheckValue, int Reader, int AdrType, const char* Tag);
void NotesLogoff(int UI_Shutdown);
// Takes the notes the writers stored off the unread marks of the unread user.
void DeleteReads();

// The password hook (event 73): copies the logon password into the client's
// buffer when it fits.
notes::STATUS NotesPasswordHook(notes::EMRECORD* Record);
// Registers the hook while the client runs; the registration's status.
notes::STATUS RegisterPasswordHook();
