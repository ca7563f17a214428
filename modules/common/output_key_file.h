// The key file beside a contact, calendar, task or address book output file
// ("<output>.velmora-keys"): what the jobs writing the file put in it. Its
// lines, in the order things happened:
//   "+ <length>[ <companion length>] <digest> <check>"  a job begins a block
//                                      of records there (synced before the
//                                      file changes)
//   "<key> <length>[ <companion length>] <digest> <check>"  a record ends
//                                      there: velcore's key of the item ("-"
//                                      for none)
//   "= <length>[ <companion length>] <digest> <check>"  the block is
//                                      complete, the file closed
// <digest> is the SHA-256 of the files' bytes up to the lengths (32 hex
// digits), <check> that of the line before it in its block and of this
// line's text (16), so that a line changed, lost or moved is told from one
// the job wrote, and a file changed by hand from the one the job left. Key
// files of earlier versions hold lines without the two: their keys count,
// nothing is cut on them.
// The output files keep the layout other programs read; the key file tells a
// later run what they hold.
//
// A run never removes what it did not write. A file that is there is added
// to in its layout's way: rows after its last line, calendar entries before
// the end of its calendar; a file whose first line, version or end is not
// this job's layout is refused at the logon, named, before anything changes.
// Only a block that a job began and did not complete (it died) is cut back,
// and only when the files hold, up to its last record, exactly the bytes
// its lines name: to the end of that record, so that its torn or unrecorded
// tail goes and the re-run goes on after it (a calendar's end is written
// when that run closes the file). Where they do not (the file was edited,
// the key file damaged or another file's), nothing is cut: the entries go
// after what the file holds, and the job says once that the file changed.
// An item whose key the key file names is in the file and is not written
// again, whichever job wrote it. One job at a time writes the files: the
// key file and the output file itself (every name of it) are locked from
// the logon on, and a second job is refused, naming the file and the
// process writing it.
#pragma once

#include "held_lock.h"
#include "prefix_digest.h"
#include "record_file.h"

#include <sys/types.h>

#include <string>
#include <unordered_set>
#include <vector>

// What a job writes into its output file, for telling whether a file that is
// there already takes its records.
struct OutputLayout {
    std::string header;           // the text a file begins with (empty: no header)
    std::string trailer;          // the last line of the file's layout, or empty
    std::string companionHeader;  // the companion file's header, with a companion
    // For a layout without a header: how the first lines of other layouts
    // begin, which a file of this one never does.
    std::vector<std::string> otherHeads;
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
    // Reads the whole lines of the key file, when there is one, into keys_,
    // and where the open block it leaves is cut back when the files prove it
    // the job's own; false (logged) when it could not be read.
    bool ReadKept();
    // Locks the output file itself, when it is there, as the file it is:
    // a second name of it (a link) is the same file. False (logged) when
    // another job holds it or it could not be locked.
    bool LockOutput();
    // The line of the key file for the tag and the lengths, with the digest
    // of the files' bytes up to them (output, and companion when >= 0).
    std::string KeyLine(const std::string& tag, off_t output, const PrefixDigest& outputDigest,
                        off_t companion, const PrefixDigest& companionDigest);
    // Whether a file that is there takes records of the layout; false
    // (logged) when not.
    bool TakesLayout() const;
    bool PutMarker(const std::string& line);
    // Says that the file is not as the job left it, and why; nothing is cut.
    void WarnChanged(const std::string& why) const;

    std::string outputPath_, companionPath_;
    OutputLayout layout_;
    sys::HeldLock lock_, outputLock_;
    RecordFile file_;
    std::unordered_set<std::string> keys_;
    bool open_ = false;        // the key file's last block was begun and not completed
    bool cut_ = false;         // the open block is cut back to its last record
    bool keptCompanion_ = false;
    off_t keyLength_ = 0, outputLength_ = 0, companionLength_ = 0;  // where the kept lines and records end
    // The digests of the files up to where this run's block got, and the
    // check of the block's last line.
    PrefixDigest outputDigest_, companionDigest_;
    std::string lastCheck_;
};
