#include "cc_record.h"

#include "cc_bytes.h"
#include "cc_chunks.h"
#include "cc_fields.h"
#include "cc_head_block.h"
#include "cc_items.h"
#include "cc_part_names.h"
#include "cc_text_parts.h"
#include "fax_pcx.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The stored bytes of an extra or tail block are read whole, into buffers of
// this size.
constexpr int64_t kCcBlockBuffer = 90000;
constexpr int64_t kCcExtraTailLimit = 1000;
constexpr unsigned char kCcExtraMark[2] = {0x78, 0x9F};
// How many descriptors beyond its header's count a record is looked at with
// (one flipped bit of a small count takes up to eight away).
constexpr int kCcMaxUncountedDescriptors = 16;

// Reads within one record of the archive.
class RecordReader {
public:
    RecordReader(std::FILE* f, int64_t end) : f_(f), end_(end) {}
    int64_t Position() const { return ftello(f_); }
    int64_t Left() const { return std::max<int64_t>(0, end_ - Position()); }
    size_t Read(unsigned char* out, int64_t n) {
        return std::fread(out, 1, static_cast<size_t>(std::clamp<int64_t>(n, 0, Left())), f_);
    }
    void Skip(int64_t n) { fseeko(f_, Position() + std::clamp<int64_t>(n, 0, Left()), SEEK_SET); }
    void Seek(int64_t at) { fseeko(f_, at, SEEK_SET); }

private:
    std::FILE* f_;
    int64_t end_;
};

int CreateParts(mdat* r, int highestPart) {
    for (int n = 0; n <= highestPart; ++n) {
        mdat_part* p = com_AllocPart(r);
        if (!p) return CC_RECORD_REFUSED;
        SetField(p->PartName, "Message Text");
        p->PartType = PART_FILE;
        p->ArchivePartNo = n;
        ++r->nparts;
    }
    return CC_RECORD_DONE;
}

int CreateForwards(mdat* r, const std::vector<uint32_t>& sizes) {
    for (const uint32_t size : sizes) {
        mdat_forward* f = com_AllocForward(r);
        if (!f) return CC_RECORD_REFUSED;
        f->FwdLen = static_cast<int>(std::min<uint32_t>(size, INT_MAX));
        ++r->nforward;
    }
    return CC_RECORD_DONE;
}

enum class CopyResult { Copied, ReadShort, WriteFailed };

// Copies the part's data from the archive into its part file, chunk by
// chunk.
CopyResult CopyPartData(RecordReader& in, const CcPartDescriptor& d, std::FILE* out) {
    unsigned char stored[kCcChunkSize], plain[kCcChunkSize + 1];
    int64_t left = d.size;
    for (bool first = true; left > 0; first = false) {
        // A fax image's 128-byte image header is a chunk of its own (the
        // descriptors hold no shorter fax image).
        const int64_t chunk = first && d.kind == CC_KIND_FAX ? kFaxHeaderSize : std::min<int64_t>(left, kCcChunkSize);
        if (in.Read(stored, chunk) != static_cast<size_t>(chunk)) return CopyResult::ReadShort;
        DetransposeChunk(stored, plain, static_cast<size_t>(chunk));
        if (std::fwrite(plain, 1, static_cast<size_t>(chunk), out) != static_cast<size_t>(chunk))
            return CopyResult::WriteFailed;
        left -= chunk;
    }
    return CopyResult::Copied;
}

// A part whose data did not arrive whole fails its item rather than being
// handed on cut short or left out.
int ExtractPart(RecordReader& in, const CcPartDescriptor& d, mdat* r, const char* workDir) {
    mdat_part* part = r->PartList[d.partNumber];
    const std::string path = CcPartFile(workDir, r, d.partNumber);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return CC_RECORD_NO_PART_FILE;
    CopyResult copied = CopyPartData(in, d, out);
    if (std::fclose(out) != 0 && copied == CopyResult::Copied) copied = CopyResult::WriteFailed;
    if (copied != CopyResult::Copied) {
        std::remove(path.c_str());
        if (copied == CopyResult::ReadShort) return CC_RECORD_DAMAGED;
        com_Log("VL Error: part %d of %u bytes could not be written to %s: %s", d.partNumber, d.size,
                path.c_str(), std::strerror(errno));
        return CC_RECORD_NO_PART_FILE;
    }
    part->Len = static_cast<int>(std::min<uint32_t>(d.size, INT_MAX));
    if (d.kind == CC_KIND_TEXT) part->PartType = PART_TEXT;
    if (d.kind == CC_KIND_FAX) part->FaxImage = 1;
    return CC_RECORD_DONE;
}

