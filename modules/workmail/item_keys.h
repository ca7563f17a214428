// The identity velcore records an item under, kept with every item the
// module creates as a named property of our own, and the identities a
// target folder already holds. A job that dies after the server created an
// item and before velcore recorded it meets the item again on the re-run;
// the writer finds its identity in the folder and does not create it twice.
//
// An item whose file attachments travel apart from it (contacts, tasks) is
// created with the partial form of its key, made whole once the last
// attachment is added: an item an earlier run left without all of them is
// removed and written again.
#pragma once

#include "answer_readers.h"
#include "mdat.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The identity of the item being written; empty outside a job or when the
// reader did not ask velcore about the item.
std::string CurrentItemKey();

// Sends a request body that answers with one response message; true when
// it says Success.
bool RequestSucceeds(const char* Operation, const std::string& Attributes, const std::string& Body,
                     const std::string& WorkDir);

// The key of an item written apart from the one the record makes (an
// occurrence of a series written as an appointment of its own): Key (not
// empty) mixed with Part, a number that tells such items of one record
// apart. The same on every run, and no other record's key.
std::string PartKey(const std::string& Key, uint64_t Part);

// The t:ExtendedProperty carrying Key, in its partial form when Partial;
// nothing for an empty key. False when a write failed.
bool WriteItemKeyProperty(FILE* Request, const std::string& Key, bool Partial = false);

enum class KeyLookup {
    Absent,   // the folder holds no item with the key
    Held,     // it does: the item was created by an earlier run
    Partial,  // an earlier run created it and died before its attachments were all added
    Unknown,  // the folder's keys could not be learned (logged)
};

// Whether the folder FolderId (FolderName in log lines) holds an item with
// Key; for a partial one, PartialId gets its item id, for a held one the id
// the folder listed it under (empty for one this session created), and
// ChangeKey, when given, its change key. The first question
// about a folder learns all of its keys with one paged FindItem pass over
// the property, answers in WorkDir; later ones are answered from what was
// learned.
KeyLookup FindItemKey(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir,
                      const std::string& Key, std::string* PartialId, std::string* ChangeKey = nullptr);

// Removes the copies with the partial form of Key that the folder held
// beside its whole item when its keys were learned; false when one could not
// be removed (logged).
bool RemovePartialCopies(const std::string& FolderId, const std::string& Key, const std::string& WorkDir);

// Forgets what was learned of FolderId's keys and learns them again: after
// a request whose answer was lost, only the folder tells what the server
// created. False when they could not be learned (logged).
bool RelearnFolderKeys(const std::string& FolderId, const std::string& FolderName, const std::string& WorkDir);

// Removes the item an earlier run left partial; false when it could not be
// removed (logged).
bool RemovePartialItem(const std::string& ItemId, const std::string& WorkDir);

// After the server created the item (Element "Contact", "Task" ...) with Key
// in FolderId: adds the record's file attachments when WithAttachments, then
// makes the key whole (the request carried its partial form). False when an
// attachment could not be added: the item is then removed (or left with its
// partial key) and counts as failed.
bool FinishCreatedItem(const mdat* Record, const std::string& WorkDir, const ResponseOutcome& Created,
                       const char* Element, bool WithAttachments, const std::string& FolderId,
                       const std::string& Key);

// Adds the record's file attachments to the created item ItemId; when one
// fails, removes the item and answers false (logged).
bool AttachOrRemoveItem(const mdat* Record, const std::string& WorkDir, const std::string& ItemId,
                        std::string& ChangeKey);

// Makes the partial Key (not empty) of the item ItemId (an Element) whole,
// once everything written after its creation is in place; a failure is
// logged.
void CompleteItemKey(const std::string& ItemId, const std::string& ChangeKey, const char* Element,
                     const std::string& Key, const std::string& WorkDir);

// The server created an item with the whole Key (not empty) in FolderId.
void NoteItemKey(const std::string& FolderId, const std::string& Key);

// FolderId was just created and holds nothing yet: no pass is needed.
void NoteNewFolder(const std::string& FolderId);

// Forgets every folder's keys, for a new session.
void ForgetItemKeys();
