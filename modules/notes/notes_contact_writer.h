// The contact writer: a person as a "Person" note, a distribution list as a
// "Group" note of the open Notes database.
#pragma once

#include "mdat.h"

// Failures of WriteNotesContact: nothing of the record was stored.
enum : int { CONTACT_CREATE_FAILED = 1, CONTACT_UPDATE_FAILED = 12, CONTACT_UNKNOWN_KIND = 13 };

// Writes the contact or list; 0 once its note is saved.
int WriteNotesContact(mdat* Record, const char* WriteContext, const char* WorkDir);

