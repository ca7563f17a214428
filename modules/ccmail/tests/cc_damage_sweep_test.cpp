// One-byte damage swept over the sample archive: a byte flipped, or the file
// cut, at each of a fixed set of positions (every position with
// VELMORA_DAMAGE_SWEEP=all, as scripts/damage_sweep.sh runs it). Every record
// the damage left whole arrives as it does from the sound archive, a record
// that does not arrive whole is a failed item, and the reader gives the
// folder's listed count of statuses. Bits flipped in the part descriptors
// leave their message as it was or fail it with an error, and so does a
// changed count of part descriptors in a record's header.
#include "archive_test_files.h"
#include "cc_archive.h"
#include "cc_chunks.h"
#include "cc_fields.h"
#include "cc_head_block.h"
#include "cc_sample_archive.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Outcome {
    int rc = 0;
    std::vector<std::string> items;  // what each handed-on item holds
    std::vector<int> statuses;
    int listed = 0;  // the folder's count
    int Failed() const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), ITEM_FAILED)); }
};

Outcome& Current() {
    static Outcome outcome;
    return outcome;
}

const char* gWorkDir = "";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Subject, sender, recipients, and each part's name, kind and bytes.
int SweepOutput(mdat* r, const char*, const char*, int) {
    std::string item = std::string(r->Subject) + "|" + r->SenderName;
    for (int i = 0; i < r->nrecip; ++i)
        item += "|" + std::to_string(r->RecipList[i]->RecipType) + ":" + r->RecipList[i]->RecipName;
    for (int i = 0; i < r->nparts; ++i) {
        const mdat_part* p = r->PartList[i];
        item += "|" + std::string(p->PartName) + ":" + std::to_string(p->PartType) + ":" + std::to_string(p->Len);
        if (p->Len > 0) item += ":" + ReadWhole(CcPartFile(gWorkDir, r, i));
    }
    Current().items.push_back(item);
    return 0;
}

int SweepStatus(mdat*, const char*, int status, int*, int*, int*) {
    Current().statuses.push_back(status);
    return 0;
}

// Where plain byte Plain of a stored chunk of N bytes is stored.
size_t StoredIndex(size_t plain, size_t n) {
    size_t at = 0;
    for (const int column : kCcColumnOrder) {
        const size_t count = n / kCcColumns + (static_cast<size_t>(column) < n % kCcColumns ? 1 : 0);
        if (static_cast<size_t>(column) == plain % kCcColumns) return at + plain / kCcColumns;
        at += count;
    }
    return at;
}

class CcDamageSweepTest : public ::testing::Test {
protected:
    Outcome Read(const std::string& bytes) {
        const std::string path = work_ + "INBOX.CCA";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        Current() = {};
        gWorkDir = work_.c_str();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        RecordPtr record = NewRecord(work_);
        FolderRun run{record.get(), SweepOutput, SweepStatus, "", {"", "", ""}, 0, &record->MsgDate, work_.c_str(), "inbox"};
        const CcSettings settings;
        const CcReadContext context{settings, 5000, work_.c_str()};
        Current().rc = ReadCcArchive(f, run, context);
        std::fclose(f);
        Current().listed = CountCcRecords(path);
        return Current();
    }

    // The fixed positions, or every position of a file of Size bytes.
    static std::vector<size_t> Positions(size_t size) {
        std::vector<size_t> at;
        if (FullSweep()) {
            for (size_t p = 0; p < size; ++p) at.push_back(p);
            return at;
        }
        // Each header byte that carries a length, a flag or a date of the
        // first record, and spread over the head blocks, parts and tails.
        for (size_t p = 0; p < 32; ++p) at.push_back(p);
        for (size_t p = 32; p < size; p += 29) at.push_back(p);
        // 724 ends the forwarded message inside the third record, whose
        // header a cut there must not pass off as a record.
        for (size_t p : {244u, 252u, 343u, 552u, 724u}) at.push_back(p);
        std::erase_if(at, [size](size_t p) { return p >= size; });
        return at;
    }

