/*
 * Keeps each root's keys and their named values in one text file. Every change takes an exclusive
 * flock on a side lock file, loads the whole file, edits it in memory and, when something changed,
 * writes a temporary file and renames it over the store; reads load it under a shared lock. Key
 * paths are normalised before use, and paths and value names compare without regard to case.
 */
#include "registry_store.h"

#include "config_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {

struct Entry {
    std::string name;
    RegistryValue value;
};

struct Key {
    std::string path;  // normalised: levels joined by one '\', none at the ends
    std::vector<Entry> entries;
};

using Store = std::vector<Key>;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string NormaliseKey(std::string_view key) {
    std::string out;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// True for the key itself and for every key below it.
bool WithinKey(std::string_view path, std::string_view key) {
    if (path.size() < key.size() || !SameName(path.substr(0, key.size()), key)) return false;
    // A separator must follow the prefix: under Software\P, Software\P\Sub is within it but
    // Software\PX is not.
    return path.size() == key.size() || path[key.size()] == '\\';
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes become \xHH; bytes from 0x80 up pass unchanged because c is
            // unsigned.
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Reads a quoted text starting at line[at] == '"'; at moves past the closing
// quote. False when the text is not closed.
bool ReadQuoted(const std::string& line, size_t& at, std::string& out) {
    out.clear();
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        // A plain character, or a backslash that ends the line, is kept as it is.
        if (c != '\\' || at + 1 >= line.size()) {
            out += c;
            continue;
        }
        c = line[++at];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            const std::string hex = line.substr(at + 1, 2);
            char* end = nullptr;
            const long code = std::strtol(hex.c_str(), &end, 16);
            // Two hex digits are required: for \x4 followed by the closing quote, the pair is 4
            // and the quote, strtol stops before the quote, and the line is rejected.
            if (hex.size() != 2 || *end != '\0') return false;
            out += static_cast<char>(code);
            at += 2;
            break;
        }
        default: out += c;
        }
    }
    return false;
}

bool ParseValueLine(const std::string& line, Entry& entry) {
    size_t at = 0;
    // The name must be quoted text followed directly by '='.
    if (line.empty() || line[0] != '"' || !ReadQuoted(line, at, entry.name)) return false;
    if (at >= line.size() || line[at] != '=') return false;
    ++at;
    if (at < line.size() && line[at] == '"') {
        entry.value.kind = RegistryValue::Kind::String;
        return ReadQuoted(line, at, entry.value.text);
    }
    constexpr std::string_view kDword = "dword:";
    // Otherwise dword: and hex digits must follow; dword:00000005 gives 5.
    if (line.compare(at, kDword.size(), kDword) != 0) return false;
    const std::string digits = line.substr(at + kDword.size());
    char* end = nullptr;
    const unsigned long number = std::strtoul(digits.c_str(), &end, 16);
    if (digits.empty() || *end != '\0') return false;
    entry.value.kind = RegistryValue::Kind::Dword;
    entry.value.number = static_cast<uint32_t>(number);
    return true;
}

// A line that does not parse is dropped: the store is ours, and a damaged
// line must not keep the others from being read.
Store Load(const std::string& path) {
    Store store;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a CRLF line end, so the closing quote is last again.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0) continue;
            // The path is what lies between '[' and the last ']'; a repeated section adds a second
            // Key with the same path, and lookups find the first.
            store.push_back(Key{NormaliseKey(std::string_view(line).substr(1, close - 1)), {}});
            continue;
        }
        Entry entry;
        // Values before the first section are dropped, as are lines such as the header Save
        // writes.
        if (!store.empty() && ParseValueLine(line, entry))
            store.back().entries.push_back(std::move(entry));
    }
    return store;
}

