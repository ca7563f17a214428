// One-byte damage swept over the sample archive: a byte flipped, or the file
// cut, at each of a fixed set of positions (every position with
// VELMORA_DAMAGE_SWEEP=all, as scripts/damage_sweep.sh runs it). Every record
// the damage left whole arrives as it does from the sound archive, a record
// that does not arrive whole is a failed item, and the reader gives the
// folder's listed count of statuses.
#include "archive_test_files.h"
#include "cc_archive.h"
#include "cc_fields.h"
#include "cc_sample_archive.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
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
        const char* sweep = std::getenv("VELMORA_DAMAGE_SWEEP");
        if (sweep && !std::strcmp(sweep, "all")) {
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

}  // namespace
