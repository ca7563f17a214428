// The running folder file of the standard mode, kept so that a crash never
// loses or repeats a message: the file begins with a header line that holds
// how many of its bytes are on disk for sure, and each message block's head
// line names the item it holds. A later run cuts the file back to that length
// and learns which items it already holds.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The folder file's first line, which the pager skips.
bool IsFolderFileHeader(const std::string& line);

// The text after a block head's "<BR>" that names its item (velcore's
// identity of it, com_CurrentItemKey); empty for an item without one. A
// page keeps it after its message's "From:" line.
std::string ItemMark(const std::string& item);
// The item a line beginning `head` names after its first "<BR>", or "".
std::string MarkedItem(const std::string& line, std::string_view head);

class FolderFile {
public:
    // Opens the folder file at `path`: one an earlier run left is cut back to
    // the length it had made durable and its items are read; otherwise a new
    // one is created, appearing under its name only with its header whole.
    // `paged` are the items the folder's pages hold: held durably as well.
    // False (logged) on failure.
    bool Open(const std::string& path, std::unordered_set<std::string> paged = {});
    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* Stream() { return file_; }

    // Whether the file holds the item: durably from an earlier run, or taken
    // since the last sync. An item without an identity ("") is never held.
    bool Holds(const std::string& item) const;
    bool HoldsDurably(const std::string& item) const { return held_.count(item) > 0; }

    // Around the writing of one message block. EndBlock answers whether the
    // block reached the file; when not, the failure is logged and the block
    // is cut off again, the blocks taken before it kept. `linked` are the
    // files the block links to (its attachments, already synced): they
    // become durable with the block, and go when it is lost. AbandonBlock
    // cuts off a block that is not to be taken.
    void BeginBlock();
    bool EndBlock(const std::string& item, const std::vector<std::string>& linked = {});
    void AbandonBlock();

    // Whether enough has been taken since the last sync to sync now.
    bool SyncDue() const;
    // Makes the taken blocks and the directory entries of their linked files
    // durable and tells velcore so; on failure the blocks are cut off, their
    // linked files removed, velcore is told they are lost, and the answer is
    // false.
    bool Sync();
    // Sync, then close; false when the sync or the close failed.
    bool Close();

private:
    bool Create();
    void CutBack(long length);
    bool WriteHeader(long length);
    void LoseTaken();

    std::string path_;
    std::FILE* file_ = nullptr;
    long durable_ = 0;     // bytes known to be on disk
    long blockStart_ = 0;  // where the block being written began
    long sinceSync_ = 0;   // bytes taken since the last sync
    std::unordered_set<std::string> held_;  // items an earlier run made durable
    std::vector<std::string> taken_;        // items written since the last sync
    std::vector<std::string> linked_;       // files the taken blocks link to
};
