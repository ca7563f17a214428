// Free file names for the files a run moves into its directories.
#pragma once

#include <string>
#include <unordered_map>

// Hands out names no file in a directory has. The directory itself says
// which names are taken (one stat a candidate, no file is made), so a
// directory of a million attachments costs no memory here; what is kept is a
// bounded table of where the "(n)" count of a wanted name stopped, so that
// many attachments of one name cost two checks each, and a name not in the
// table finds a free n in a logarithmic number of checks. Names are never
// refused: when no "(n)" form fits the name's room, a short hash makes it
// unique.
class UniqueNames {
public:
    // Claims a name in dir (ending in '/') for a file wanted as `wanted`
    // (cleaned first): the name itself, else "<base>(n)<ext>" with n from 2,
    // else a hashed form. The caller puts the file there before the next claim
    // in dir, or holds the name with ClaimForLater.
    std::string Claim(const std::string& dir, const std::string& wanted);

    // Claim for a file written under a temporary name and renamed into dir
    // later: its name stays taken for the claims made until the next
    // ClaimForLater.
    std::string ClaimForLater(const std::string& dir, const std::string& wanted);

private:
    bool Taken(const std::string& path) const;

    std::unordered_map<std::string, unsigned long> next_;  // dir + wanted name -> next n to try
    std::string held_;  // the path ClaimForLater handed out last
};