    // The master log of the reads since the last call.
    std::string TakeLog() {
        const std::string log = ReadWhole(work_ + "vlmaster.log");
        std::remove((work_ + "vlmaster.log").c_str());
        return log;
    }

    static bool FullSweep() {
        const char* sweep = std::getenv("VELMORA_DAMAGE_SWEEP");
        return sweep && !std::strcmp(sweep, "all");
    }

    enum class Change { Same, Failed, Other };
    // Reads the sample archive whose record k was changed into Bytes: every
    // other record arrives as from the sound archive (Clean); the changed
    // one arrives as it was (Same), fails alone with a "VL Error: " line
    // (Failed), or neither (Other).
    Change ReadWithRecordChanged(const std::string& bytes, size_t k, const Outcome& clean) {
        TakeLog();
        const Outcome o = Read(bytes);
        const std::string log = TakeLog();
        const auto arrived = [&](const std::string& item) {
            return std::find(o.items.begin(), o.items.end(), item) != o.items.end();
        };
        for (size_t other = 0; other < clean.items.size(); ++other) {
            if (other != k) {
                EXPECT_TRUE(arrived(clean.items[other])) << "record " << other + 1;
            }
        }
        if (arrived(clean.items[k])) return Change::Same;
        const bool failed =
            o.items.size() == clean.items.size() - 1 && o.Failed() == 1 && log.find("VL Error: ") != std::string::npos;
        return failed ? Change::Failed : Change::Other;
    }

    // Each record of the archive with its header's count of part descriptors
    // changed to each smaller count, one or two more, and single bits
    // flipped: answers how many of the changes failed their record.
    int SweepPartCounts(const std::vector<std::string>& records) {
        const Outcome clean = Read(cc_sample::Joined(records));
        EXPECT_EQ(clean.items.size(), records.size());
        if (clean.items.size() != records.size()) return 0;
        size_t start = 0;
        int told = 0;
        for (size_t k = 0; k < records.size(); start += records[k].size(), ++k) {
            const auto* stored = reinterpret_cast<const unsigned char*>(records[k].data());
            unsigned char header[kCcHeaderSize + 1];
            DetransposeChunk(stored, header, kCcHeaderSize);
            const int count = header[28] | header[29] << 8;
            std::vector<int> counts;
            for (int c = 0; c <= count + 2; ++c) counts.push_back(c);
            for (int bit = 0; bit < 16; ++bit)
                if (FullSweep() || bit <= 8 || bit == 15) counts.push_back(count ^ (1 << bit));
            for (const int changed : counts) {
                if (changed == count) continue;
                std::string bytes = cc_sample::Joined(records);
                bytes[start + StoredIndex(28, kCcHeaderSize)] = static_cast<char>(changed & 0xFF);
                bytes[start + StoredIndex(29, kCcHeaderSize)] = static_cast<char>(changed >> 8);
                SCOPED_TRACE("record " + std::to_string(k + 1) + ", part count " + std::to_string(count) +
                             " -> " + std::to_string(changed));
                const Change change = ReadWithRecordChanged(bytes, k, clean);
                EXPECT_NE(change, Change::Other) << "a changed message was handed on";
                told += change == Change::Failed ? 1 : 0;
            }
        }
        return told;
    }

    TestDir dir_{"ccdamage"};
    std::string work_ = dir_.Text();
};

