// The tasks folder: to-do notes as task records; a repeating to-do becomes
// one task per listed instance.
#pragma once

#include "module.h"
#include "notes/notes_types.h"

int ConvertNotesTasks(int FolderNumber, mdat* Record, OutputMsgProc OutputMsg, int MaxRecipients,
                      const char* WorkDir, int* ItemCount, StatusMsgProc StatusMsg);
int ReadNotesTask(mdat* Record, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg,
                  StatusMsgProc StatusMsg);
