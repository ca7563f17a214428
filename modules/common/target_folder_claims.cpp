/*
 * Keys each target folder, lowercased when case is ignored, to the first source folder that claims
 * it, and warns when another source claims it.
 */
#include "target_folder_claims.h"

#include "velcore.h"

bool TargetFolderClaims::Claim(std::string_view Target, std::string_view Source, std::string_view Shown) {
    std::string key(Target);
    // Only ASCII A-Z are folded; other bytes compare as they are.
    if (ignoreCase_)
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto [at, added] =
        owners_.try_emplace(std::move(key), Owner{std::string(Source), std::string(Shown.empty() ? Target : Shown)});
    if (added || at->second.source == Source) return true;
    const std::string source(Source);
    com_Log("VL Warning: folders %s and %s are written into one target folder, %s", at->second.source.c_str(),
            source.c_str(), at->second.shown.c_str());
    return false;
}
