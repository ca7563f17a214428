#include "html_unique_names.h"

#include "archive_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// The longest prefix of text no longer than limit bytes that does not split
// a UTF-8 sequence.
size_t Utf8Cut(const std::string& text, size_t limit) {
    if (limit >= text.size()) return text.size();
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    return limit;
}

// "<base>(n)<ext>", the base shortened until the cleaner leaves the whole
// name as it is; empty when no base is left to shorten.
std::string Numbered(std::string base, const std::string& ext, unsigned long n) {
    for (;;) {
        const std::string name = base + "(" + std::to_string(n) + ")" + ext;
        const std::string cleaned = CleanedName(name, NameCleaner::DosName);
        if (cleaned == name) return name;
        const size_t over = name.size() - cleaned.size();
        if (cleaned.size() >= name.size() || over >= base.size()) return {};
        const size_t cut = Utf8Cut(base, base.size() - over);
        if (cut == 0) return {};
        base.resize(cut);
    }
}

// "~" and eight hex digits of the wanted name and n, then the extension.
std::string Hashed(const std::string& name, const std::string& ext, unsigned long n) {
    uint32_t hash = 2166136261u;  // FNV-1a
    const std::string key = name + '\0' + std::to_string(n);
    for (const unsigned char c : key) hash = (hash ^ c) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "~%08x", static_cast<unsigned>(hash));
    return CleanedName(text + ext, NameCleaner::DosName);
}

// The counters of this many wanted names are kept; past it they are all
// dropped, and a name met again finds its place on the disk anew.
constexpr size_t kCountersKept = 4096;

}  // namespace

// Only a name the directory shows counts as taken: when the directory cannot
// be read, the create that follows the claim finds out.
bool UniqueNames::Taken(const std::string& path) const {
    struct stat st;
    return path == held_ || fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string UniqueNames::Claim(const std::string& dir, const std::string& wanted) {
    const std::string name = CleanedName(wanted, NameCleaner::DosName);
    if (!Taken(dir + name)) return name;
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string base = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    const auto candidate = [&](unsigned long n) {
        std::string numbered = Numbered(base, ext, n);
        return numbered.empty() ? Hashed(name, ext, n) : numbered;
    };
    const std::string key = dir + name;
    auto counter = next_.find(key);
    if (counter == next_.end()) {
        if (next_.size() >= kCountersKept) next_.clear();
        counter = next_.emplace(key, 2).first;
    }
    unsigned long& next = counter->second;
    std::string found = candidate(next);
    if (!Taken(dir + found)) {
        ++next;
        return found;
    }
    // From a taken n, doubling the step up to a free one, then halving the
    // gap between the last taken and that free one: a free n whose
    // predecessor is taken, the first free one when the taken names run
    // without a gap, as the names this class hands out do.
    unsigned long taken = next, free = next;
    for (unsigned long step = 1;; step *= 2) {
        free = taken + step;
        found = candidate(free);
        if (!Taken(dir + found)) break;
        taken = free;
    }
    while (free - taken > 1) {
        const unsigned long middle = taken + (free - taken) / 2;
        std::string tried = candidate(middle);
        if (Taken(dir + tried)) {
            taken = middle;
        } else {
            free = middle;
            found = std::move(tried);
        }
    }
    next = free + 1;
    return found;
}

std::string UniqueNames::ClaimForLater(const std::string& dir, const std::string& wanted) {
    std::string name = Claim(dir, wanted);
    held_ = dir + name;
    return name;
}