TEST_F(CcDamageSweepTest, EveryWholeRecordArrivesAndADamagedOneFails) {
    const std::vector<std::string> records = cc_sample::InboxRecords();
    const std::string sound = cc_sample::Joined(records);
    std::vector<size_t> ends;
    for (const std::string& r : records) ends.push_back((ends.empty() ? 0 : ends.back()) + r.size());
    const Outcome clean = Read(sound);
    ASSERT_EQ(clean.rc, CC_FOLDER_DONE);
    ASSERT_EQ(clean.items.size(), records.size());
    ASSERT_EQ(clean.statuses, std::vector<int>(records.size(), 0));
    const auto recordAt = [&](size_t p) {
        return static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), p) - ends.begin());
    };
    const auto arrived = [](const Outcome& o, const std::string& item) {
        return std::find(o.items.begin(), o.items.end(), item) != o.items.end();
    };

    for (const size_t p : Positions(sound.size())) {
        std::string flipped = sound;
        flipped[p] = static_cast<char>(flipped[p] ^ 0xFF);
        const Outcome o = Read(flipped);
        SCOPED_TRACE("byte " + std::to_string(p) + " flipped");
        for (size_t k = 0; k < records.size(); ++k) {
            if (k == recordAt(p)) continue;
            EXPECT_TRUE(arrived(o, clean.items[k])) << "record " << k + 1;
        }
        if (o.items.size() < records.size()) {
            EXPECT_TRUE(o.Failed() > 0 || o.rc != CC_FOLDER_DONE);
        }
        if (o.rc == CC_FOLDER_DONE) {
            EXPECT_EQ(static_cast<int>(o.statuses.size()), o.listed);
        }
    }

    for (const size_t p : Positions(sound.size())) {
        if (p == 0) continue;
        const Outcome o = Read(sound.substr(0, p));
        SCOPED_TRACE("cut at byte " + std::to_string(p));
        const size_t whole = recordAt(p);  // the records wholly before the cut
        if (o.rc != CC_FOLDER_DONE) {
            // Too little is left to tell an archive: the folder fails.
            EXPECT_EQ(whole, 0u);
            continue;
        }
        EXPECT_EQ(o.items, std::vector<std::string>(clean.items.begin(), clean.items.begin() + whole));
        const bool boundary = std::find(ends.begin(), ends.end(), p) != ends.end();
        EXPECT_EQ(o.Failed(), boundary ? 0 : 1);
        EXPECT_EQ(static_cast<int>(o.statuses.size()), o.listed);
    }
}

// What a flipped bit of a part descriptor may do to its message.
enum class FlipEffect {
    None,     // a byte the reader does not read: the message arrives as it was
    Told,     // the message arrives as it was, or fails with an error
    Unknown,  // a value the record offers nothing to check against: the kind
              // (text, file and a fax image long enough for its header are
              // all plain numbers), the skip
              // flag set, a size the record still holds, or part 0 numbered
              // as a record numbering from 1 would number its last part
};