int ExtractParts(RecordReader& in, const CcHeadBlock& head, mdat* r, const char* workDir) {
    for (const CcPartDescriptor& d : head.parts) {
        if (d.skip) {
            in.Skip(d.size);
        } else if (const int rc = ExtractPart(in, d, r, workDir); rc != CC_RECORD_DONE) {
            return rc;
        }
    }
    return CC_RECORD_DONE;
}

// An extra block is taken only where it is marked; an unmarked one belongs to
// the tail block. Answers the extra size that stands.
int64_t ReadExtraBlock(RecordReader& in, int64_t extraSize, int64_t tailBudget) {
    if (extraSize == 0) return 0;
    if (tailBudget > kCcExtraTailLimit || extraSize >= kCcBlockBuffer) {
        in.Skip(extraSize);
        return extraSize;
    }
    const int64_t start = in.Position();
    std::vector<unsigned char> stored(static_cast<size_t>(extraSize)), plain(stored.size() + 1);
    const size_t got = in.Read(stored.data(), extraSize);
    DetransposeBlock(stored.data(), plain.data(), got);
    if (got >= 2 && plain[0] == kCcExtraMark[0] && plain[1] == kCcExtraMark[1]) return extraSize;
    in.Seek(start);
    return 0;
}

void ReadTailBlock(RecordReader& in, int64_t tailSize, int64_t forwardTotal, mdat* r,
                   const CcReadContext& c) {
    if (tailSize > kCcBlockBuffer) {
        com_Log("VL Warning: tail block of %lld bytes is larger than its buffer, cut to %lld",
                static_cast<long long>(tailSize), static_cast<long long>(kCcBlockBuffer));
        tailSize = kCcBlockBuffer;
    }
    if (tailSize <= 0) return;
    std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
    const size_t got = in.Read(tail.data(), tailSize);
    ReadCcForwarders(tail.data(), got, r);
    if (forwardTotal >= static_cast<int64_t>(got)) return;
    const size_t n = got - static_cast<size_t>(forwardTotal);
    std::vector<unsigned char> plain(n + 1);
    DetransposeBlock(tail.data() + forwardTotal, plain.data(), n);
    ReadCcTailItems(plain.data(), n, r, c);
}

int64_t ForwardTotal(const CcHeadBlock& b) {
    int64_t total = 0;
    for (const uint32_t size : b.forwardSizes) total += size;
    return total;
}

// Whether every byte of the record belongs to a part, the extra block, a
// forwarded block, a head item or a tail item, were its descriptors those
// of B (the record's parts take Room bytes from PartsStart on; Head is its
// plain head block).
bool BytesAccountedFor(RecordReader& in, int64_t partsStart, int64_t room, const unsigned char* head,
                       size_t headSize, const CcHeadBlock& b) {
    if (!CcItemsFill(head + b.itemsStart, headSize - b.itemsStart)) return false;
    const int64_t afterParts = room - b.partsTotal;
    in.Seek(partsStart + b.partsTotal);
    const int64_t tailSize = afterParts - ReadExtraBlock(in, b.extraSize, afterParts);
    const int64_t forwardTotal = ForwardTotal(b);
    // A tail larger than its buffer is read cut: its items cannot fill it.
    if (tailSize > kCcBlockBuffer) return false;
    if (tailSize <= forwardTotal) return tailSize == forwardTotal;
    std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
    const size_t got = in.Read(tail.data(), tailSize);
    if (got != tail.size()) return false;
    const size_t n = got - static_cast<size_t>(forwardTotal);
    std::vector<unsigned char> plain(n + 1);
    DetransposeBlock(tail.data() + forwardTotal, plain.data(), n);
    return CcItemsFill(plain.data(), n);
}

