// Free file names for the attachments a run moves into its directories.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Hands out names no file in a directory has and no earlier claim got. Each
// directory is read once, on its first claim; after that a counter per wanted
// name goes on where it stopped, so many attachments of one name cost no more
// each than the first. Names are never refused: when no "(n)" form fits the
// name's room, a short hash makes it unique.
class UniqueNames {
public:
    // Claims a name in dir for a file wanted as `wanted` (cleaned first):
    // the name itself, else "<base>(n)<ext>" with n from 2, else a hashed form.
    std::string Claim(const std::string& dir, const std::string& wanted);

    // Notes a name that a file in dir now has (one renamed there).
    void Take(const std::string& dir, const std::string& name);

private:
    // The names a directory holds, kept as 64-bit hashes so that a directory
    // of many attachments costs eight bytes a name: most in one sorted
    // vector, the newest in a set that is merged into it once it holds an
    // eighth as many. Two names of one hash only make a claim pass over a
    // free name, never hand out a taken one.
    class TakenNames {
    public:
        // False when the name was taken already.
        bool Insert(const std::string& name);

    private:
        std::vector<uint64_t> sorted_;
        std::unordered_set<uint64_t> recent_;
    };
    struct Directory {
        TakenNames taken;
        std::unordered_map<std::string, unsigned long> next;  // wanted name -> next n to try
    };

    Directory& Seeded(const std::string& dir);

    std::unordered_map<std::string, Directory> dirs_;
};
