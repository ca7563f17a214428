// What a folder's figures make of the target's answers: an item counts as
// written, with its attachments, only once the target holds it.
#include "active_job.h"
#include "target_output.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

int gAnswer = WRITE_OK;

// A target that answers gAnswer and, like a writer that moves its part files
// into the archive, leaves the record without parts.
int FakeWriteMsg(mdat* Record, const char*, const char*, int) {
    Record->nparts = 0;
    return gAnswer;
}

// One item handed to the target: its answer and how many of its parts are
// attachments (each item also has a text body, which is none).
struct Handed {
    int answer;
    int attachments;
};

struct Case {
    const char* name;
    std::vector<Handed> items;
    std::vector<int> lost;  // com_TargetItemLost before the flush point
    int flushed;            // com_TargetFlushed's argument; -1 for no flush point
    int written, failed, attachments;
};

class TargetOutput : public ::testing::Test {
protected:
    void SetUp() override {
        target_.WriteMsg = FakeWriteMsg;
        active_.job = &job_;
        active_.observer = &observer_;
        active_.target = &target_;
        active_.folder = &folder_;
        velcore::SetCurrentJob(&active_);
    }
    void TearDown() override { velcore::SetCurrentJob(nullptr); }

    // Hands on a mail with a text body and `attachments` parts of the kinds
    // that count (a file, a link, an embedded message in turn).
    void HandOn(const Handed& item) {
        static constexpr std::array kAttachmentTypes = {PART_FILE, PART_LINK, PART_MESSAGE};
        auto record = std::make_unique<mdat>();
        std::vector<mdat_part> parts(1 + item.attachments);
        parts[0].PartType = PART_TEXT;
        for (int i = 1; i <= item.attachments; ++i)
            parts[i].PartType = kAttachmentTypes[(i - 1) % kAttachmentTypes.size()];
        for (size_t i = 0; i < parts.size(); ++i) record->PartList[i] = &parts[i];
        record->nparts = static_cast<int>(parts.size());
        gAnswer = item.answer;
        velcore::OutputMsgCallback(record.get(), "", "", 0);
    }

    velcore::JobDescription job_;
    velcore::JobObserver observer_;
    velcore::ModuleEntryPoints target_{};
    velcore::FolderOutcome folder_;
    velcore::ActiveJob active_;
};

TEST_F(TargetOutput, OnlyTheAttachmentsOfItemsTheTargetHoldsCount) {
    const Case cases[] = {
        {"held at once", {{WRITE_OK, 2}, {WRITE_OK, 0}, {WRITE_OK, 3}}, {}, -1, 3, 0, 5},
        {"a failed item", {{WRITE_OK, 1}, {WRITE_ITEM_FAILED, 3}}, {}, -1, 1, 1, 1},
        {"taken and not yet flushed", {{WRITE_TAKEN, 2}}, {}, -1, 0, 0, 0},
        {"taken, then flushed", {{WRITE_TAKEN, 1}, {WRITE_TAKEN, 2}}, {}, 0, 2, 0, 3},
        {"taken, one lost, the rest flushed",
         {{WRITE_OK, 1}, {WRITE_TAKEN, 1}, {WRITE_TAKEN, 2}, {WRITE_TAKEN, 4}}, {1}, 0, 3, 1, 6},
        {"taken and lost at the flush point", {{WRITE_OK, 1}, {WRITE_TAKEN, 2}}, {}, 1, 1, 1, 1},
        {"the target refuses more", {{WRITE_OK, 2}, {WRITE_TARGET_REFUSES, 1}}, {}, -1, 1, 1, 2},
        {"passed over on purpose", {{WRITE_OK, 1}, {WRITE_SKIPPED, 2}}, {}, -1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_ = {};
        active_.stop = false;
        for (const Handed& item : c.items) HandOn(item);
        for (int position : c.lost) com_TargetItemLost(position);
        if (c.flushed >= 0) com_TargetFlushed(c.flushed);
        EXPECT_EQ(folder_.written, c.written);
        EXPECT_EQ(folder_.failed, c.failed);
        EXPECT_EQ(folder_.attachments, c.attachments);
        active_.taken.clear();
    }
}

}  // namespace
