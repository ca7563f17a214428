// Outlook's nickname cache (NK2): the rows of the file, each a list of
// properties, and the contacts made from those whose address type is "SMTP"
// or "EX" (any case; an EX row gives its SMTP address where it holds one).
// The file is read as it streams by: memory does not grow with it.
#pragma once

#include "calendar_run.h"
#include "contact_switches.h"

#include <cstdio>
#include <functional>
#include <string>

struct Nk2Entry {
    std::string name;     // display name, at most 255 bytes
    std::string address;  // at most 255 bytes
};

// Hands each used row of in to take (which answers false to stop) and answers
// the used rows read. A count or length the rest of the file cannot hold ends
// the file with a warning naming path; the rows read before it are kept, and
// the rows that cannot be read (the one the file ends inside and those
// after it, or one for a header that cannot be read) are logged as an error
// and counted in *unreadable.
int ReadNk2Entries(FILE* in, const std::string& path, const std::function<bool(const Nk2Entry&)>& take,
                   int* unreadable = nullptr);

// The used rows of the file at path and the rows it cannot give; 0 when it
// does not open.
int CountNk2Rows(const std::string& path);

// Hands a contact for each used row of the file at path to OutputMsg. 0, or 1
// when the file does not open.
int ReadNk2Contacts(const std::string& path, CalendarRun& run, const ContactSwitches& switches);

// Splits a cache's display name into first and last name: the name is cut
// at its first '@'; the part before its first blank (else its first '.') is
// the first name and the rest the last name, or all of it is the last name;
// a first name holding ',' ("Smith, John") swaps: the part before the comma
// is the last name and the former last name the first.
void SplitNk2Name(const std::string& name, std::string& first, std::string& last);
