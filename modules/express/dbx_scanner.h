// Outlook Express message stores (DBX) read without their index: every byte
// offset of the file is looked at for a block header (own offset, 512, bytes
// used, next block; a block's "used" word is only trusted in a message's last
// block), and each block whose data begins like a message header
// starts a message whose blocks are then followed through their next
// offsets. The file is streamed; memory grows with the blocks found, not
// with the file.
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
    bool copied;      // already part of a message handed on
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

    // Writes the message that starts at segments_[first] through out: its
    // blocks in chain order, each block at most once, no byte past the end
    // of the file. false when a read or write fails.
    bool CopyChain(size_t first, FILE* in, MessageFileWriter& out);

private:
    void Add(uint64_t offset, const unsigned char* window);
    DbxSegment* NextInChain(const DbxSegment& segment, size_t first);

    std::vector<DbxSegment> segments_;
    std::unordered_map<uint32_t, size_t> bySelf_;
    size_t starts_ = 0;
    uint64_t size_ = 0;
};

// The messages of the DBX file at path: each is written to messageFile
// (after a "From -" line) and handed to take, in file order of their first
// blocks. Every block that begins a message begins one: a chain that links
// into another message's first block ends before it. A message a read
// failure cuts is logged and not handed on.
StoreRead ReadDbxMessages(const std::string& path, const std::string& messageFile, const StoreMessageHandler& take);

// The number of messages the scan finds in the file at path (as many as
// ReadDbxMessages hands on when nothing fails); 0 when it does not open.
int CountDbxMessages(const std::string& path);

// The number of messages the file at path holds: those the scan finds, or
// as many as the header of a message database lists when that is more (a
// file that ends inside that header holds one at least). More than
// CountDbxMessages when messages of the file cannot be read; 0 when it does
// not open.
int ExpectedDbxMessages(const std::string& path);
