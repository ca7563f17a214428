/*
 * Pairs each source user with the earliest target that matches it by local part or name, case
 * folded, in one pass over each list. Two hash maps are filled from the targets, keyed by folded
 * local part and by folded name, each keeping the first target index for a key. Each source then
 * makes four lookups, and the smallest index found is its match, which gives the same result as
 * scanning the targets in order.
 */
#include "user_matcher.h"

#include "text_buffer.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The text with case folded: full Unicode folding for UTF-8, ASCII letters
// only for anything else.
std::string FoldedText(std::string_view text) {
    std::string folded;
    // Text that is not valid UTF-8 is folded for ASCII letters only, leaving other bytes as they
    // are.
    if (velcore_intl::IsValidUtf8(text)) {
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
            .foldCase()
            .toUTF8String(folded);
        return folded;
    }
    folded.reserve(text.size());
    for (char c : text) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return folded;
}

// Folded text -> the first target index holding it.
using FirstIndex = std::unordered_map<std::string, size_t>;

void Remember(FirstIndex& index, std::string_view text, size_t position) {
    // Empty texts never enter the map; try_emplace keeps the first position for a repeated folded
    // key, so an earlier target wins.
    if (!text.empty()) index.try_emplace(FoldedText(text), position);
}

// The earliest of the best so far and the first target holding `key`.
void Earliest(const FirstIndex& index, const std::string& key, std::optional<size_t>& best) {
    // A source with an empty local part or name is never paired through it.
    if (key.empty()) return;
    const auto found = index.find(key);
    // Taking the smallest index across the lookups picks the first target in order: a local-part
    // hit at 3 and a name hit at 1 give 1.
    if (found != index.end() && (!best || found->second < *best)) best = found->second;
}

}  // namespace

std::string_view LocalPart(std::string_view address) { return address.substr(0, address.find('@')); }

std::vector<std::optional<size_t>> MatchUsers(const std::vector<UserRecord>& sources,
                                              const std::vector<UserRecord>& targets) {
    // Both maps are filled before any source is looked up, so every target can be found.
    FirstIndex byLocalPart, byName;
    byLocalPart.reserve(targets.size());
    byName.reserve(targets.size());
    for (size_t t = 0; t < targets.size(); ++t) {
        Remember(byLocalPart, LocalPart(targets[t].address), t);
        Remember(byName, targets[t].name, t);
    }
    std::vector<std::optional<size_t>> matches;
    matches.reserve(sources.size());
    for (const UserRecord& source : sources) {
        // Source texts are folded the same way as the target keys, so equal texts give equal keys.
        const std::string local = FoldedText(LocalPart(source.address));
        const std::string name = FoldedText(source.name);
        std::optional<size_t> best;
        // The four comparisons: local to local, name to name, source name to target local part,
        // and source local part to target name.
        Earliest(byLocalPart, local, best);
        Earliest(byName, name, best);
        Earliest(byLocalPart, name, best);
        Earliest(byName, local, best);
        matches.push_back(best);
    }
    return matches;
}
