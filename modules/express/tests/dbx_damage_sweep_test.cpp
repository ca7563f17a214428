// One-byte damage and cuts swept over a small DBX store: whatever the damage,
// every message whose blocks it did not touch arrives whole, and a message
// that does not arrive as it was is told (a damaged or unreadable item, or
// more items listed than arrived), so that the job does not end complete.
// The positions are a fixed set; VELMORA_DAMAGE_SWEEP=all sweeps every byte
// (scripts/damage_sweep.sh).
#include "damage_sweep.h"
#include "dbx_scanner.h"
#include "dbx_writer.h"
#include "store_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using oefixture::BuildDbx;
using oefixture::ChainFault;
using oefixture::DbxMessage;

std::string SweptMessage(const std::string& first, const std::string& subject, size_t size) {
    std::string text = first + "Subject: " + subject + "\r\n\r\n";
    for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of " + subject + "\r\n";
    text.resize(size);
    return text;
}

class DbxDamageSweepTest : public StoreFileTest {};

TEST_F(DbxDamageSweepTest, IntactMessagesArriveAndLossesAreTold) {
    const std::vector<DbxMessage> laid{
        {SweptMessage("From: a@example.org\r\n", "one block", 300), {}, ChainFault::None},
        {SweptMessage("DKIM-Signature: v=1; d=example.org; b=AbC=\r\n", "three blocks laid 1 3 2", 1300), {1, 3, 2},
         ChainFault::None},
        {SweptMessage("MIME-Version: 1.0\r\n", "two full blocks", 1024), {}, ChainFault::None},
        {SweptMessage("Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n", "last", 900), {}, ChainFault::None},
        // Messages some programs store after a byte-order mark or a blank
        // line: they arrive whole, without it.
        {"\xEF\xBB\xBF" + SweptMessage("Received: from mx.example.org\r\n", "byte-order mark", 700), {},
         ChainFault::None},
        {"\r\n" + SweptMessage("Return-Path: <b@example.org>\r\n", "blank line first", 600), {2, 1},
         ChainFault::None},
    };
    // The bytes before each message's first header, which it arrives without.
    const std::vector<size_t> lead{0, 0, 0, 0, 3, 2};
    const std::string clean = BuildDbx(laid);
    // The byte ranges each message's blocks (headers and data) take; every
    // byte of the block headers is swept, but for the "used" word of each
    // message's last block: the length of a message lives there alone, and
    // a smaller one cuts the message where nothing can tell.
    std::vector<std::vector<ByteRange>> taken(laid.size()), text(laid.size());
    std::vector<ByteRange> headers;
    std::vector<size_t> lastUsed;
    for (size_t m = 0; m < laid.size(); ++m) {
        const std::string& bytes = laid[m].bytes;
        for (size_t at = 0; at < bytes.size(); at += 512) {
            const size_t data = clean.find(bytes.substr(at, std::min<size_t>(40, bytes.size() - at)));
            ASSERT_NE(data, std::string::npos);
            taken[m].push_back({data - oefixture::kBlockHeaderSize, data + 512});
            headers.push_back({data - oefixture::kBlockHeaderSize, data});
            text[m].push_back({data + (at == 0 ? lead[m] : 0), data + std::min<size_t>(512, bytes.size() - at)});
            if (at + 512 >= bytes.size()) lastUsed.push_back(data - oefixture::kBlockHeaderSize + 8);
        }
    }
    const auto check = [&](const std::string& file, const std::string& what, size_t position) {
        // A file shorter than the store's signature is no store at all.
        if (file.size() < 8) return;
        for (size_t used : lastUsed)
            if (file.size() == clean.size() && position >= used && position < used + 4) return;
        ClearTaken();
        ASSERT_EQ(ReadStore(ReadDbxMessages, "Inbox.dbx", file), StoreRead::kDone) << what;
        size_t whole = 0;
        for (StoreItem item : items_) whole += item == StoreItem::kWhole;
        const bool told = whole != items_.size() || ExpectedDbxMessages(Dir() + "Inbox.dbx") > static_cast<int>(whole);
        for (size_t m = 0; m < laid.size(); ++m) {
            const std::string expected = "From -\r\n" + laid[m].bytes.substr(lead[m]);
            const bool arrived = std::find(messages_.begin(), messages_.end(), expected) != messages_.end();
            if (!Touches(taken[m], position, file.size())) {
                EXPECT_TRUE(arrived) << what << ": intact message " << m << " did not arrive";
            }
            // A message that did not arrive whole is told. A flipped byte of
            // its text comes as it stands (the store keeps no check of its
            // text), and bytes added at its end (a larger "used" word) lose
            // nothing.
            std::string asDamaged = "From -\r\n";
            for (const ByteRange& range : text[m])
                asDamaged += file.size() == clean.size() ? file.substr(range.begin, range.end - range.begin) : "";
            const bool prefixArrived = std::any_of(messages_.begin(), messages_.end(), [&](const std::string& got) {
                return got.compare(0, expected.size(), expected) == 0 || got == asDamaged;
            });
            if (!prefixArrived) {
                EXPECT_TRUE(told) << what << ": message " << m << " was lost untold";
            }
        }
    };
    // The listed count of the file's header too.
    headers.push_back({0xC4, 0xC8});
    ForEachDamage(clean, SweepPositions(clean.size(), headers, 97), check);
}

}  // namespace
