// The contact and distribution-list writer: one contact record as a new
// IPM.Contact or IPM.DistList of the open contacts folder. The record is
// only read, so that a list split into versions is written alike each time.
#pragma once

#include "mapi/mapi.h"
#include "mapi_addr_target.h"
#include "mdat.h"

#include <string>

// Writes the record into Contacts().folder; Start is the first member of
// this version of a split list (0 otherwise). WRITE_OK once the store holds
// the item (or when /D17 leaves a list out), WRITE_ITEM_FAILED when the item
// could not be created, set or saved.
int WriteContact(mdat* Record, const char* WriteContext, const char* WorkDir, int Start);

// Whether the open contacts folder holds a list named Name: Found (when
// given) receives it opened. The folder's lists are read once, on the first
// call for the folder; the lists written later are added as they are saved.
// 0 searched, 1 no contents table, 2 columns not set.
int EnumDlists(ContactTarget& Target, const std::string& Name, MapiRef<mapi::IMessage>* Found);

// The name a contact is filed under (FileAs): see the rules in the writer.
std::string FileAsText(const mdat* Record, bool FirstNameFirst);

// A month/day/year text as 12:00 UTC of that day; false when it is none.
bool ContactDate(const char* Text, FILETIME* Out);