// A header whose count of part descriptors lost some (a flipped bit) leaves
// the uncounted parts' data where the tail block should begin: those bytes
// belong to no part, and the message would arrive without its text or an
// attachment. Told by the items: under the header's count the head items
// (which then begin inside the uncounted descriptors) or the tail items do
// not fill their blocks, and do once the descriptors that follow in the head
// block are counted too. A tail over its buffer is never filled, so that a
// large uncounted attachment is told too.
bool PartsBeyondTheCount(RecordReader& in, int64_t partsStart, int64_t room, const unsigned char* head,
                         size_t headSize, const CcRecordHeader& header, const CcHeadBlock& counted,
                         bool undelete) {
    if (BytesAccountedFor(in, partsStart, room, head, headSize, counted)) return false;
    for (int more = 1; more <= kCcMaxUncountedDescriptors; ++more) {
        const CcHeadBlock b = ParseCcHeadBlock(head, headSize, header.descriptors + more, undelete);
        if (b.damage || b.sanityFailed || b.partsTotal > room) return false;
        if (BytesAccountedFor(in, partsStart, room, head, headSize, b)) return true;
    }
    return false;
}

void FinishPartNames(mdat* r, const CcReadContext& c) {
    for (int i = 0; i < r->nparts; ++i) {
        mdat_part* p = r->PartList[i];
        SetField(p->PartName, TrimPartNameDate(p->PartName, c.settings.cutDate));
    }
}

void ConvertFaxParts(mdat* r, const CcReadContext& c) {
    for (int i = 0; i < r->nparts; ++i) {
        mdat_part* p = r->PartList[i];
        if (p->FaxImage != 1 || IsTiffName(p->PartName)) continue;
        com_Log("Converting fax attachment %d", i + 1);
        const int size = FaxToPcx(CcPartFile(c.workDir, r, i).c_str(), c.workDir);
        if (size > 0) p->Len = size;
        SetField(p->PartName, FaxPageName(p->PartName));
    }
}

}  // namespace

int DecodeCcRecord(std::FILE* Archive, int64_t RecordEnd, const CcRecordHeader& Header,
                   mdat* Record, const CcReadContext& Context, const char** Damage) {
    RecordReader in(Archive, RecordEnd);
    const size_t headSize = static_cast<size_t>(Header.alen - kCcHeaderSize);
    unsigned char stored[kCcMaxHeadBlock], head[kCcMaxHeadBlock + 1];
    if (in.Read(stored, static_cast<int64_t>(headSize)) != headSize) return CC_RECORD_DAMAGED;
    DetransposeBlock(stored, head, headSize);

    const CcHeadBlock block =
        ParseCcHeadBlock(head, headSize, Header.descriptors, Context.settings.undelete);
    if (block.sanityFailed) com_Log("VL Error: sanity check failed");
    if (block.damage) {
        if (Damage) *Damage = block.damage;
        return CC_RECORD_DESCRIPTORS_DAMAGED;
    }
    // Parts larger than the record were not written so: the record's length
    // or descriptors are damaged, and its data and tail cannot be told apart.
    const int64_t room = int64_t{Header.length} - Header.alen;
    if (block.partsTotal > room) return CC_RECORD_DAMAGED;
    const int64_t partsStart = in.Position();
    if (PartsBeyondTheCount(in, partsStart, room, head, headSize, Header, block, Context.settings.undelete)) {
        if (Damage) *Damage = "its head block holds more part descriptors than its header counts";
        return CC_RECORD_DAMAGED;
    }
    in.Seek(partsStart);
    if (const int rc = CreateParts(Record, block.highestPart); rc != CC_RECORD_DONE) return rc;
    if (const int rc = CreateForwards(Record, block.forwardSizes); rc != CC_RECORD_DONE) return rc;

    Record->SenderName[0] = Record->Subject[0] = '\0';
    ReadCcHeadItems(head + block.itemsStart, headSize - block.itemsStart, Record);
    ToUtf8(Record->Subject);
    ToUtf8(Record->SenderName);

    if (const int rc = ExtractParts(in, block, Record, Context.workDir); rc != CC_RECORD_DONE)
        return rc;
    const int64_t afterParts = room - block.partsTotal;
    const int64_t extra = ReadExtraBlock(in, block.extraSize, afterParts);
    ReadTailBlock(in, afterParts - extra, ForwardTotal(block), Record, Context);

    FinishPartNames(Record, Context);
    if (char* cr = std::strchr(Record->Subject, '\r')) *cr = '\0';
    ConvertTextParts(Record, Context.workDir);
    ConvertFaxParts(Record, Context);
    com_Create_FileTime(Header.month, Header.day, Header.year + 1900, Header.hour, Header.minute,
                        0, &Record->MsgDate);
    return CC_RECORD_DONE;
}
