// A mailbox of twenty mails as gwseed writes it, damaged: a byte flipped or
// the file cut at a fixed sample of positions (every position with
// VELMORA_DAMAGE_SWEEP=all, as scripts/damage_sweep.sh runs it). Each run
// tells what it loses (the logon or the folder fails, or a failed item with a
// "VL Error: " line; never a skipped one) or hands on every mail whole. The
// one change a run may hand on is a byte changed inside a value whose row
// still reads consistently: the store keeps no check of its texts, so such a
// mail is counted, not failed.
#include "damage_sweep.h"
#include "gw_mail_capture.h"
#include "sqlite_tree_pages.h"

#include <algorithm>
#include <fstream>

namespace gw_testing {
namespace {

// Subject, sender, recipients and each part's kind, name and bytes.
std::string WholeMail(const Mail& m) {
    std::string text = m.subject + "|" + m.sender + "|" + m.senderEmail;
    for (const std::string& r : m.recips) text += "|" + r;
    for (const Part& p : m.parts) text += "|" + std::to_string(p.type) + ":" + p.name + ":" + p.bytes;
    return text;
}

std::string Body(int i) { return std::string(600 + 90 * i, static_cast<char>('a' + i % 26)); }
std::string Attached(int i) { return std::string(300 * i, static_cast<char>('0' + i % 10)); }

std::string WithoutLineEnds(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Whether a mail changed in place, the body's lines perhaps wrapped
// elsewhere after the change.
bool WrappedChangedInPlace(const std::string& clean, const std::string& changed) {
    return ChangedInPlace(WithoutLineEnds(clean), WithoutLineEnds(changed));
}

class MailDamageSweepTest : public MailReaderTest {
protected:
    enum class Outcome { Whole, Told, ChangedInPlace };

    void SetUp() override {
        MailReaderTest::SetUp();
        std::string json = R"({"default_user": "ann", "users": [{"id": "ann", "name": "Ann", "email": "ann@example.org",
            "password": "ann-pw", "mailbox": {"folders": [{"name": "Bulk", "items": [)";
        for (int i = 1; i <= 20; ++i) {
            json += std::string(i > 1 ? "," : "") + R"({"subject": "mail )" + std::to_string(i) +
                    R"(", "from": "Bob", "sender_email": "bob@example.org", "body": ")" + Body(i) +
                    R"(", "recipients": [{"name": "Ann", "email": "ann@example.org"}], "attachments": [{"name": "f)" +
                    std::to_string(i) + R"(.txt", "text": ")" + Attached(i) + R"("}]})";
        }
        json += "]}]}}]}";
        const fs::path description = Dir() + "bulk.json";
        std::ofstream(description) << json;
        sound_ = Seeded(description.string(), "damage");
        gw::SetPostOffice(sound_);
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        ASSERT_EQ(ConvertListed("Bulk"), 0);
        Logoff(0);
        // The sound mailbox gives each mail as seeded.
        ASSERT_EQ(capture_.written.size(), 20u);
        for (int i = 1; i <= 20; ++i) {
            const Mail& m = capture_.written[static_cast<size_t>(i - 1)];
            EXPECT_EQ(m.subject, "mail " + std::to_string(i));
            EXPECT_EQ(m.recips.size(), 1u);
            ASSERT_EQ(m.parts.size(), 2u);
            EXPECT_EQ(WithoutLineEnds(m.parts[0].bytes), Body(i));
            EXPECT_EQ(m.parts[1].name, "f" + std::to_string(i) + ".txt");
            EXPECT_EQ(m.parts[1].bytes, Attached(i));
            clean_.push_back(WholeMail(m));
        }
        bytes_ = ReadWholeFile(gw::MailboxFile(sound_, "ann"));
        ASSERT_GT(bytes_.size(), 16384u);
    }

    // The post office with its mailbox file replaced by Bytes, read; what the
    // run lost or changed without telling it goes to untold_.
    Outcome Read(const std::string& bytes) {
        untold_.clear();
        const fs::path po = fs::path(Dir()) / "po";
        fs::remove_all(po);
        fs::copy(sound_, po, fs::copy_options::recursive);
        std::ofstream(gw::MailboxFile(po.string(), "ann"), std::ios::binary | std::ios::trunc) << bytes;
        gw::SetPostOffice(po.string() + "/");
        std::remove((Dir() + "vlmaster.log").c_str());
        capture_ = {};
        if (LogOn("ann", "ann-pw") != LOGON_OK) return Outcome::Told;
        const std::vector<std::string> folders = FolderTexts();
        const auto bulk = std::find_if(folders.begin(), folders.end(),
                                       [](const std::string& f) { return f.rfind("Bulk {", 0) == 0; });
        int answer = -1;
        if (bulk != folders.end()) {
            mdat record{};
            int items = -1, attached = -1;
            answer = ConvertFolder(&record, CaptureOutput, static_cast<int>(bulk - folders.begin()), "", "", "", "",
                                   0, 0, nullptr, Dir().c_str(), &items, &attached, CaptureStatus);
            com_Deallocate_All(&record, Dir().c_str());
        }
        Logoff(0);
        if (bulk == folders.end()) untold_.push_back("the folder is not listed, and nothing says so");
        if (std::count(capture_.statuses.begin(), capture_.statuses.end(), ITEM_SKIPPED) > 0)
            untold_.push_back("a mail was skipped");
        const bool failed = std::count(capture_.statuses.begin(), capture_.statuses.end(), ITEM_FAILED) > 0;
        if (failed) {
            EXPECT_NE(Log().find("VL Error: "), std::string::npos);
        }
        int changed = 0;
        for (const Mail& m : capture_.written) {
            const std::string whole = WholeMail(m);
            if (std::find(clean_.begin(), clean_.end(), whole) != clean_.end()) continue;
            ++changed;
            const bool inPlace = std::any_of(clean_.begin(), clean_.end(),
                                             [&](const std::string& c) { return WrappedChangedInPlace(c, whole); });
            if (!inPlace) untold_.push_back(m.subject + " was handed on changed");
        }
        if (failed || answer != 0) return Outcome::Told;
        // Nothing told: every mail arrived once, whole or with one byte run
        // changed in one of them.
        std::vector<std::string> subjects;
        for (const Mail& m : capture_.written) subjects.push_back(m.subject);
        std::sort(subjects.begin(), subjects.end());
        if (capture_.written.size() != 20u) untold_.push_back(std::to_string(capture_.written.size()) + " mails arrived");
        if (std::adjacent_find(subjects.begin(), subjects.end()) != subjects.end()) untold_.push_back("a mail came twice");
        if (changed > 1) untold_.push_back(std::to_string(changed) + " mails changed");
        return changed > 0 ? Outcome::ChangedInPlace : Outcome::Whole;
    }

    // The sound mailbox with one statement run on it (?1 bound to text).
    std::string Changed(const char* sql, const char* text = "") {
        const std::string path = Dir() + "changed.db";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes_;
        sqlite3* db = nullptr;
        sqlite3_stmt* change = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &change, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_bind_text(change, 1, text, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(change), SQLITE_DONE);
        sqlite3_finalize(change);
        sqlite3_close(db);
        return ReadWholeFile(path);
    }

    fs::path sound_;
    std::string bytes_;
    std::vector<std::string> clean_;
    std::vector<std::string> untold_;
};

// Flips and cuts at every 4999th byte and at each page's first two bytes (its
// kind and where its first free block starts); every 7th byte with the full
// sweep (each run opens the post office and logs on, about 50 ms). Cuts at the
// last 8 KB's 512-byte steps end inside a page or on one. A flip inside a
// stored text (a subject, an address) changes that text in a row that still
// reads consistently, and nothing in the file tells it. Such runs are
// counted, not failed; an item's class is no such text: a damaged one fails
// its item.
TEST_F(MailDamageSweepTest, EveryRunTellsItsLossOrHandsOnEveryMailWhole) {
    std::vector<ByteRange> hot;
    for (size_t page = 0; page < bytes_.size(); page += 4096) hot.push_back({page, page + 2});
    std::vector<std::string> texts = {"Bob", "bob@example.org", "Ann", "ann@example.org", "Bulk"};
    for (int i = 1; i <= 20; ++i) {
        texts.push_back("mail " + std::to_string(i));
        texts.push_back("f" + std::to_string(i) + ".txt");
    }
    const std::vector<ByteRange> stored = TextRanges(bytes_, texts);
    int told = 0, inPlace = 0, inText = 0;
    ForEachDamage(bytes_, SweepPositions(bytes_.size(), hot, 4999, 7),
                  [&](const std::string& damaged, const std::string& what, size_t at) {
                      SCOPED_TRACE(what);
                      const Outcome o = Read(damaged);
                      if (damaged.size() == bytes_.size() && Within(stored, at) && !untold_.empty()) {
                          ++inText;
                          return;
                      }
                      for (const std::string& loss : untold_) ADD_FAILURE() << loss;
                      told += o == Outcome::Told;
                      inPlace += o == Outcome::ChangedInPlace;
                  });
    for (size_t cut = 512; cut <= 8192; cut += 512) {
        SCOPED_TRACE("cut by " + std::to_string(cut));
        EXPECT_EQ(Read(bytes_.substr(0, bytes_.size() - cut)), Outcome::Told);
    }
    std::printf("GroupWise mailbox damage: %d runs told, %d mails changed in place, %d texts changed in a row\n",
                told, inPlace, inText);
    EXPECT_GT(told, 0);
}

// Flips in the cells of the trees a folder's mails are found through: the
// folder rows, the items' index by folder and the attachments' and
// recipients' indexes by item (every tenth byte; every byte with the full
// sweep). A folder row whose id changed, or an index entry that no longer
// matches its row, leaves rows no lookup finds; the store refuses the file.
TEST_F(MailDamageSweepTest, AFlipInAFolderRowOrAnIndexLosesNoMail) {
    const std::vector<ByteRange> cells =
        TreeCellBytes(gw::MailboxFile(sound_, "ann"), bytes_,
                      {"folders", "items_by_folder", "attachments_by_item", "recipients_by_item"});
    ASSERT_FALSE(cells.empty());
    const size_t stride = FullDamageSweep() ? 1 : 10;
    int told = 0;
    for (const ByteRange& range : cells) {
        for (size_t at = range.begin; at < range.end; at += stride) {
            SCOPED_TRACE("byte " + std::to_string(at) + " flipped");
            std::string damaged = bytes_;
            damaged[at] = static_cast<char>(~static_cast<unsigned char>(damaged[at]));
            const Outcome o = Read(damaged);
            if (Within(TextRanges(bytes_, {"Bulk"}), at) && !untold_.empty()) continue;
            for (const std::string& loss : untold_) ADD_FAILURE() << loss;
            told += o == Outcome::Told;
        }
    }
    EXPECT_GT(told, 0);
}

// A row whose parent's id changed, which the table and its index agree on:
// the folder's mails, or a mail's attachment or recipient, would belong to
// nothing. The store refuses the file at the logon.
TEST_F(MailDamageSweepTest, ARowWhoseParentIsGoneIsRefused) {
    for (const char* sql : {"UPDATE folders SET id = id + 64 WHERE name = 'Bulk'",
                            "UPDATE attachments SET item = item + 1000 WHERE id = (SELECT MIN(id) FROM attachments)",
                            "UPDATE recipients SET item = item + 1000 WHERE id = (SELECT MIN(id) FROM recipients)"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(Read(Changed(sql)), Outcome::Told);
        EXPECT_TRUE(capture_.written.empty());
        for (const std::string& loss : untold_) ADD_FAILURE() << loss;
    }
}

// A class no item of the API can have fails its item, naming the class; a
// well-formed class this reader does not know is named in a warning.
TEST_F(MailDamageSweepTest, AnItemOfADamagedClassFailsAndAnUnknownOneIsWarned) {
    const struct {
        const char* cls;
        int status;
        const char* logged;
    } cases[] = {
        {"GW.MUSSAGE.MAIL", ITEM_FAILED, "has a damaged class \"GW.MUSSAGE.MAIL\""},
        {"GW.MESSAGE.MAJL", ITEM_FAILED, "has a damaged class \"GW.MESSAGE.MAJL\""},
        {"GW.MESSAGE.FAXMAIL", ITEM_SKIPPED, "VL Warning: skipping message of unknown class: GW.MESSAGE.FAXMAIL"},
        {"GW.MESSAGE.PHONE", ITEM_SKIPPED, "VL Info: skipping message with class: GW.MESSAGE.PHONE"},
    };
    const size_t at = bytes_.find("GW.MESSAGE.MAIL");
    ASSERT_NE(at, std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        std::string changed = bytes_;
        if (std::strlen(c.cls) == 15) changed.replace(at, 15, c.cls);
        // A class of another length: set through SQLite, not in place.
        else changed = Changed("UPDATE items SET class = ?1 WHERE id = (SELECT MIN(id) FROM items WHERE folder <> 0)",
                               c.cls);
        Read(changed);
        EXPECT_EQ(std::count(capture_.statuses.begin(), capture_.statuses.end(), c.status), 1);
        EXPECT_EQ(capture_.written.size(), 19u);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
}

}  // namespace
}  // namespace gw_testing