uint32_t Le32At(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Byte and Bit of the descriptor at Descriptor (plain) flipped, in a record
// of that many descriptors whose parts have Room bytes and take PartsTotal of
// them.
FlipEffect EffectOf(size_t byte, int bit, const unsigned char* descriptor, int descriptors, int64_t partsTotal,
                    int64_t room) {
    // A part 0 numbered as the count of descriptors is a record that numbers
    // its parts from 1.
    if (byte == 2 || byte == 3) {
        const int number = (descriptor[2] | descriptor[3] << 8) ^ (1 << (8 * (byte - 2) + static_cast<size_t>(bit)));
        return number == descriptors ? FlipEffect::Unknown : FlipEffect::Told;
    }
    if (byte >= 12 && byte < 16) {
        const uint32_t size = Le32At(descriptor + 12);
        const uint32_t flipped = size ^ (uint32_t{1} << (8 * (byte - 12) + static_cast<size_t>(bit)));
        return partsTotal - size + flipped > room ? FlipEffect::Told : FlipEffect::Unknown;
    }
    if (byte == 4 || byte == 5) {
        const int kind = (descriptor[4] | descriptor[5] << 8) ^ (1 << (8 * (byte - 4) + static_cast<size_t>(bit)));
        return kind == 4 && Le32At(descriptor + 12) < 128 ? FlipEffect::Told : FlipEffect::Unknown;
    }
    if (byte == 10 || byte == 11) return FlipEffect::Unknown;
    return FlipEffect::None;
}

TEST_F(CcDamageSweepTest, AFlippedDescriptorBitLeavesTheMessageOrFailsIt) {
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (work_ + "vlmaster.log").c_str());
    const std::vector<std::string> records = cc_sample::InboxRecords();
    const Outcome clean = Read(cc_sample::Joined(records));
    ASSERT_EQ(clean.items.size(), records.size());
    // Bits of the fields the reader takes (part number, kind, skip flag,
    // size) and of two bytes it passes over, as (byte, bit); every bit with
    // the full sweep.
    std::vector<std::pair<size_t, int>> bits = {{0, 0},  {2, 0},  {2, 1},  {2, 4},  {3, 0},  {3, 7},  {4, 0},
                                                {4, 2},  {10, 0}, {10, 1}, {11, 0}, {12, 0}, {12, 6}, {13, 0},
                                                {14, 7}, {15, 7}, {17, 3}};
    if (FullSweep()) {
        bits.clear();
        for (size_t b = 0; b < kCcDescriptorSize; ++b)
            for (int bit = 0; bit < 8; ++bit) bits.emplace_back(b, bit);
    }
    size_t start = 0;
    int told = 0;
    for (size_t k = 0; k < records.size(); start += records[k].size(), ++k) {
        const auto* stored = reinterpret_cast<const unsigned char*>(records[k].data());
        unsigned char header[kCcHeaderSize + 1], head[kCcChunkSize + 1];
        DetransposeChunk(stored, header, kCcHeaderSize);
        const size_t headSize = (header[8] | header[9] << 8) - kCcHeaderSize;
        const int descriptors = header[28] | header[29] << 8;
        ASSERT_LE(headSize, kCcChunkSize);  // one chunk
        DetransposeChunk(stored + kCcHeaderSize, head, headSize);
        int64_t partsTotal = 0;
        for (int d = 0; d < descriptors; ++d) partsTotal += Le32At(head + kCcDescriptorSize * d + 12);
        const int64_t room = static_cast<int64_t>(records[k].size() - kCcHeaderSize - headSize);
        for (int d = 0; d < descriptors; ++d) {
            for (const auto& [b, bit] : bits) {
                const FlipEffect effect = EffectOf(b, bit, head + kCcDescriptorSize * d, descriptors, partsTotal, room);
                const size_t at = start + kCcHeaderSize + StoredIndex(kCcDescriptorSize * d + b, headSize);
                std::string flipped = cc_sample::Joined(records);
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
                SCOPED_TRACE("record " + std::to_string(k + 1) + ", descriptor " + std::to_string(d) + ", byte " +
                             std::to_string(b) + ", bit " + std::to_string(bit));
                const Change change = ReadWithRecordChanged(flipped, k, clean);
                if (change == Change::Same || effect == FlipEffect::Unknown) continue;
                EXPECT_EQ(effect, FlipEffect::Told) << "a byte the reader passes over changed the message";
                EXPECT_EQ(change, Change::Failed) << "a changed message was handed on";
                ++told;
            }
        }
    }
    EXPECT_GT(told, 0);  // the sweep reached the descriptors
}

// The header's count of part descriptors (plain bytes 28 and 29) changed: to
// every count up to two more than the record's, and by each flipped bit (of
// the low byte and the high byte's lowest and highest; every bit with the
// full sweep). Fewer counted parts leave the others' data where the tail
// should begin, more take bytes of the head items for descriptors.
TEST_F(CcDamageSweepTest, AChangedPartCountLeavesTheMessageOrFailsIt) {
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (work_ + "vlmaster.log").c_str());
    EXPECT_GT(SweepPartCounts(cc_sample::InboxRecords()), 0);
}

