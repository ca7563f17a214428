// The Notes database check of the directory search: whether a file is a
// Notes mail file or address book, answered by the Notes module's
// com_NSFCheck, which the console loads itself.
#pragma once

#include <string>

class NotesDatabaseCheck {
public:
    virtual ~NotesDatabaseCheck() = default;
    // The check can be asked.
    virtual bool Available() const = 0;
    // Makes the check available: true when it is. Once it is, it stays so
    // for the life of the console; a failed try may be repeated.
    virtual bool Load() = 0;
    // 1 when the database at path is wanted: a mail file and mailWanted, or
    // an address book and addressBookWanted; 0 otherwise, and for a file
    // that cannot be read.
    virtual int Check(const std::string& path, int mailWanted, int addressBookWanted) = 0;
};