bool Save(const std::string& path, const Store& store) {
    std::string text = "; Velmora registry store\n";
    for (const Key& key : store) {
        text += '[' + key.path + "]\n";
        for (const Entry& entry : key.entries) {
            AppendQuoted(text, entry.name);
            text += '=';
            if (entry.value.kind == RegistryValue::Kind::String) {
                AppendQuoted(text, entry.value.text);
            } else {
                char number[16];
                std::snprintf(number, sizeof number, "dword:%08x", entry.value.number);
                text += number;
            }
            text += '\n';
        }
    }
    // The text goes to a 0600 file named with the pid and then replaces the store by rename, so a
    // reader sees either the old file or the new one whole.
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // A short write continues where it stopped; an error or a zero write leaves done short and
        // fails the save.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && fsync(fd) == 0;
    if (close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        // On any failure the temporary file is removed and the old store stays as it was.
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Holds a lock on the root's lock file for the life of the object. The data
// file itself is replaced by rename on every change, so it cannot carry the
// lock.
class StoreLock {
public:
    // Opens or creates path.lock and blocks in flock for LOCK_SH or LOCK_EX; if either fails, the
    // descriptor is closed and held() is false.
    StoreLock(const std::string& path, int mode) {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && flock(fd_, mode) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

Key* FindKey(Store& store, std::string_view path) {
    for (Key& key : store)
        if (SameName(key.path, path)) return &key;
    return nullptr;
}

template <typename Change>
bool ChangeStore(RegistryRoot root, Change change) {
    const std::string dir = ConfigDir();
    if (!MakePrivateDirs(dir)) return false;
    const std::string path = RegistryFilePath(root);
    StoreLock lock(path, LOCK_EX);
    // Without the lock nothing is changed, so two writers never interleave their load and save.
    if (!lock.held()) return false;
    Store store = Load(path);
    // The file is left untouched and success is reported, as when deleting an absent key.
    if (!change(store)) return true;  // nothing to change
    return Save(path, store);
}

}  // namespace

std::string RegistryFilePath(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::CurrentUser:
        return ConfigDir() + "HKCU.ini";
    case RegistryRoot::LocalMachine:
        return ConfigDir() + "HKLM.ini";
    case RegistryRoot::Users:
        break;
    }
    // Users, and any value outside the enum, fall through to HKU.ini.
    return ConfigDir() + "HKU.ini";
}

std::optional<RegistryValue> RegistryRead(RegistryRoot root, std::string_view key,
                                          std::string_view name) {
    const std::string path = RegistryFilePath(root);
    // A store that does not exist yet or cannot be read reads as empty, and no lock file is
    // created for it.
    if (access(path.c_str(), R_OK) != 0) return std::nullopt;
    StoreLock lock(path, LOCK_SH);
    Store store = Load(path);
    // Normalised like a written key, so separators and case in the query do not matter; the first
    // entry whose name matches wins.
    const Key* found = FindKey(store, NormaliseKey(key));
    if (!found) return std::nullopt;
    for (const Entry& entry : found->entries)
        if (SameName(entry.name, name)) return entry.value;
    return std::nullopt;
}

bool RegistryWrite(RegistryRoot root, std::string_view key, std::string_view name,
                   const RegistryValue& value) {
    const std::string path = NormaliseKey(key);
    // A key with no level, such as one made only of separators, is refused.
    if (path.empty()) return false;
    return ChangeStore(root, [&](Store& store) {
        Key* found = FindKey(store, path);
        if (!found) {
            store.push_back(Key{path, {}});
            found = &store.back();
        }
        // An existing name is replaced in place, kind included, so a write never adds a second
        // entry with that name.
        for (Entry& entry : found->entries) {
            if (SameName(entry.name, name)) {
                entry.value = value;
                return true;
            }
        }
        found->entries.push_back(Entry{std::string(name), value});
        return true;
    });
}

bool RegistryDeleteKey(RegistryRoot root, std::string_view key) {
    const std::string path = NormaliseKey(key);
    if (path.empty()) return false;
    return ChangeStore(root, [&](Store& store) {
        const size_t before = store.size();
        // Removes the key and every key below it; the result says whether any went, so an absent
        // key leaves the file alone.
        std::erase_if(store, [&](const Key& k) { return WithinKey(k.path, path); });
        return store.size() != before;
    });
}

}  // namespace sys
