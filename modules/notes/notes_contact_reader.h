// The contacts folder: person and company notes as contact records, group
// notes as distribution lists whose members are found by address, as
// another group of the folder (by its name, with no address), by a person
// met earlier in the folder, or kept as written.
#pragma once

#include "module.h"
#include "notes/notes_types.h"

int ConvertNotesContacts(int FolderNumber, mdat* Record, OutputMsgProc OutputMsg, int MaxRecipients,
                         const char* WorkDir, int* ItemCount, StatusMsgProc StatusMsg);
int ReadNotesContact(mdat* Record, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg);
