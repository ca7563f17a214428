// A mail database of twenty memos as nsfseed writes it, damaged: a byte
// flipped or the file cut at a fixed sample of positions (every position with
// VELMORA_DAMAGE_SWEEP=all, as scripts/damage_sweep.sh runs it). Each run
// tells what it loses (the database does not open, the folder fails, or a
// failed item with a "VL Error: " line; never a skipped one) or hands on every
// memo whole. The one change a run may hand on is a byte changed inside a
// value whose record still reads consistently: the file keeps no check of its
// texts, so such a memo is counted, not failed.
#include "damage_sweep.h"
#include "sqlite_tree_pages.h"
#include "notes_fixture.h"
#include "notes_folder_list.h"
#include "notes_folder_read.h"
#include "notes_session.h"
#include "run_program.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct SweptMemos {
    std::vector<std::string> whole;  // subject, sender, recipients, parts
    std::vector<std::string> subjects;
    std::vector<int> statuses;
    std::string work;
};
SweptMemos* gSwept = nullptr;

int KeepSweptMemo(mdat* r, const char*, const char*, int) {
    if (r->ObjectType == OBJ_SKIP) return 0;
    std::string memo = std::string(r->Subject) + "|" + r->SenderName;
    for (int i = 0; i < r->nrecip; ++i) memo += "|" + std::string(r->RecipList[i]->RecipName);
    for (int i = 0; i < r->nparts; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", r->Gen, i);
        memo += "|" + std::to_string(r->PartList[i]->PartType) + ":" + r->PartList[i]->PartName + ":" +
                notes::testing::ReadFile(gSwept->work + name);
    }
    gSwept->whole.push_back(memo);
    gSwept->subjects.push_back(r->Subject);
    return 0;
}

int KeepSweptStatus(mdat*, const char*, int status, int*, int*, int*) {
    gSwept->statuses.push_back(status);
    return 0;
}

std::string MemoBody(int i) { return std::string(300 + 40 * static_cast<size_t>(i), static_cast<char>('a' + i % 26)); }
std::string MemoFile(int i) { return std::string(200 * static_cast<size_t>(i), static_cast<char>('0' + i % 10)); }

class NotesDamageSweepTest : public notes::testing::ClientFixture {
protected:
    enum class Outcome { Whole, Told, ChangedInPlace };

