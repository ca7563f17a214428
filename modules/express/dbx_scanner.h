// Outlook Express message stores (DBX) read without their index: every byte
// offset of the file is looked at for a block header (own offset, 512, bytes
// used, next block; a block's "used" word is only trusted in a message's last
// block). A block starts a message when its data begins with one of the
// usual first header names, or when it begins with any header line (after a
// byte-order mark or blank lines, which the message is handed on without)
// and no other block continues it; each message's blocks are then followed through
// their next offsets. Blocks that no message leads to are message text a
// damage cut off, and are reported. The file is streamed; memory grows with
// the blocks found, not with the file.
#pragma once

#include "store_message.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct DbxSegment {
    uint64_t offset;  // of the block's 16-byte header
    uint32_t self;    // header word 0: the offset the block claims
    uint32_t next;    // header word 3: the next block of the message, 0 in the last
    uint16_t used;    // data bytes used, at most 512 (trusted in a message's last block only)
    bool start;       // the data begins a message
    bool copied;      // already part of a message
    bool usualStart;  // the data begins with one of the usual first header names
    bool headerLine;  // the data begins with a header line (name, colon), maybe after lead
    bool continued;   // another block names this one as its next
    uint16_t lead;    // a UTF-8 byte-order mark and blank lines before the data's first line
};

// One message's blocks in chain order (the first one is its start).
struct DbxChain {
    std::vector<size_t> blocks;  // indexes into the segment table
    bool broken = false;         // the chain ends at a next offset that leads nowhere usable
};

class DbxSegmentTable {
public:
    // Scans the whole of in (size bytes); false when a read fails, with the
    // blocks found before it kept.
    bool Scan(FILE* in, uint64_t size);

    size_t StartCount() const { return starts_; }
    uint64_t FileSize() const { return size_; }
    const std::vector<DbxSegment>& Segments() const { return segments_; }

    // The block a next offset names: the one lying at that offset when there
    // is one, else the first found that claims it; null when none does.
    DbxSegment* FindBySelf(uint32_t self);

    // Every message's chain, in file order of their first blocks; each block
    // is part of one chain at most. Blocks of message text left out of every
    // chain (they lie at the offset they claim) go to orphans, one entry per
    // run of them that no other of them continues.
    std::vector<DbxChain> LinkChains(std::vector<uint64_t>& orphans);

    // Writes the chain's data through out, no byte past the end of the file.
    // false when a read or write fails; *cut is set when the file ends inside
    // the chain's last block.
    bool CopyChain(const DbxChain& chain, FILE* in, MessageFileWriter& out, bool* cut);

private:
    void Add(uint64_t offset, const unsigned char* window, size_t dataBytes);
    void MarkStarts();
    DbxSegment* NextInChain(const DbxSegment& segment, size_t first);

    std::vector<DbxSegment> segments_;
    std::unordered_map<uint32_t, size_t> bySelf_;
    size_t starts_ = 0;
    uint64_t size_ = 0;
};

// The messages of the DBX file at path: each is written to messageFile
// (after a "From -" line) and handed to take, in file order of their first
// blocks. Every block that begins a message begins one: a chain that links
// into another message's first block ends before it. A message whose chain
// breaks is handed on as damaged with what was copied; one a read failure
// cuts, and each run of blocks no message leads to, as unreadable. Each
// loss is logged as an error.
StoreRead ReadDbxMessages(const std::string& path, const std::string& messageFile, const StoreMessageHandler& take);

// The number of messages the scan finds in the file at path (as many as
// ReadDbxMessages hands on when nothing fails); 0 when it does not open.
int CountDbxMessages(const std::string& path);

// The number of items ReadDbxMessages reports for the file at path: the
// messages the scan finds and the runs of blocks no message leads to, or as
// many as the header of a message database lists when that is more (a file
// that ends inside that header holds one at least). More than
// CountDbxMessages when messages of the file cannot be read; 0 when it does
// not open.
int ExpectedDbxMessages(const std::string& path);
