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
// Earlier), Failed (logged) when the database could not be asked. New once
// the notes an earlier run saved of the item under its part keys, and never
// finished, are removed.
EntryKeyState LookUpEntryKey(notes::NOTEID* Earlier = nullptr);
// The key of a further note of the item being written (Part tells them
// apart): one saved before the note that gets the item's key (an entry's
// series notes), which a re-run removes if the item's key never came, or one
// after it (an attendee's answer), which a re-run finds to write only those
// missing. Empty when the item has none.
std::string PartKey(const std::string& Part);
// Puts PartKey(Part) on the note before it is saved; NOERROR without a key.
notes::STATUS StampPartKey(notes::NOTEHANDLE Note, const std::string& Part);
// Puts the key on the note before it is saved; NOERROR without a key.
notes::STATUS StampEntryKey(notes::NOTEHANDLE Note);
// The note just saved for the key.
void RememberEntryKey(notes::NOTEID Id);
