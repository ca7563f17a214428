/*
 * Keeps a message store in a directory tree: folder directories with a metadata file, one file per
 * message, and an ids file holding the next folder and message ids. Every write goes to a
 * dot-prefixed temporary name that IdFromName rejects, is flushed, and is then linked or renamed
 * into place under the exclusive store lock. After that the ids file is rewritten and the
 * directory synced. Readers take the shared lock, and Folders rebuilds its cached table only when
 * the next folder id on disk differs from the one it was read at. MessageFile reads a message's
 * flags line, then its body in bounded pieces.
 */
#include "store_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "com/com_string.h"
#include "dir_paths.h"
#include "oeapi/oeapi.h"

namespace oeapi {
namespace {

using com::E_FAIL;
using com::E_INVALIDARG;
using com::FromErrno;
using com::S_OK;

constexpr char kIdsFile[] = "ids";
constexpr char kLockFile[] = "store.lock";
constexpr char kFolderFile[] = "folder";
constexpr char kMessageSuffix[] = ".msg";
// Block size for streaming a copied body and for growing the buffer in MessageFile::Read.
constexpr size_t kCopyBlock = 64 * 1024;

HRESULT LastError() { return FromErrno(errno); }

// The store's lock, held for one operation: shared for reading the folder
// table, exclusive for any change.
class StoreLock {
public:
    StoreLock(const std::string& root, int mode) {
        // Creates the lock file on first use. The flock call blocks until other holders release,
        // and any failure other than an interrupted wait leaves fd_ at -1, so held() is false.
        fd_ = open((root + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (flock(fd_, mode) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) close(fd_);  // closing drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool WriteAll(int fd, const char* data, size_t size) {
    // The loop is needed because write may take only part of the data. A zero-byte write counts as
    // failure so the loop cannot spin.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Creates path (which must not exist), lets fill write into it, and makes it
// durable. On failure the file is removed again.
HRESULT WriteNewFile(const std::string& path, const std::function<bool(int fd)>& fill) {
    // O_EXCL makes this fail on an existing path, so a temporary name already in use is never
    // written over.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return LastError();
    bool ok = fill(fd) && fsync(fd) == 0;
    // errno is saved before close, which could otherwise overwrite the error of a failed fill or
    // fsync.
    int error = errno;
    // A close error is reported only when everything before it succeeded, so the first error is
    // the one returned.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) return S_OK;
    unlink(path.c_str());
    return FromErrno(error);
}

// Flushing the directory makes a rename, link or unlink in it survive a crash, not just the file
// contents.
HRESULT SyncDirectory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    int rc = fsync(fd);
    int error = errno;
    close(fd);
    return rc == 0 ? S_OK : FromErrno(error);
}

bool ReadSmallFile(const std::string& path, std::string* text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    text->clear();
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text->size() < 65536) text->append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool ParseNumber(std::string_view text, std::int64_t* value) {
    // An optional minus sign is accepted. Empty text, trailing characters as in "12x", or a value
    // outside int64 give false.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Names keep their characters; '%' and control characters are written as
// %XX so that the metadata stays one line per field.
std::string EscapeName(const std::string& utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool UnescapeName(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        unsigned value = 0;
        // Two characters must follow '%', so "%4" at the end fails.
        if (i + 2 >= text.size()) return false;
        // Both characters must be hex digits; "%4G" fails because parsing stops before the G.
        auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3) return false;
        *out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    UErrorCode status = U_ZERO_ERROR;
    // Uses ICU default case folding over the whole of both strings. A failed comparison counts as
    // different names.
    int rc = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                              reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                              U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && rc == 0;
}

}  // namespace

LONG IdFromName(const std::string& name) {
    // At most nine digits keeps the value below 2^31. "0" gives 0, but "012" and "1234567890" give
    // -1.
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) return -1;
    std::int64_t value = 0;
    return ParseNumber(name, &value) ? static_cast<LONG>(value) : -1;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>* names) {
    // Entries come in readdir order, unsorted; ListMessages sorts its own result.
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    names->clear();
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
    }
    closedir(d);
    return true;
}

std::string FolderMetadata(const std::u16string& name, LONG parent) {
    // For name "Inbox" and parent 0 this gives the line "name Inbox" and the line "parent 0", each
    // ending in a newline.
    return "name " + EscapeName(com::Utf16ToUtf8(name)) + "\nparent " + std::to_string(parent) + "\n";
}

bool ParseFolderMetadata(const std::string& text, std::u16string* name, LONG* parent) {
    bool haveName = false, haveParent = false;
    size_t at = 0;
    // Lines are split on newlines. Unknown lines are skipped, and a repeated key keeps its last
    // value.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.substr(0, 5) == "name ") {
            std::string utf8;
            if (!UnescapeName(line.substr(5), &utf8)) return false;
            *name = com::Utf8ToUtf16(utf8);
            // A name that unescapes to nothing counts as missing.
            haveName = !name->empty();
        } else if (line.substr(0, 7) == "parent ") {
            std::int64_t value = 0;
            // A parent outside 0 to 0x7FFFFFFF rejects the whole file.
            if (!ParseNumber(line.substr(7), &value) || value < 0 || value > 0x7FFFFFFF) return false;
            *parent = static_cast<LONG>(value);
            haveParent = true;
        }
    }
    return haveName && haveParent;
}

StoreDir::StoreDir(std::string root) : root_(std::move(root)) {
    // The trailing slash lets every path below be built by plain concatenation.
    root_ = sys::WithTrailingSlash(std::move(root_));
}

// With root "/s/", folder 3 is "/s/3/" and its message 17 is "/s/3/17.msg".
std::string StoreDir::FolderDir(LONG id) const { return root_ + std::to_string(id) + "/"; }

std::string StoreDir::MessagePath(LONG folder, LONG id) const {
    return FolderDir(folder) + std::to_string(id) + kMessageSuffix;
}

std::string StoreDir::TempName(const std::string& dir) {
    // dir ends in a slash, so the name sits inside it and starts with a dot, which IdFromName
    // rejects. The pid and the per-object counter keep concurrent names apart.
    return dir + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++tempCount_);
}

