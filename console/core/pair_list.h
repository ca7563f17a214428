// The pair list of entity matching: one line per source user, its logon and
// the matched target's logon (or nothing), "source;target". The batch grid
// reads it back through LoadDelimitedFile.
#pragma once

#include "user_list.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes the pair list into a file created anew: a name that exists is
// removed first and never opened, so the list cannot be written through a
// link planted in its place.
class PairListWriter {
public:
    PairListWriter() = default;
    PairListWriter(const PairListWriter&) = delete;
    PairListWriter& operator=(const PairListWriter&) = delete;
    ~PairListWriter();

    // Creates the file (mode 0600). False when it cannot be created.
    bool Create(const std::string& path);
    // Appends "source;target\n". False once any write has failed.
    bool Add(std::string_view sourceLogon, std::string_view targetLogon);
    // Closes the file; false when a write or the close failed.
    bool Close();

private:
    bool Flush();

    int fd_ = -1;
    std::string pending_;
    bool failed_ = false;
};

// Writes the pair list of the sources, each with the target `matches` names
// (as MatchUsers gives them) or none, into a file created anew at path. The
// number of sources matched; nothing when the list could not be written
// whole, since a list cut short would import fewer rows than it counts.
std::optional<size_t> WritePairList(const std::string& path, const std::vector<UserRecord>& sources,
                                    const std::vector<UserRecord>& targets,
                                    const std::vector<std::optional<size_t>>& matches);
