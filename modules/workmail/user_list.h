// The user list of a mailbox listing: a UTF-16 text of "Name : value" lines
// (a mailbox list printed as properties) into lines "address;address;name".
#pragma once

// 1 written; 0 when a file cannot be opened or a write fails.
int WriteUserList(const char* Source, const char* OutputFile);