// A lowered count hides a text part, which may read as tail items by chance,
// or an attachment larger than the buffer a tail block is read into: the
// bytes no counted part accounts for fail the record, whatever its size.
TEST_F(CcDamageSweepTest, ALoweredCountFailsSingleTextAndLargeAttachmentRecords) {
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (work_ + "vlmaster.log").c_str());
    std::string text;
    for (int line = 0; text.size() < 450; ++line)
        text += "Line " + std::to_string(line) + " of the weekly notes, with figures and names.\r\n";
    const CcTestRecord single = cc_sample::Message("Weekly notes", text, 7);
    CcTestRecord large = cc_sample::Message("The scans", "Both scans are attached.\r\n", 8);
    std::string scan;
    for (int i = 0; scan.size() < 100000; ++i) scan += static_cast<char>((i * 131 + i / 7) & 0xFF);
    cc_sample::AddAttachment(large, "scan.bin", scan);
    cc_sample::AddAttachment(large, "notes.txt", "second file\r\n");
    const std::vector<std::string> records = {EncodeCcRecord(single), EncodeCcRecord(large),
                                              EncodeCcRecord(cc_sample::Message("Status", "On track.\r\n", 9))};
    EXPECT_GT(SweepPartCounts(records), 0);
    // Texts of each length from 400 to 480 bytes: some read as the items of
    // a tail by chance.
    for (size_t length = 400; length <= 480; ++length) {
        SCOPED_TRACE("text of " + std::to_string(length) + " bytes");
        std::string lines;
        for (int line = 0; lines.size() < length; ++line) lines += "Item " + std::to_string(line * 7) + " noted; ";
        lines.resize(length);
        SweepPartCounts({EncodeCcRecord(cc_sample::Message("Notes", lines, 7)),
                         EncodeCcRecord(cc_sample::Message("Status", "On track.\r\n", 9))});
    }
}

// A 22-record archive as the sample writer makes it, every record a single
// text ("msg-1" to "msg-22"), msg-2's of 453 bytes: each record's count
// lowered from 1 to 0 (and, with the full sweep, the other changes of the
// count) fails that record alone, whatever text it hides, and every other
// record arrives.
TEST_F(CcDamageSweepTest, ALoweredCountFailsItsRecordInATwentyTwoRecordArchive) {
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (work_ + "vlmaster.log").c_str());
    // Each text is its lines repeated: the words around each line's number.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"Line ", " of the minutes, with the figures and the names of those present.\r\n"},
        {"Item ", " noted; "},
        {"", ""},
        {"Dear all,\r\nplease find the notes of meeting ", " below.\r\n\r\n"},
    };
    for (const auto& [before, after] : texts) {
        SCOPED_TRACE("text of lines like \"" + before + "N" + after + "\"");
        std::vector<std::string> records;
        for (int k = 1; k <= 22; ++k) {
            const size_t length = k == 2 ? 453 : 60 + 37 * static_cast<size_t>(k);
            std::string text;
            for (int n = 0; text.size() < length; ++n) text += before + std::to_string(n) + after;
            text.resize(length);
            records.push_back(EncodeCcRecord(cc_sample::Message("msg-" + std::to_string(k), text, k % 28 + 1)));
        }
        // Every record's count of 1 lowered to 0 fails that record.
        const Outcome clean = Read(cc_sample::Joined(records));
        ASSERT_EQ(clean.items.size(), records.size());
        size_t start = 0;
        for (size_t k = 0; k < records.size(); start += records[k].size(), ++k) {
            std::string bytes = cc_sample::Joined(records);
            ASSERT_EQ(bytes[start + StoredIndex(28, kCcHeaderSize)], 1);
            bytes[start + StoredIndex(28, kCcHeaderSize)] = 0;
            SCOPED_TRACE("msg-" + std::to_string(k + 1) + ", part count 1 -> 0");
            EXPECT_EQ(ReadWithRecordChanged(bytes, k, clean), Change::Failed);
        }
        if (FullSweep()) {
            EXPECT_GT(SweepPartCounts(records), 0);
        }
    }
}

}  // namespace