    void SetUp() override {
        ClientFixture::SetUp();
        Start();
        gSwept = &seen_;
        seen_.work = dir_ + "work/";
        std::filesystem::create_directories(seen_.work);
        std::string notes = R"({"unid": "00000000000000010000000000000001", "class": 8, "items": [)"
                            R"({"name": "$TITLE", "type": 1280, "text": "($Inbox)|$Inbox"},)"
                            R"({"name": "$Flags", "type": 1280, "text": "F"}]})";
        std::string filings;
        for (int i = 1; i <= 20; ++i) {
            char unid[33];
            std::snprintf(unid, sizeof unid, "000000000000000200000000000000%02X", i);
            notes += std::string(R"(,{"unid": ")") + unid + R"(", "items": [)" +
                     R"({"name": "Form", "type": 1280, "text": "Memo"},)" +
                     R"({"name": "Subject", "type": 1280, "text": "memo )" + std::to_string(i) + R"("},)" +
                     R"({"name": "From", "type": 1280, "text": "CN=Bob Roe/O=Acme"},)" +
                     R"({"name": "SendTo", "type": 1281, "texts": ["CN=Jane Doe/O=Acme"]},)" +
                     R"({"name": "Body", "type": 1280, "text": ")" + MemoBody(i) + R"("}],)" +
                     R"("attachments": [{"name": "f)" + std::to_string(i) + R"(.txt", "text": ")" + MemoFile(i) +
                     R"("}]})";
            filings += std::string(i > 1 ? "," : "") + R"({"folder": "00000000000000010000000000000001", "note": ")" +
                       unid + R"("})";
        }
        std::ofstream(dir_ + "seed.json")
            << R"({"databases": [{"path": "seeded.nsf", "notes": [)" + notes + R"(], "filings": [)" + filings + "]}]}";
        const ProgramRun seed =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed", {dir_ + "seed.json", dir_}, dir_ + "seed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        bytes_ = notes::testing::ReadFile(dir_ + "seeded.nsf");
        ASSERT_GT(bytes_.size(), 16384u);

        // The sound file gives each memo as seeded.
        ASSERT_EQ(Read(bytes_), Outcome::Whole);
        ASSERT_EQ(seen_.subjects.size(), 20u);
        clean_ = seen_.whole;
        for (int i = 1; i <= 20; ++i) {
            const std::string& memo = clean_[static_cast<size_t>(i - 1)];
            EXPECT_EQ(seen_.subjects[static_cast<size_t>(i - 1)], "memo " + std::to_string(i));
            EXPECT_NE(memo.find(":" + MemoBody(i)), std::string::npos) << i;
            EXPECT_NE(memo.find(":f" + std::to_string(i) + ".txt:" + MemoFile(i)), std::string::npos) << i;
        }
    }
    void TearDown() override {
        gSession.db = nullptr;
        gSwept = nullptr;
        ClientFixture::TearDown();
    }

    // The database as Bytes, opened afresh and its Inbox read; what the run
    // lost or changed without telling it goes to untold_.
    Outcome Read(const std::string& bytes) {
        untold_.clear();
        const std::string name = "damaged-" + std::to_string(++runs_) + ".nsf", file = dir_ + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        seen_ = SweptMemos{{}, {}, {}, seen_.work};
        const std::string log = seen_.work + "vllog-1.txt";
        std::remove(log.c_str());
        EXPECT_TRUE(com_OpenJobLog(seen_.work.c_str(), 1, 0));
        notes::DBHANDLE db = nullptr;
        int answer = -1;
        bool listed = false;
        if (TryOpen(name, &db) == notes::NOERROR) {
            gSession.db = db;
            BuildFolderTable(nullptr);
            ResetReadState();
            for (const NotesFolder& f : FolderTable()) {
                if (f.display != "Inbox") continue;
                listed = true;
                auto record = std::make_unique<mdat>();
                FolderRun run{record.get(), KeepSweptMemo, KeepSweptStatus, "", {"", "", ""}, 0, nullptr,
                              seen_.work.c_str(), f.display.c_str()};
                answer = ConvertMailFolder(run, f, 0);
                com_Deallocate_All(record.get(), seen_.work.c_str());
            }
            gSession.db = nullptr;
            notes::DatabaseClose(db);
            if (!listed) {
                if (notes::testing::ReadFile(log).find("VL Error: Unable to search for folders") == std::string::npos)
                    untold_.push_back("the Inbox is not listed, and nothing says so");
                return Outcome::Told;
            }
        }
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file + end);
        if (!db) return Outcome::Told;
        if (std::count(seen_.statuses.begin(), seen_.statuses.end(), ITEM_SKIPPED) > 0)
            untold_.push_back("a memo was skipped");
        const bool failed = std::count(seen_.statuses.begin(), seen_.statuses.end(), ITEM_FAILED) > 0;
        if (failed) {
            EXPECT_NE(notes::testing::ReadFile(log).find("VL Error: "), std::string::npos);
        }
        int changed = 0;
        for (const std::string& memo : seen_.whole) {
            if (clean_.empty() || std::find(clean_.begin(), clean_.end(), memo) != clean_.end()) continue;
            ++changed;
            const bool inPlace = std::any_of(clean_.begin(), clean_.end(),
                                             [&](const std::string& c) { return ChangedInPlace(c, memo); });
            if (!inPlace) untold_.push_back(memo.substr(0, 40) + " was handed on changed");
        }
        if (failed || answer != 0) return Outcome::Told;
        // Nothing told: every memo arrived once, whole or with one byte run
        // changed in one of them.
        std::vector<std::string> subjects = seen_.subjects;
        std::sort(subjects.begin(), subjects.end());
        if (seen_.whole.size() != 20u) untold_.push_back(std::to_string(seen_.whole.size()) + " memos arrived");
        if (std::adjacent_find(subjects.begin(), subjects.end()) != subjects.end()) untold_.push_back("a memo came twice");
        if (changed > 1) untold_.push_back(std::to_string(changed) + " memos changed");
        return changed > 0 ? Outcome::ChangedInPlace : Outcome::Whole;
    }

    SweptMemos seen_;
    std::string bytes_;
    std::vector<std::string> clean_;
    std::vector<std::string> untold_;
    int runs_ = 0;
};

