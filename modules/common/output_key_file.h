// The key file beside a contact, calendar or task output file
// ("<output>.velmora-keys"): one line per record the output took, "<key>
// <length>", or "<key> <length> <companion length>" while a companion CSV
// file takes a line per record too. The key is velcore's key of the item
// ("-" for an item velcore gave none), the lengths those of the files once
// the record was in them. The output files keep the layout other programs
// read; the key file tells a re-run what they hold.
//
// A job that dies leaves its output files and its key file. When the next
// run's logon finds a key there that velcore's store records as migrated,
// that run is a re-run of the job: the files are kept, cut back to the end of
// the last record the key file names (a record torn by the crash, or a
// header or trailer written after it, goes), and an item whose key is there
// is not written again. Otherwise nothing in the files is skipped by
// velcore, and they are written afresh.
#pragma once

#include "record_file.h"

#include <sys/types.h>

#include <string>
#include <unordered_set>

class OutputKeyFile {
public:
    // At the writing logon: keeps the output files (re-run) or removes the
    // output file and its key file (fresh job), then opens the key file.
    // companionPath is the companion CSV file's, or empty without one. False
    // (logged) when a file could not be read, removed or opened.
    bool Prepare(const std::string& outputPath, const std::string& companionPath);
    // Whether the logon kept output files that the first folder continues.
    bool Kept() const { return kept_; }
    // Whether the kept records had companion lines.
    bool KeptCompanion() const { return keptCompanion_; }
    // Before the first folder writes: cuts kept files back to the end of
    // their last whole record and syncs them, and opens the key file for
    // appending. Nothing to do once open; false (logged) on failure.
    bool CutBack();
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

    std::string outputPath_, companionPath_;
    RecordFile file_;
    std::unordered_set<std::string> keys_;
    bool kept_ = false, keptCompanion_ = false, cut_ = false;
    off_t keyLength_ = 0, outputLength_ = 0, companionLength_ = 0;  // where the kept records end
};
