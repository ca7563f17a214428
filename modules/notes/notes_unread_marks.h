// The unread marks of the mailbox's user, which the mail reader hands on
// with each note: the unread table the database keeps for the unread user
// (/D260, else the logon's user), the one DeleteReads changes as a target.
#pragma once

#include "notes/notes_types.h"

// Whether the note is unread for the unread user. The first call of a
// session reads the user's table; where the database keeps none for that
// user (or no user is named), every note counts as read, and the log says so
// once.
bool NoteUnread(notes::NOTEID Id);

// Lets the table go with the session database it was read from.
void ForgetUnreadMarks();