// Flips and cuts at every 1999th byte and at each page's first two bytes (its
// kind and where its first free block starts); every byte with the full
// sweep. A flip inside a stored text (an item's name or value, a folder's
// title) changes that text in a record that still reads consistently: the
// memo may then arrive with the text changed or without the item whose name
// changed, or the folder unlisted, and nothing in the file tells it. Such
// runs are counted, not failed; every other run tells its loss or hands on
// every memo whole.
TEST_F(NotesDamageSweepTest, EveryRunTellsItsLossOrHandsOnEveryMemoWhole) {
    std::vector<ByteRange> hot;
    for (size_t page = 0; page < bytes_.size(); page += 4096) hot.push_back({page, page + 2});
    std::vector<std::string> texts = {"($Inbox)|$Inbox", "$TITLE", "$Flags", "Form", "Memo", "Subject", "From",
                                      "CN=Bob Roe/O=Acme", "SendTo", "CN=Jane Doe/O=Acme", "Body", "$FILE"};
    for (int i = 1; i <= 20; ++i) {
        texts.push_back("memo " + std::to_string(i));
        texts.push_back("f" + std::to_string(i) + ".txt");
    }
    const std::vector<ByteRange> stored = TextRanges(bytes_, texts);
    int told = 0, inPlace = 0, inText = 0;
    ForEachDamage(bytes_, SweepPositions(bytes_.size(), hot, 1999),
                  [&](const std::string& damaged, const std::string& what, size_t at) {
                      SCOPED_TRACE(what);
                      const Outcome o = Read(damaged);
                      const bool flipInText = damaged.size() == bytes_.size() && Within(stored, at);
                      if (flipInText && !untold_.empty()) {
                          ++inText;
                          return;
                      }
                      for (const std::string& loss : untold_) ADD_FAILURE() << loss;
                      told += o == Outcome::Told;
                      inPlace += o == Outcome::ChangedInPlace;
                  });
    std::printf("Notes database damage: %d runs told, %d memos changed in place, %d texts changed inside a note\n",
                told, inPlace, inText);
    EXPECT_GT(told, 0);
}

// A flipped byte of an item's name in the item table no longer matches the
// index by name, and the integrity check at the open refuses the file; a
// name changed in both into one no Notes item can have fails its memo,
// naming the name, and the other memos arrive whole.
TEST_F(NotesDamageSweepTest, AnItemNameNoNotesNameCanBeFailsItsMemo) {
    const std::vector<ByteRange> items = TreeCellBytes(dir_ + "seeded.nsf", bytes_, {"items"});
    size_t at = bytes_.find("Subject");
    while (at != std::string::npos && !Within(items, at)) at = bytes_.find("Subject", at + 1);
    ASSERT_NE(at, std::string::npos);
    std::string flipped = bytes_;
    flipped[at + 2] = '"';
    EXPECT_EQ(Read(flipped), Outcome::Told);
    EXPECT_TRUE(seen_.whole.empty());
    for (const char* damagedName : {"Su\"ject", "Sub ect", "Subj(ct"}) {
        SCOPED_TRACE(damagedName);
        const std::string path = dir_ + "renamed.nsf";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes_;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* rename = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE items SET name = ?1 WHERE name = 'Subject' AND note ="
                                         " (SELECT MIN(note) FROM items WHERE name = 'Subject')", -1, &rename,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(rename, 1, damagedName, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(rename), SQLITE_DONE);
        sqlite3_finalize(rename);
        sqlite3_close(db);
        const std::string damaged = notes::testing::ReadFile(path);
        EXPECT_EQ(Read(damaged), Outcome::Told);
        for (const std::string& loss : untold_) ADD_FAILURE() << loss;
        EXPECT_EQ(std::count(seen_.statuses.begin(), seen_.statuses.end(), ITEM_FAILED), 1);
        EXPECT_EQ(seen_.whole.size(), 19u);
        EXPECT_NE(notes::testing::ReadFile(seen_.work + "vllog-1.txt")
                      .find(std::string("VL Error: the note holds an item named \"") + damagedName + "\""),
                  std::string::npos);
    }
}

}  // namespace
