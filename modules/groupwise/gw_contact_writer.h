// Writing contact and distribution-list records into a GroupWise address
// book: each contact becomes an entry with its fields at once; each list is
// noted in the list file and becomes a group at CloseWrite, when every
// contact it may link to exists.
#pragma once

#include "gw_com.h"
#include "mdat.h"

#include <string>

// Opens the book named BookName (or the frequent-contacts book in its
// place), its entries and the list file in WorkDir. INITWRITE_READY, or
// INITWRITE_FAILED (logged) when any of them cannot be opened.
int InitContactWrite(const char* BookName, const char* WorkDir);

// WRITE_OK for a contact the book holds with its fields (those the book
// defines); WRITE_TAKEN for a list noted for CloseConvertContacts;
// WRITE_ITEM_FAILED (logged, nothing left in the book) otherwise.
int WriteGWContact(mdat* Record, const char* WorkDir);

// Adds the record's contact fields, empty ones too, to a new entry's
// fields; a field the book does not define is logged and left out.
void AddAllAddrFields(const mdat* Record, const std::string& Notes, gw::IGWFields* Fields);

// Adds one text field of at most Size × 2 − 1 characters (Size 0: 256), a
// longer value cut and logged with the entry's name (Whose); 0 added, 1
// failed (logged).
int AddGWField(const std::string& FieldName, const std::string& Value, gw::IGWFields* Fields, size_t Size,
               const std::string& Whose);

// Creates the groups of the noted lists, linking the contacts written
// before, or else the people the book held, by their address, and a list
// among the members by its group (or, where the book cannot take that, by
// its members). A group the book holds with the list's source key (made by
// a run that died) gets the members it lacks instead of a second group; one
// that cannot be made whole is removed again and reported lost to velcore.
// Then releases the book and removes the list file. CLOSE_OK.
int CloseConvertContacts();

// Releases what the writer holds without making groups (Logoff).
void ReleaseContactWriter();
