#include "html_unique_names.h"

#include "archive_names.h"

#include <dirent.h>

#include <algorithm>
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

// FNV-1a over the whole name.
uint64_t NameHash(const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

constexpr size_t kRecentMin = 1024;

}  // namespace

bool UniqueNames::TakenNames::Insert(const std::string& name) {
    const uint64_t hash = NameHash(name);
    if (std::binary_search(sorted_.begin(), sorted_.end(), hash) || !recent_.insert(hash).second) return false;
    if (recent_.size() >= std::max(kRecentMin, sorted_.size() / 8)) {
        const size_t middle = sorted_.size();
        sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
        std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(middle), sorted_.end());
        std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(middle), sorted_.end());
        recent_.clear();
    }
    return true;
}

UniqueNames::Directory& UniqueNames::Seeded(const std::string& dir) {
    const auto [it, added] = dirs_.try_emplace(dir);
    if (!added) return it->second;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) it->second.taken.Insert(e->d_name);
        closedir(d);
    }
    return it->second;
}

std::string UniqueNames::Claim(const std::string& dir, const std::string& wanted) {
    Directory& d = Seeded(dir);
    const std::string name = CleanedName(wanted, NameCleaner::DosName);
    if (d.taken.Insert(name)) return name;
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string base = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    for (unsigned long& n = d.next.try_emplace(name, 2).first->second;; ++n) {
        std::string candidate = Numbered(base, ext, n);
        if (candidate.empty()) candidate = Hashed(name, ext, n);
        if (d.taken.Insert(candidate)) {
            ++n;
            return candidate;
        }
    }
}

void UniqueNames::Take(const std::string& dir, const std::string& name) {
    Seeded(dir).taken.Insert(name);
}
