// What the console asks of the module outside a job: the logon panel, the
// user list of a Notes directory, and whether a database is a mail file or
// an address book.
#pragma once

int DescribeLogonPanel(int DataType, char* UserIdLabel, char* PasswordLabel, char* DatabaseLabel,
                       char* MiscLabel, char* CheckBoxLabel, char* UserIdDefault, char* PasswordDefault,
                       char* DatabaseDefault, char* BrowseFilter, int* CheckValue, char* CommonOptions);
// One line "address;mail file;common name" per person of the directory. 1
// written, 0 failed.
int WriteNotesUserList(const char* Source, const char* OutputFile);
int CheckNotesDatabase(const char* Path, int MailWanted, int AddressBookWanted);
