// The mail path of ConvertFolder: the folder's item ids through paged
// FindItem requests, each message's MIME content through GetItem into the
// codec, and the item's flags from the same answer.
#pragma once

#include "ews_folders.h"
#include "folder_run.h"
#include "module.h"

#include <string>
#include <vector>

struct ItemId {
    std::string id;
    std::string changeKey;
};

// The ids of the folder's items through paged FindItem requests, with the
// restriction element (empty for none); false when the listing failed or
// was refused before its end (logged as an error): Ids then holds the items
// of the pages read, which the readers still read.
bool ListItemIds(const EwsFolder& Folder, const std::string& WorkDir, const std::string& restriction,
                 std::vector<ItemId>* Ids);

// Reads the mail folder `Folder` into run's record item by item; the
// folder's display path is the duplicate key.
void ReadMailFolder(FolderRun& run, const EwsFolder& Folder);

// The flags of a laid-out GetItem answer: 0x1090 value 2 flags the record,
// 0x1080 values 261 and 262 mark it replied or forwarded.
void ParseItemFlags(const char* Answer, mdat* Record);

// GetItem with the request body into AnswerPath, tried /POSTTO c times with
// growing waits; 1 fetched, 0 failed (logged, naming the item's Kind).
int FetchItem(const std::string& Body, const std::string& AnswerPath, const char* Kind);

// Reports the item and releases it; false when the job asks the folder to end.
bool ReportItem(FolderRun& run, int status);

// The GetItem body asking for all the item's properties and a text body.
std::string AllPropertiesBody(const ItemId& Item);

// The status of an item whose GetItem answer is no success (logged, naming
// the item's Kind): deleted in source when the server says the item is gone
// since it was listed, else failed (an error, or no EWS answer at all).
int ItemErrorStatus(const std::string& Answer, const char* Kind);

// The laid-out GetItem answer with all properties of the item, read into
// Text; ITEM_CONVERTED, or the item's status (logged, naming the item's
// Kind) when it could not be fetched or the server answered with an error.
int FetchItemText(const ItemId& Item, const std::string& AnswerPath, const char* Kind, std::string* Text);

// The same with the GetItem request body Body; with DebugKind, the answer is
// first kept in the debug folder as <DebugKind><number>.xml.
int FetchItemText(const std::string& Body, const std::string& AnswerPath, const char* Kind, std::string* Text,
                  const std::string& DebugKind);

// Hands the parsed item of an address book or task folder on: its kind,
// the /MAXATTACHSIZE limit (an item over it is skipped), address
// translation, the duplicate check under DuplicateKey, the target, the
// report. False when the folder ends.
bool HandOnItem(FolderRun& run, int ObjectType, int Number, const char* DuplicateKey);
