// Which source folder each target folder of a job is written from. A target
// whose names are cut, mapped or compared without regard to case can file
// two source folders into one of its folders; the second one is then named
// in a warning instead of being merged without a word.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class TargetFolderClaims {
public:
    // IgnoreCase: the target takes "Case" and "case" for one folder.
    explicit TargetFolderClaims(bool IgnoreCase) : ignoreCase_(IgnoreCase) {}

    // Records that the source folder Source is written into the target
    // folder Target: the target's own key of the folder (its id, or its
    // name where the target finds folders by name), shown to the user as
    // Shown (Target when empty). When another source folder was written
    // there before, logs "VL Warning: ..." naming both and returns false.
    bool Claim(std::string_view Target, std::string_view Source, std::string_view Shown = {});
    // A new job (Logon of the target): nothing claimed.
    void Clear() { owners_.clear(); }

private:
    bool ignoreCase_;
    struct Owner {
        std::string source, shown;
    };
    std::unordered_map<std::string, Owner> owners_;  // target key -> the first source folder
};
