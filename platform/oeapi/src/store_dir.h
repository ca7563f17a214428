// The store on disk. Under the store root:
//   ids             the next folder and message ids ("folder N", "message N")
//   store.lock      the lock file: each operation holds it for its own span
//   <id>/           one directory per folder, named by its id (0: the top)
//   <id>/folder     the folder's name and parent ("name <text>", "parent <id>")
//   <id>/<n>.msg    one committed message: a line "flags <n>", then its bytes
// Every file appears whole or not at all: it is written under a temporary
// name, flushed to disk and then linked or renamed into place, so a reader
// never sees half a message and a crash leaves at most a stray temporary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "com/com_result.h"

namespace oeapi {

using com::HRESULT;
using com::LONG;

struct FolderRecord {
    LONG parent = 0;
    std::u16string name;
    std::vector<LONG> children;  // in id order
};

// id -> record, for the top and every folder whose metadata reads soundly
// and whose chain of parents reaches the top.
using FolderTable = std::map<LONG, FolderRecord>;

// What a new message is made of: its bytes, or the body of a stored message
// (a copy), which is streamed from that file when the copy is committed.
struct MessageContent {
    std::string bytes;
    std::string copyOf;  // path of a stored message; empty: bytes hold the text
    LONG flags = 0;
};

class StoreDir {
public:
    explicit StoreDir(std::string root);

    // Creates the root and the top folder's directory when missing.
    HRESULT Prepare();

    const std::string& root() const { return root_; }
    std::string FolderDir(LONG id) const;

    // The folder table as it is now. The table is kept between calls and
    // read again only when a folder was added (by any process); the pointer
    // holds until the next call that may change it. Null when it cannot be
    // read.
    const FolderTable* Folders();
    HRESULT AddFolder(LONG parent, const std::u16string& name, LONG* id);

    // Message ids of a folder, in order.
    HRESULT ListMessages(LONG folder, std::vector<LONG>* ids);
    HRESULT StoreMessage(LONG folder, const MessageContent& content, LONG* id);
    HRESULT RemoveMessage(LONG folder, LONG id);
    std::string MessagePath(LONG folder, LONG id) const;

private:
    struct Ids {
        std::int64_t folder = 1;
        std::int64_t message = 1;
    };
    // Callers hold the store lock.
    HRESULT ReadIds(Ids* ids);
    HRESULT WriteIds(const Ids& ids);
    HRESULT RefreshFolders(const Ids& ids);
    std::string TempName(const std::string& dir);

    std::string root_;
    unsigned tempCount_ = 0;
    FolderTable folders_;
    std::int64_t foldersStamp_ = -1;  // the next folder id when folders_ was read
};

// A stored message file opened for reading: its flags, then its bytes.
class MessageFile {
public:
    MessageFile() = default;
    ~MessageFile();
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    // False when the file is missing or its first line is not a flags line.
    bool Open(const std::string& path);
    LONG flags() const { return flags_; }
    // Up to max bytes of the body; fewer only at its end. False on a read error.
    bool Read(size_t max, std::string* out);

private:
    std::FILE* file_ = nullptr;
    LONG flags_ = 0;
};

// Folder metadata as text, and back; false for text that is not metadata.
std::string FolderMetadata(const std::u16string& name, LONG parent);
bool ParseFolderMetadata(const std::string& text, std::u16string* name, LONG* parent);

// Entries of a directory (no "." or ".."); false when it cannot be listed.
bool ListDirectory(const std::string& dir, std::vector<std::string>* names);

// A decimal id as a whole name ("12", not "012" or "12x"); -1 otherwise.
LONG IdFromName(const std::string& name);

}  // namespace oeapi
