// The meeting database as the text file "MeetingDb.dat": one line per
// meeting, its key, ';' and its Global Object ID text. Jobs that run at the
// same time share the file: each saves by merging what it learnt into what
// the file holds at that moment.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class MeetingTable {
public:
    // The identifier of Key (the first one the table was given).
    std::optional<std::string> Find(const std::string& Key) const;
    // Adds Key unless the table holds it; true when added.
    bool Add(const std::string& Key, const std::string& Id);
    // Reads lines of any length; a line without ';' is passed over with a
    // warning. Answers the entries added.
    int Read(std::istream& In);
    size_t size() const { return order_.size(); }
    // The entries in the order they were added.
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return order_; }

private:
    std::unordered_map<std::string, std::string> ids_;
    std::vector<std::pair<std::string, std::string>> order_;
};

// Reads the file at Path into Table: false (after the log line) when the
// file is not there.
bool LoadMeetingFile(const std::string& Path, MeetingTable& Table);

// Saves Table's entries into the file at Path under a lock, merged with the
// entries the file holds then (those win for a key both know), through a
// temporary file renamed over it. Answers the entries written, or -1 when
// nothing could be saved (the file is then as it was).
int SaveMeetingFile(const std::string& Path, const MeetingTable& Table);
