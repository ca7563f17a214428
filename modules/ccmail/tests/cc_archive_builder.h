// The test side's cc:Mail archive encoder: records laid out from their plain
// form, stored as transposed chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CcTestPart {
    int number = 1;
    int kind = 0;  // 1 text, 4 fax image, other: file
    uint16_t skip = 0;  // the skip flag: nonzero passes the data over
    std::string data;   // plain
};

struct CcTestItem {
    int type;
    std::string value;  // as stored, NUL included where a text wants one
};

struct CcTestRecord {
    int day = 12, month = 5, year = 97, hour = 10, minute = 30;
    bool deleted = false;
    unsigned char byte29 = 0;  // 0 in every archive
    std::vector<CcTestPart> parts;
    std::vector<CcTestItem> headItems, tailItems;
    std::vector<std::string> forwarders;
    std::string extra;  // plain bytes of an extra block
    uint32_t unmarkedExtraSize = 0;  // an extra descriptor whose bytes are the tail's
    int64_t lengthAdjust = 0;  // added to the record length, for damaged records
    int descriptorCount = -1;  // the header's count of part descriptors; -1: the parts'
};

// A text item value: the text and its NUL.
inline CcTestItem TextItem(int type, const std::string& text) { return {type, text + '\0'}; }

// Plain bytes stored as consecutive transposed chunks of ChunkSize.
inline std::string StoredChunks(const std::string& plain, size_t chunkSize = 512) {
    static const int kOrder[17] = {9, 4, 5, 13, 12, 11, 1, 7, 10, 3, 2, 16, 8, 15, 0, 14, 6};
    std::string out;
    for (size_t start = 0; start < plain.size(); start += chunkSize) {
        const std::string chunk = plain.substr(start, chunkSize);
        for (const int column : kOrder)
            for (size_t p = static_cast<size_t>(column); p < chunk.size(); p += 17) out += chunk[p];
    }
    return out;
}

inline void PutLe(std::string& s, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

inline std::string Descriptor(unsigned char kind, uint32_t size) {
    std::string d(20, '\0');
    d[0] = static_cast<char>(kind);
    d[1] = 0x12;
    PutLe(d, 12, size, 4);
    return d;
}

inline std::string Items(const std::vector<CcTestItem>& items) {
    std::string out;
    for (const CcTestItem& i : items)
        out += std::string{static_cast<char>(i.type), static_cast<char>(i.value.size())} + i.value;
    return out;
}

inline std::string RecordHeader(int64_t length, size_t alen, const CcTestRecord& r) {
    std::string h(32, '\0');
    PutLe(h, 0, static_cast<uint64_t>(length), 4);
    PutLe(h, 8, alen, 2);
    if (r.deleted) PutLe(h, 12, 0xFFFF, 2);
    h[18] = static_cast<char>(r.day);
    h[19] = static_cast<char>(r.month);
    h[20] = static_cast<char>(r.year);
    h[23] = static_cast<char>(r.minute);
    h[24] = static_cast<char>(r.hour);
    PutLe(h, 28, r.descriptorCount >= 0 ? static_cast<uint64_t>(r.descriptorCount) : r.parts.size(), 2);
    h[29] = static_cast<char>(h[29] | r.byte29);
    return StoredChunks(h);
}

// A forwarded block: a nested record whose head is its 32-byte header, then
// data that names the forwarder two bytes after a plain byte 1.
inline std::string ForwardedBlock(const std::string& name) {
    CcTestRecord nested;
    const std::string data = StoredChunks(std::string("\x05\x01\x10", 3) + name + '\0');
    return RecordHeader(static_cast<int64_t>(32 + data.size()), 32, nested) + data;
}

inline std::string EncodeCcRecord(const CcTestRecord& r) {
    std::string head, parts, tail;
    for (const CcTestPart& p : r.parts) {
        std::string d(20, '\0');
        PutLe(d, 2, static_cast<uint64_t>(p.number), 2);
        PutLe(d, 4, static_cast<uint64_t>(p.kind), 2);
        PutLe(d, 10, p.skip, 2);
        PutLe(d, 12, p.data.size(), 4);
        head += d;
        if (p.kind == 4 && p.data.size() >= 128)
            parts += StoredChunks(p.data.substr(0, 128)) + StoredChunks(p.data.substr(128));
        else
            parts += StoredChunks(p.data);
    }
    for (const std::string& name : r.forwarders) {
        const std::string block = ForwardedBlock(name);
        head += Descriptor(0x13, static_cast<uint32_t>(block.size()));
        tail += block;
    }
    if (!r.extra.empty()) head += Descriptor(0x37, static_cast<uint32_t>(r.extra.size()));
    if (r.unmarkedExtraSize) head += Descriptor(0x37, r.unmarkedExtraSize);
    head += Items(r.headItems);
    tail += StoredChunks(Items(r.tailItems));
    const std::string stored = StoredChunks(head) + parts + StoredChunks(r.extra) + tail;
    const int64_t length = static_cast<int64_t>(32 + stored.size()) + r.lengthAdjust;
    return RecordHeader(length, 32 + head.size(), r) + stored;
}
