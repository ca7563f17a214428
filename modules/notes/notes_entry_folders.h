// The contacts, calendar and tasks folders by their folder class.
#pragma once

#include "module.h"

int ConvertEntryFolder(int FolderClass, int FolderNumber, mdat* Record, OutputMsgProc OutputMsg, const char* WorkDir,
                       int* ItemCount, StatusMsgProc StatusMsg);
