// Re-run safety of the entry writers (contacts, groups, tasks, calendar
// entries): each written note carries velcore's key of its item, so that an
// item met again after a job died between the save and velcore's record of
// it is not written a second time.
#pragma once

#include <string>

#include "notes/notes_types.h"

enum class EntryKeyState { New, Written, Failed };

// Takes the key of the item being written (none when velcore gives none):
// Written when the database already holds a note of it (its id into
// Earlier), Failed (logged) when the database could not be asked.
EntryKeyState LookUpEntryKey(notes::NOTEID* Earlier = nullptr);
// The key of a further note of the item being written (Part tells them
// apart, such as an attendee's answer to a calendar entry), so that a re-run
// finds which of them a killed job had saved; empty when the item has none.
std::string PartKey(const std::string& Part);
// Puts the key on the note before it is saved; NOERROR without a key.
notes::STATUS StampEntryKey(notes::NOTEHANDLE Note);
// The note just saved for the key.
void RememberEntryKey(notes::NOTEID Id);
