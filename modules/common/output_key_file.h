// The key file beside a contact, calendar, task or address book output file
// ("<output>.velmora-keys"): what the jobs writing the file put in it. Its
// lines, in the order things happened:
//   "+ <length>[ <companion length>]"  a job begins a block of records there
//                                      (synced before the file changes)
//   "<key> <length>[ <companion length>]"  a record ends there: velcore's key
//                                      of the item ("-" for none)
//   "= <length>[ <companion length>]"  the block is complete, the file closed
// The output files keep the layout other programs read; the key file tells a
// later run what they hold.
//
// A run never removes what it did not write. A file that is there is added
// to in its layout's way: rows after its last line, calendar entries before
// the end of its calendar; a file whose first line, version or end is not
// this job's layout is refused at the logon, named, before anything changes.
// Only a block that a job began and did not complete (it died) is cut back:
// to the end of the last record the key file names in it, so that its torn
// or unrecorded tail goes and the re-run goes on after it (a calendar's end
// is written when that run closes the file). An item
// whose key the key file names is in the file and is not written again,
// whichever job wrote it. One job at a time writes the files: the key file
// is locked from the logon on, and a second job is refused, naming the file
// and the process writing it.
#pragma once

#include "held_lock.h"
#include "record_file.h"

#include <sys/types.h>

#include <string>
#include <unordered_set>

// What a job writes into its output file, for telling whether a file that is
// there already takes its records.
struct OutputLayout {
    std::string header;           // the text a file begins with (empty: no header)
    std::string trailer;          // the last line of the file's layout, or empty
    std::string companionHeader;  // the companion file's header, with a companion
};

class OutputKeyFile {
public:
    // At the writing logon: locks the key file, reads it, and checks that
    // what the output files hold takes this job's records (layout).
    // companionPath is the companion CSV file's, or empty without one. False
    // (logged, naming the file) when another job writes the files, a file
    // could not be read, or holds another layout.
    bool Prepare(const std::string& outputPath, const std::string& companionPath, const OutputLayout& layout);
    // Before the first folder writes: cuts a block an earlier run left open
    // back to its last record and syncs it, and opens the key file for
    // appending. Nothing to do once open; false (logged) on failure.
    bool CutBack();
    // As a folder opens its files (HeaderMode::Append): notes where its
    // block begins, synced before the files change. False (logged) on
    // failure.
    bool StartBlock();
    // Once the folder's files are synced and closed: notes the block
    // complete. False (logged) on failure.
    bool EndBlock();
    bool Holds(const std::string& key) const { return keys_.count(key) != 0; }
    // Appends the line of a record just written; false (logged, the line cut
    // off again) when it could not be written. companionLength < 0: none.
    bool Note(const std::string& key, off_t length, off_t companionLength);
    // Syncs the lines noted; false (logged) on failure.
    bool Sync() { return file_.Sync(); }

private:
    // Reads the whole lines of the key file, when there is one, into keys_
    // and the kept lengths; false (logged) when it could not be read.
    bool ReadKept();
    // Whether a file that is there takes records of the layout; false
    // (logged) when not.
    bool TakesLayout() const;
    // The lengths of the files now, as a line of the key file ends.
    std::string Lengths(off_t output) const;
    bool PutMarker(const std::string& line);

    std::string outputPath_, companionPath_;
    OutputLayout layout_;
    sys::HeldLock lock_;
    RecordFile file_;
    std::unordered_set<std::string> keys_;
    bool open_ = false;        // the key file's last block was begun and not completed
    bool cut_ = false;         // the open block is cut back to its last record
    bool keptCompanion_ = false;
    off_t keyLength_ = 0, outputLength_ = 0, companionLength_ = 0;  // where the kept lines and records end
};