HRESULT StoreDir::Prepare() {
    if (root_.empty()) return E_INVALIDARG;
    // Creates each ancestor at every slash after the first character, so root "/a/b/" makes "/a"
    // and then "/a/b". Directories that already exist are accepted.
    for (size_t at = root_.find('/', 1); at != std::string::npos; at = root_.find('/', at + 1)) {
        if (mkdir(root_.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return LastError();
    }
    if (mkdir(FolderDir(0).c_str(), 0700) != 0 && errno != EEXIST) return LastError();
    struct stat st {};
    // A non-directory already at the top folder's path fails here.
    return stat(FolderDir(0).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? S_OK : E_FAIL;
}

HRESULT StoreDir::ReadIds(Ids* ids) {
    std::string text;
    if (ReadSmallFile(root_ + kIdsFile, &text)) {
        std::int64_t folder = 0, message = 0;
        size_t nl = text.find('\n');
        // Expects exactly "folder N" and "message M" lines, ending in a newline. For "folder 4",
        // newline, "message 9", newline, nl is 8 and the message digits are the one character at
        // 17. Any other text falls through to the scan below.
        if (nl != std::string::npos && text.compare(0, 7, "folder ") == 0 &&
            ParseNumber(std::string_view(text).substr(7, nl - 7), &folder) &&
            text.compare(nl + 1, 8, "message ") == 0 && !text.empty() && text.back() == '\n' &&
            ParseNumber(std::string_view(text).substr(nl + 9, text.size() - nl - 10), &message)) {
            ids->folder = folder;
            ids->message = message;
            return S_OK;
        }
    }
    // No ids file (a new or hand-made store): go on after the highest ids
    // present. Links that refuse existing names guard the rest.
    Ids found;
    std::vector<std::string> folders, files;
    if (!ListDirectory(root_, &folders)) return LastError();
    for (const std::string& f : folders) {
        LONG id = IdFromName(f);
        if (id < 0) continue;
        // Each numbered directory, the top included, pushes the next folder id past it, so a store
        // holding only folder 0 starts at 1.
        found.folder = std::max<std::int64_t>(found.folder, id + 1);
        if (!ListDirectory(FolderDir(id), &files)) continue;
        for (const std::string& m : files) {
            // A bare ".msg" is skipped by the length check.
            if (m.size() <= 4 || m.compare(m.size() - 4, 4, kMessageSuffix) != 0) continue;
            LONG n = IdFromName(m.substr(0, m.size() - 4));
            if (n >= 0) found.message = std::max<std::int64_t>(found.message, n + 1);
        }
    }
    *ids = found;
    return S_OK;
}

HRESULT StoreDir::WriteIds(const Ids& ids) {
    std::string text = "folder " + std::to_string(ids.folder) + "\nmessage " + std::to_string(ids.message) + "\n";
    std::string temp = TempName(root_);
    HRESULT hr = WriteNewFile(temp, [&](int fd) { return WriteAll(fd, text.data(), text.size()); });
    if (com::Failed(hr)) return hr;
    // The rename replaces the ids file in one step, so a reader sees either the old or the new
    // counts, never a mix.
    if (rename(temp.c_str(), (root_ + kIdsFile).c_str()) != 0) {
        hr = LastError();
        unlink(temp.c_str());
        return hr;
    }
    return S_OK;
}

HRESULT StoreDir::RefreshFolders(const Ids& ids) {
    // An unchanged next folder id means AddFolder has created no folder since the table was read,
    // so the cache is kept.
    if (ids.folder == foldersStamp_) return S_OK;
    std::vector<std::string> names;
    if (!ListDirectory(root_, &names)) return LastError();
    FolderTable table;
    table[0] = FolderRecord{};
    std::string text;
    for (const std::string& n : names) {
        LONG id = IdFromName(n);
        // Skips the top, inserted above, and every non-numeric entry such as temporaries and the
        // ids file.
        if (id <= 0) continue;
        FolderRecord r;
        // Drops a folder whose metadata is missing or unreadable, or that names itself as its
        // parent.
        if (!ReadSmallFile(FolderDir(id) + kFolderFile, &text) || !ParseFolderMetadata(text, &r.name, &r.parent) ||
            r.parent == id)
            continue;
        table[id] = std::move(r);
    }
    // The map iterates in ascending id, so each children list comes out in id order.
    for (auto& [id, r] : table) {
        if (id == 0) continue;
        auto parent = table.find(r.parent);
        if (parent != table.end()) parent->second.children.push_back(id);
    }
    // Only what the top reaches stays: an orphan or a ring of folders that
    // name each other as parents is left out (the check reports them).
    folders_.clear();
    std::vector<LONG> reach{0};
    while (!reach.empty()) {
        LONG id = reach.back();
        reach.pop_back();
        // Each folder has one parent, so this depth-first walk from the top visits each reachable
        // record exactly once and moves it into folders_.
        auto& r = folders_[id] = std::move(table[id]);
        reach.insert(reach.end(), r.children.begin(), r.children.end());
    }
    foldersStamp_ = ids.folder;
    return S_OK;
}

const FolderTable* StoreDir::Folders() {
    StoreLock lock(root_, LOCK_SH);
    Ids ids;
    if (!lock.held() || com::Failed(ReadIds(&ids)) || com::Failed(RefreshFolders(ids))) {
        // A failed read forgets the stamp, so the next call rebuilds the table from disk.
        foldersStamp_ = -1;
        return nullptr;
    }
    // The pointer is to the member table; the shared lock is released on return.
    return &folders_;
}

HRESULT StoreDir::AddFolder(LONG parent, const std::u16string& name, LONG* id) {
    if (name.empty()) return E_INVALIDARG;
    StoreLock lock(root_, LOCK_EX);
    if (!lock.held()) return LastError();
    // The check for an existing name and the creation are one step under the
    // lock, so two processes never make two folders of one name.
    Ids ids;
    HRESULT hr = ReadIds(&ids);
    if (com::Failed(hr) || com::Failed(hr = RefreshFolders(ids))) return hr;
    auto p = folders_.find(parent);
    if (p == folders_.end()) return OE_E_NOTFOUND;
    for (LONG child : p->second.children) {
        // A case-insensitive match returns the existing child's id with S_OK, so adding "Inbox"
        // under a parent that has "INBOX" creates nothing.
        if (SameNameIgnoringCase(folders_[child].name, name)) {
            *id = child;
            return S_OK;
        }
    }

    std::string tempDir = TempName(root_);
    // The temporary directory gets its metadata first, so a folder appears under its id only when
    // whole.
    if (mkdir(tempDir.c_str(), 0700) != 0) return LastError();
    std::string metadata = FolderMetadata(name, parent);
    hr = WriteNewFile(tempDir + "/" + kFolderFile,
                      [&](int fd) { return WriteAll(fd, metadata.data(), metadata.size()); });
    if (com::Succeeded(hr)) {
        // Tries ids upward from the recorded next one until a rename lands, and stops past
        // 0x7FFFFFFF.
        for (;; ++ids.folder) {
            if (ids.folder > 0x7FFFFFFF) {
                hr = E_FAIL;
                break;
            }
            // rename refuses a directory that already holds files
            if (rename(tempDir.c_str(), FolderDir(static_cast<LONG>(ids.folder)).c_str()) == 0) break;
            if (errno != EEXIST && errno != ENOTEMPTY) {
                hr = LastError();
                break;
            }
        }
    }
    if (com::Failed(hr)) {
        // This cleanup runs only when no rename succeeded, so the temporary directory is still in
        // place.
        unlink((tempDir + "/" + kFolderFile).c_str());
        rmdir(tempDir.c_str());
        return hr;
    }
    *id = static_cast<LONG>(ids.folder);
    ++ids.folder;
    if (com::Failed(hr = WriteIds(ids)) || com::Failed(hr = SyncDirectory(root_))) {
        foldersStamp_ = -1;  // the folder is there: read the table again next time
        return hr;
    }
    // The table follows without reading the store again.
    folders_[*id] = FolderRecord{parent, name, {}};
    folders_[parent].children.push_back(*id);
    // Stamping with the new next id keeps the following Folders call from rescanning the disk.
    foldersStamp_ = ids.folder;
    return S_OK;
}

HRESULT StoreDir::ListMessages(LONG folder, std::vector<LONG>* ids) {
    std::vector<std::string> names;
    if (!ListDirectory(FolderDir(folder), &names)) return LastError();
    ids->clear();
    for (const std::string& n : names) {
        // Temporaries and other names fail the suffix or id test, and id 0 is not accepted as a
        // message id.
        if (n.size() <= 4 || n.compare(n.size() - 4, 4, kMessageSuffix) != 0) continue;
        LONG id = IdFromName(n.substr(0, n.size() - 4));
        if (id > 0) ids->push_back(id);
    }
    // Sorted ascending, since directory order is arbitrary.
    std::sort(ids->begin(), ids->end());
    return S_OK;
}

HRESULT StoreDir::StoreMessage(LONG folder, const MessageContent& content, LONG* id) {
    const std::string dir = FolderDir(folder);
    const std::string temp = TempName(dir);
    MessageFile source;
    // A copy whose source file is gone or has a bad flags line fails before anything is written.
    if (!content.copyOf.empty() && !source.Open(content.copyOf)) return OE_E_NOTFOUND;
    // The file is built before the lock is taken, so a long copy does not hold up other
    // operations. It lives in the target folder so that link works within one file system.
    HRESULT hr = WriteNewFile(temp, [&](int fd) {
        std::string head = "flags " + std::to_string(content.flags) + "\n";
        if (!WriteAll(fd, head.data(), head.size())) return false;
        if (content.copyOf.empty()) return WriteAll(fd, content.bytes.data(), content.bytes.size());
        std::string block;
        do {
            if (!source.Read(kCopyBlock, &block) || !WriteAll(fd, block.data(), block.size())) return false;
        } while (block.size() == kCopyBlock);
        return true;
    });
    if (com::Failed(hr)) return hr;

    StoreLock lock(root_, LOCK_EX);
    Ids ids;
    if (!lock.held()) hr = LastError();
    else hr = ReadIds(&ids);
    // Each link that meets an existing name moves on to the next id: with next id 5 and 5.msg
    // already present, the message is stored as 6.
    for (; com::Succeeded(hr); ++ids.message) {
        if (ids.message > 0x7FFFFFFF) {
            hr = E_FAIL;
            break;
        }
        // link refuses an existing name, so no message is ever overwritten
        if (link(temp.c_str(), MessagePath(folder, static_cast<LONG>(ids.message)).c_str()) == 0) break;
        if (errno != EEXIST) hr = LastError();
    }
    // The temporary is removed in every case; after a successful link the message remains under
    // its numbered name.
    unlink(temp.c_str());
    if (com::Failed(hr)) return hr;
    *id = static_cast<LONG>(ids.message);
    ++ids.message;
    if (com::Failed(hr = WriteIds(ids)) || com::Failed(hr = SyncDirectory(dir))) {
        // If the ids file cannot be recorded or the folder cannot be synced, the message is
        // removed again, so a failed call leaves no new message.
        unlink(MessagePath(folder, *id).c_str());
        return hr;
    }
    // The root is synced last so that the renamed ids file is durable.
    return SyncDirectory(root_);
}

HRESULT StoreDir::RemoveMessage(LONG folder, LONG id) {
    StoreLock lock(root_, LOCK_EX);
    if (!lock.held()) return LastError();
    // A missing message fails with unlink's error, mapped through FromErrno.
    if (unlink(MessagePath(folder, id).c_str()) != 0) return LastError();
    return SyncDirectory(FolderDir(folder));
}

MessageFile::~MessageFile() {
    if (file_) std::fclose(file_);
}

bool MessageFile::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    char line[32];
    // The flags line must fit in the 32-byte buffer with its newline, so a longer first line fails
    // the newline test. On failure the file stays open until the destructor.
    if (!std::fgets(line, sizeof line, file_)) return false;
    std::string_view text(line);
    std::int64_t flags = 0;
    if (text.substr(0, 6) != "flags " || text.back() != '\n' ||
        !ParseNumber(text.substr(6, text.size() - 7), &flags) || flags < 0 || flags > 0x7FFFFFFF)
        return false;
    flags_ = static_cast<LONG>(flags);
    return true;
}

bool MessageFile::Read(size_t max, std::string* out) {
    out->clear();
    if (!file_) return false;
    // Grown a block at a time, so a large max costs only what the file holds.
    while (out->size() < max) {
        // With max 100000, the first pass asks for 65536 bytes and the second for 34464. A short
        // fread marks the end of the file.
        size_t had = out->size(), want = std::min(max - had, kCopyBlock);
        out->resize(had + want);
        size_t n = std::fread(out->data() + had, 1, want, file_);
        out->resize(had + n);
        if (n < want) break;
    }
    // Reaching the end is not an error: an exhausted file returns true with empty output.
    return !std::ferror(file_);
}

}  // namespace oeapi
