/*
 * Decodes a record's item lists into the mdat record. Head items give the subject, sender,
 * priority and part names. Tail items add recipients, post-office suffixes and UTF-8 conversion.
 * Forwarded blocks nested at the tail's start give the forwarders' names. Part names go to
 * PartList by the count of type-7 items seen so far, so an empty type-7 item still moves on to the
 * next part.
 */
#include "cc_items.h"

#include "cc_bytes.h"
#include "cc_chunks.h"
#include "cc_fields.h"
#include "cc_recipients.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A nested record's head length is read from its stored bytes 0 and 23.
constexpr size_t kNestedLengthBytes = 24;

// Types 3 and 4 are read as To recipients and 11 and 12 as Cc recipients in ReadCcTailItems; a
// type-15 item right after one of these extends that recipient.
bool IsRecipientItem(int type) { return type == 3 || type == 4 || type == 11 || type == 12; }

}  // namespace

void ReadCcHeadItems(const unsigned char* Items, size_t Size, mdat* r) {
    int named = 0;
    // A malformed length stops the walk, and the items after it are ignored; the walk's result is
    // not used here.
    WalkCcItems(Items, Size, [&](const CcItem& item) {
        switch (item.type) {
            case 5: SetField(r->Subject, item.Text()); break;
            case 7:
                // Names beyond the record's part count are dropped but still advance the index.
                if (item.length != 0 && named < r->nparts)
                    SetField(r->PartList[named]->PartName, item.Text());
                ++named;
                break;
            case 22:
                // Priority is the first value byte read as signed, so 0xFF gives -1.
                if (item.length > 0) r->Priority = static_cast<signed char>(item.value[0]);
                break;
            case 31: SetField(r->SenderName, item.Text()); break;
            default: break;
        }
    });
}

// Forwarded blocks hold a nested record; the forwarder's name follows the
// first plain byte 1 of its data, two bytes after it.
void ReadCcForwarders(const unsigned char* tail, size_t size, mdat* r) {
    size_t at = 0;
    for (int i = 0; i < r->nforward; ++i) {
        const size_t blockSize = static_cast<size_t>(r->ForwardList[i]->FwdLen);
        // Stops at the first block whose 24 length bytes or whole size do not fit in the tail; the
        // forwarders after it are left as they are.
        if (at + kNestedLengthBytes > size || blockSize > size - at) return;
        // The nested head length is big-endian across bytes 0 and 23: tail[at] = 0x01 and tail[at
        // + 23] = 0x20 give 288.
        const size_t hlen = static_cast<size_t>(tail[at + 23] | tail[at] << 8);
        if (blockSize <= hlen) return;
        const size_t n = blockSize - hlen;
        std::vector<unsigned char> plain(n + 1);
        // Only the bytes after the nested head are transposed. The NUL written at plain[n] makes
        // sure the name read below ends inside the vector.
        DetransposeBlock(tail + at + hlen, plain.data(), n);
        const auto one = std::find(plain.begin(), plain.begin() + static_cast<long>(n), 1);
        // With no byte 1, one points to the end and nameAt is n + 2, so no name is set.
        const size_t nameAt = static_cast<size_t>(one - plain.begin()) + 2;
        if (nameAt < n) SetField(r->ForwardList[i]->FwdName, reinterpret_cast<char*>(&plain[nameAt]));
        // Each forwarded block takes FwdLen bytes, so the next block starts right after it.
        at += blockSize;
    }
}

void ReadCcTailItems(const unsigned char* items, size_t size, mdat* r, const CcReadContext& c) {
    // previous holds the type of the item just before, for the type-15 rule.
    int named = 0, previous = -1;
    WalkCcItems(items, size, [&](const CcItem& item) {
        switch (item.type) {
            case 1:
                SetField(r->SenderName, item.Text());
                ToUtf8(r->SenderName);
                break;
            case 3: case 4:
                AddCcRecipient(r, c.recipientLimit, RECIP_TO, item.Text().c_str(), "");
                break;
            case 11: case 12:
                AddCcRecipient(r, c.recipientLimit, RECIP_CC, item.Text().c_str(), "");
                break;
            case 5: SetField(r->Subject, item.Text()); break;
            case 7:
                if (named < r->nparts) {
                    mdat_part* p = r->PartList[named];
                    if (item.length != 0) SetField(p->PartName, item.Text());
                    // The conversion runs even when this item is empty, so a name set from the
                    // head items is still converted.
                    ToUtf8(p->PartName);
                }
                ++named;
                break;
            case 15:
                // A type-15 item right after a recipient item appends " at " and its text to the
                // last recipient, so "SALES" and "HQ" give "SALES at HQ". This is skipped once the
                // recipient count has reached the limit.
                if (IsRecipientItem(previous) && c.settings.includeCcPo && r->nrecip > 0 &&
                    r->nrecip < c.recipientLimit) {
                    mdat_recip* last = r->RecipList[r->nrecip - 1];
                    SetField(last->RecipName, std::string(last->RecipName) + " at " + item.Text());
                }
                break;
            case 22:
                if (item.length > 0) r->Priority = static_cast<signed char>(item.value[0]);
                break;
            default: break;
        }
        // previous is set for every item, so any other type between a recipient and a type-15 item
        // breaks the link.
        previous = item.type;
    });
}

