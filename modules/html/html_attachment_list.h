// The archive's list of stored attachments, "tblAllFiles.csv": a line per
// attachment of a message the archive holds for good, so that a message
// lost to a failed write and written again by a re-run is listed once.
#pragma once

#include <string>
#include <vector>

class AttachmentList {
public:
    // A line waiting for its message to last.
    void Add(std::string line) { waiting_.push_back(std::move(line)); }
    // Appends the waiting lines to the list in `outputDir`; a failure is
    // logged (the attachments themselves are stored).
    void Keep(const std::string& outputDir);
    // Forgets the waiting lines: their messages were lost.
    void Drop() { waiting_.clear(); }

private:
    std::vector<std::string> waiting_;
};
