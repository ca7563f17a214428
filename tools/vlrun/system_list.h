// The systems a job may name, for vlrun's usage text: each system number and
// tag a module here serves, with the data types it reads and writes.
#pragma once

#include <cstdio>
#include <string_view>

void PrintServedSystems(std::FILE* to);

// The writer (logon AdrType) a job file gets for a target the console's
// tables offer no target for, when it names none: Outlook Express writes
// address books into a contact file. 0 (the module's default) otherwise.
int JobFileTargetAdrType(std::string_view code, int dataType);
