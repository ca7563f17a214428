// /EID: messages read by their entry ids instead of by folder, from a file
// of entry ids or the one the switch names.
#pragma once

#include "folder_run.h"
#include "mapi/mapi.h"

#include <string>
#include <vector>

// One line of an entry-id file: the id in hexadecimal, optionally a comma, a
// blank and the name of the .msg file the message is to be saved as.
struct EntryIdLine {
    std::vector<mapi::BYTE> id;
    std::string hex;
    std::string msgFile;
};

// Reads a line (without its line end); false, with a warning, when its id
// is not hexadecimal.
bool ParseEntryIdLine(const std::string& Line, EntryIdLine* Out);

// Reads the messages the /EID value names from Store into run's record and
// hands each to OutputMsg; run.ItemCount gets the number handed on.
void ReadByEntryIds(FolderRun& run, mapi::IMsgStore* Store, const std::string& Value);
