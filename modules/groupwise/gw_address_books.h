// GroupWise address books: finding a book, reading its entries into contact
// and distribution-list records, and the user list for the console.
#pragma once

#include "gw_com.h"
#include "module.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// WantBook -1 looks for the book named by the address-book setting (or a
// frequent-contacts book in its place), n >= 0 takes the book at position n.
// 1 with *WantBook and *BookName set to the book found, else 0. The account's
// book collection stays open in the session.
int FindAddressBooks(int* WantBook, std::string* BookName);

// Field FieldName of an entry's fields as UTF-8 of at most MaxBytes bytes;
// nothing when the entry lacks the field.
std::optional<std::string> GetFieldValue(const std::string& FieldName, gw::IGWFields* Fields,
                                         size_t MaxBytes);

// Hands the entries of book BookIndex (0-based) to OutputMsg as contact and
// distribution-list records; *ItemCount gets the entries the target wrote.
// 1 done, 0 the book or its entries could not be read.
int GetAddressBookItems(int BookIndex, mdat* Record, StatusMsgProc StatusMsg, OutputMsgProc OutputMsg,
                        const std::string& BookName, int* ItemCount, const char* WorkDir,
                        int MaxRecipients);

// Writes one line per user of book BookIndex: "name@gw.invalid;id;id".
// 1 written, 0 failed.
int GetUserListItems(int BookIndex, std::FILE* File);

// The address of an entry's e-mail text: the part in angle brackets, or the
// part after a type prefix, without enclosing quotes.
std::string CleanEntryAddress(std::string Address);

// A birthday as the record keeps it: '.' as '/', and under the German locale
// (1031) day/month/year turned into month/day/year.
std::string BirthdayText(std::string Text, int LocaleId);

// The addresses of an entry's e-mail address list (separated by commas or
// semicolons), each cleaned as CleanEntryAddress does.
std::vector<std::string> SplitEntryAddresses(const std::string& Text);

// The placeholder domain of the user list's first field.
inline constexpr char kUserListDomain[] = "gw.invalid";
