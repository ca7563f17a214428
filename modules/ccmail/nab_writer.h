// NAB address books written as a target: one row per contact, a bracketed run
// of member rows per distribution list.
#pragma once

#include "mdat.h"
#include "output_key_file.h"
#include "record_file.h"

#include <string>

// The NAB file contacts folders are written to. Each entry's rows are one
// record of the file, noted with the item's key in the key file beside it
// (output_key_file.h), so that a re-run of the job keeps the rows an earlier
// run wrote and adds only the entries still missing.
class NabWriter {
public:
    // At the writing logon: locks the file and checks that what it holds is
    // a NAB file's (output_key_file.h). False (logged, naming the file) when
    // another job writes it, or it is not a NAB file.
    bool Prepare(const std::string& Path);
    // At InitWrite: opens the file for appending; a file still empty gets
    // the byte order mark and the tag map first, the rows of one that is not
    // go after its last row. False (logged) when the file
    // cannot be opened or written.
    bool Open();
    bool IsOpen() const { return file_.IsOpen(); }
    // WRITE_TAKEN (durable at the next sync), WRITE_OK (synced now, or
    // written by an earlier run) or WRITE_ITEM_FAILED (logged).
    int WriteEntry(mdat* Record, const char* WorkDir);
    // Syncs and closes the file: CLOSE_OK, or CLOSE_FAILED when what the
    // folder took could not be made durable.
    int Close();

private:
    // Syncs the file, then the key file, and reports the entries taken since
    // the last sync durable or lost; false when the sync failed.
    bool SyncTaken();

    std::string path_;
    RecordFile file_;
    OutputKeyFile keys_;
    int taken_ = 0;            // entries answered WRITE_TAKEN since the last sync
};

// A value prepared for a field between double quotes.
std::string NabQuoted(const std::string& Value);
