// The items a mail database already holds from earlier runs. Each written
// note carries velcore's key of its item; a job that died after saving a
// note and before velcore recorded the item meets that item again, and the
// writer finds the note here instead of writing it a second time.
#pragma once

#include <string>
#include <vector>

#include "notes/notes_types.h"

// The note item holding velcore's key of the migrated item.
inline constexpr char kItemKeyItem[] = "MigrationItemKey";

enum class WrittenLookup { Absent, Found, Failed };

// Looks Key up among the notes of the open database (soft deletions
// included). The first call per database reads the key of every note once;
// Failed (logged) when the database could not be read.
WrittenLookup FindWrittenNote(const std::string& Key, notes::NOTEID* Id);
// The notes of the keys that begin with Prefix, which the lookups then no
// longer find (read by a FindWrittenNote before).
std::vector<notes::NOTEID> TakeWrittenParts(const std::string& Prefix);
// A note just written for Key.
void RememberWrittenNote(const std::string& Key, notes::NOTEID Id);
// Logon and Logoff: the next lookup reads the database again.
void ForgetWrittenNotes();
