// The address-book target: the open contacts folder that contacts and lists
// are written into (by InitConvertAddr/WriteAddr/CloseConvertAddr, and by
// InitWrite/WriteMsg for a contacts folder), the ways a list's members are
// stored, and the second pass that links lists written inside other lists.
#pragma once

#include "mapi/mapi.h"
#include "mapi_handles.h"
#include "mapi_written_items.h"
#include "mdat.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A list written under /D190: its name as the record gave it, its entry id.
struct WrittenList {
    std::string name;
    std::vector<mapi::BYTE> entryId;
};

struct ContactTarget {
    MapiRef<mapi::IMAPIFolder> folder;
    int slot = -1;                     // the store slot of the folder
    std::string folderName;            // the contacts folder name in force
    // The lists of the open folder by name, read once per folder and kept up
    // to date as lists are written: finding a free list name then costs no
    // read of the folder.
    std::map<std::string, std::vector<mapi::BYTE>> listNames;
    bool listNamesRead = false;
    std::vector<WrittenList> written;  // the lists of the folder for the second pass, at most 500
    WrittenItems keys;                 // the items the open folder holds by velcore's item key
    // The members file, open for writing: under /D190 from the folder's
    // start, else once a list has a member that may be another list.
    std::FILE* members = nullptr;
    std::string membersPath;
    bool secondPass = false;           // /D190 in force (off when the file did not open)
    std::string lastBook;              // /D219
    int books = 0;
};
ContactTarget& Contacts();

// Opens the object of an entry id in a store slot of the session with the
// best access; null unless it opened as an object of Type (MAPI_FOLDER or
// MAPI_MESSAGE). Result receives the store's answer.
MapiRef<mapi::IUnknown> OpenInSlot(int Slot, const std::vector<mapi::BYTE>& EntryId, mapi::ULONG Type,
                                   mapi::HRESULT* Result);

// Opens (or creates below the root of store 1) the contacts folder named
// Contacts().folderName as the target. 0, or -1 when it neither opens nor
// is created. The members file lies in WorkDir (the job's work directory
// when WorkDir is empty); under /D190 it is opened at once.
int OpenContactFolder(const char* WorkDir);

// Runs the second member pass (/D190, or for the lists remembered with
// RememberNestedMembers) and releases the target. 0.
int CloseContacts();

// The list's members from position Start on (at most /D210 n of them, none
// from position 4999 on) as the member property Id (0x8054 one-off members,
// 0x8055 members) of List. SecondPass: a member address "<entry>HEX" names
// a list written earlier. 0 set, -1 refused (logged).
int SetListMembers(const mdat* Record, mapi::IMessage* List, int Id, int SecondPass, int Start);

// The list's members as a member stream. 0 written, -1 not (logged).
int WriteLargeListStream(const mdat* Record, mapi::IMessage* List);

// /D190: the list's members go to the members file for the second pass.
void RememberListMembers(const mdat* Record);

// Without /D190, for a list whose members are set at once: a member without
// an address may be another list of the folder, written before or after
// this one, so the list's members are set again in the second pass, such a
// list linked. Nothing to do for a list without one.
void RememberNestedMembers(const mdat* Record);

// Writes one contact record (with /D219 into its own address book's
// folder), splitting a list that /D210 limits. WRITE_OK or
// WRITE_ITEM_FAILED.
int WriteAddrRecord(mdat* Record, const char* WriteContext, const char* WorkDir);

// InitWrite of a contacts folder: the /CF folder, or FolderName without a
// store's first level. INITWRITE_READY or INITWRITE_FAILED.
int InitContactsWrite(const std::string& FolderName);

// Forgets the target without a second pass (after a logoff, and for tests).
void ResetContactTarget();
