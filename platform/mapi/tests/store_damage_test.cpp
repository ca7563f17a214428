// A store file of twelve messages, each with a recipient and an attachment,
// damaged where its trees keep their rows: one byte flipped in the cells of
// the object table, of its index by parent and of the property table (every
// such byte with VELMORA_DAMAGE_SWEEP=all, as scripts/damage_sweep.sh runs
// it). Each run is refused at the open, fails a read, or gives every message
// whole; the one change a run may give is a byte changed inside a stored
// text, a property's id or a value's length, which the file keeps no check
// of.
#include "damage_sweep.h"
#include "file_bytes.h"
#include "sqlite_tree_pages.h"
#include "store_fixture.h"

#include <algorithm>
#include <fstream>

namespace mapi::testing {
namespace {

constexpr int kMails = 12;

std::vector<std::string> Fields(const std::string& mail) {
    std::vector<std::string> fields(1);
    for (const char c : mail) {
        if (c == '|') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// Whether mail is clean with one field changed in place, with one value of
// a field gone ("?"), or with one field cut short: a flipped byte of a
// property's id (a key of the value table that stays in order) names another
// property, and one of a value's length in its row's header makes SQLite
// read it shorter (it reads a row longer than its header says without
// complaint); nothing in the file tells either.
bool OneFieldChanged(const std::string& clean, const std::string& mail) {
    const std::vector<std::string> before = Fields(clean), after = Fields(mail);
    if (before.size() != after.size()) return false;
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        ++changed;
        const bool cut = after[i].size() < before[i].size() && before[i].compare(0, after[i].size(), after[i]) == 0;
        if (!ChangedInPlace(before[i], after[i]) && after[i].find('?') == std::string::npos && !cut) return false;
    }
    return changed == 1;
}

class StoreDamageTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        for (int i = 1; i <= kMails; ++i) AddMail(i);
        top_.put();
        store_.put();
        bytes_ = ReadAll(path_);
        bool whole = false;
        clean_ = Read(bytes_, &whole);
        ASSERT_TRUE(whole);
        ASSERT_EQ(clean_.size(), static_cast<size_t>(kMails));
        EXPECT_EQ(clean_[0], "mail 1|Ann 1 <ann1@example.org>|f1.txt:" + std::string(40, 'b'));
    }

    void AddMail(int i) {
        const std::string n = std::to_string(i);
        Ref<IMessage> msg;
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
        const std::string subject = "mail " + n, name = "Ann " + n, address = "ann" + n + "@example.org";
        SPropValue subjectValue = Text(PR_SUBJECT_A, subject.c_str());
        ASSERT_EQ(msg->SetProps(1, &subjectValue, nullptr), S_OK);
        SPropValue recip[] = {Text(PR_DISPLAY_NAME_A, name.c_str()), Long(PR_RECIPIENT_TYPE, MAPI_TO),
                              Text(PR_EMAIL_ADDRESS_A, address.c_str()), Text(PR_ADDRTYPE_A, "SMTP")};
        ADRENTRY entry{0, 4, recip};
        ADRLIST list{1, &entry};
        ASSERT_EQ(msg->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
        Ref<IAttach> attach;
        ULONG num = 0;
        ASSERT_EQ(msg->CreateAttach(nullptr, 0, &num, attach.put()), S_OK);
        const std::string file = "f" + n + ".txt", data(30 + 10 * i, static_cast<char>('a' + i));
        SPropValue props[] = {Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE), Text(PR_ATTACH_FILENAME_A, file.c_str()),
                              {}};
        props[2].ulPropTag = PR_ATTACH_DATA_BIN;
        props[2].Value.bin.cb = static_cast<ULONG>(data.size());
        props[2].Value.bin.lpb = reinterpret_cast<BYTE*>(const_cast<char*>(data.data()));
        ASSERT_EQ(attach->SetProps(3, props, nullptr), S_OK);
        ASSERT_EQ(attach->SaveChanges(0), S_OK);
        ASSERT_EQ(msg->SaveChanges(0), S_OK);
    }

    // All rows of a table with the given columns; false when the table
    // cannot be read.
    static bool QueryRows(IMAPITable* table, std::vector<ULONG> columns, SRowSet** rows) {
        SPropTagArray tags{static_cast<ULONG>(columns.size()), columns.data()};
        return HrQueryAllRows(table, &tags, nullptr, nullptr, 0, rows) == S_OK;
    }

    // The messages of the store file holding bytes, each as one text;
    // *whole is false when the open or a read failed.
    std::vector<std::string> Read(const std::string& bytes, bool* whole) {
        *whole = false;
        const std::string path = dir_ + "damaged.db";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::vector<std::string> mails;
        Ref<IMAPISession> session;
        if (MAPILogonEx(0, path.c_str(), nullptr, 0, session.put()) != S_OK) return mails;
        Ref<IMAPITable> stores;
        if (session->GetMsgStoresTable(0, stores.put()) != S_OK) return mails;
        Ref<IMsgStore> store;
        Ref<IMAPIFolder> top;
        {
            AllRows rows(stores.get(), {PR_ENTRYID});
            if (rows.size() != 1) return mails;
            const SBinary& eid = rows.at(0, 0).Value.bin;
            if (session->OpenMsgStore(0, eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, store.put()) != S_OK)
                return mails;
        }
        SPropValue* subtree = nullptr;
        if (HrGetOneProp(store.get(), PR_IPM_SUBTREE_ENTRYID, &subtree) != S_OK) return mails;
        BufferGuard freeSubtree{subtree};
        ULONG type = 0;
        if (store->OpenEntry(subtree->Value.bin.cb, subtree->Value.bin.lpb, nullptr, 0, &type,
                             top.putUnknown()) != S_OK)
            return mails;
        Ref<IMAPITable> contents;
        SRowSet* rows = nullptr;
        if (top->GetContentsTable(0, contents.put()) != S_OK || !QueryRows(contents.get(), {PR_ENTRYID}, &rows))
            return mails;
        bool read = true;
        for (ULONG r = 0; r < rows->cRows && read; ++r) {
            const SBinary& eid = rows->aRow[r].lpProps[0].Value.bin;
            Ref<IMessage> msg;
            std::string mail;
            read = store->OpenEntry(eid.cb, eid.lpb, nullptr, 0, &type, msg.putUnknown()) == S_OK &&
                   ReadMail(msg.get(), &mail);
            mails.push_back(mail);
        }
        FreeProws(rows);
        *whole = read;
        return mails;
    }

    static bool ReadMail(IMessage* msg, std::string* mail) {
        SPropValue* subject = nullptr;
        if (HrGetOneProp(msg, PR_SUBJECT_A, &subject) != S_OK) return false;
        *mail = subject->Value.lpszA;
        MAPIFreeBuffer(subject);
        Ref<IMAPITable> recips, attachments;
        SRowSet* rows = nullptr;
        if (msg->GetRecipientTable(0, recips.put()) != S_OK ||
            !QueryRows(recips.get(), {PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A}, &rows))
            return false;
        for (ULONG r = 0; r < rows->cRows; ++r) {
            const SPropValue* v = rows->aRow[r].lpProps;
            *mail += std::string("|") + (PROP_TYPE(v[0].ulPropTag) == PT_STRING8 ? v[0].Value.lpszA : "?") + " <" +
                     (PROP_TYPE(v[1].ulPropTag) == PT_STRING8 ? v[1].Value.lpszA : "?") + ">";
        }
        FreeProws(rows);
        if (msg->GetAttachmentTable(0, attachments.put()) != S_OK ||
            !QueryRows(attachments.get(), {PR_ATTACH_NUM}, &rows))
            return false;
        bool read = true;
        for (ULONG r = 0; r < rows->cRows && read; ++r) {
            Ref<IAttach> attach;
            SPropValue* name = nullptr;
            SPropValue* data = nullptr;
            read = msg->OpenAttach(rows->aRow[r].lpProps[0].Value.l, nullptr, 0, attach.put()) == S_OK &&
                   HrGetOneProp(attach.get(), PR_ATTACH_FILENAME_A, &name) == S_OK &&
                   HrGetOneProp(attach.get(), PR_ATTACH_DATA_BIN, &data) == S_OK;
            if (read)
                *mail += std::string("|") + name->Value.lpszA + ":" +
                         std::string(reinterpret_cast<const char*>(data->Value.bin.lpb), data->Value.bin.cb);
            MAPIFreeBuffer(name);
            MAPIFreeBuffer(data);
        }
        FreeProws(rows);
        return read;
    }

    std::string bytes_;
    std::vector<std::string> clean_;
};

TEST_F(StoreDamageTest, AFlipInATreeIsRefusedOrFailsAReadOrLosesNothing) {
    const std::vector<ByteRange> keys = TreeCellBytes(path_, bytes_, {"objects", "objects_by_parent"});
    const std::vector<ByteRange> values = TreeCellBytes(path_, bytes_, {"props"});
    ASSERT_FALSE(keys.empty());
    ASSERT_FALSE(values.empty());
    // Every fifth byte of the object rows and their index, every 37th of the
    // values; every byte of both with the full sweep.
    const size_t keyStride = FullDamageSweep() ? 1 : 5, valueStride = FullDamageSweep() ? 1 : 37;
    std::vector<size_t> positions;
    for (const ByteRange& r : keys)
        for (size_t at = r.begin; at < r.end; at += keyStride) positions.push_back(at);
    for (const ByteRange& r : values)
        for (size_t at = r.begin; at < r.end; at += valueStride) positions.push_back(at);
    int refused = 0, changedInPlace = 0;
    for (const size_t at : positions) {
        SCOPED_TRACE("byte " + std::to_string(at) + " flipped");
        std::string damaged = bytes_;
        damaged[at] = static_cast<char>(~static_cast<unsigned char>(damaged[at]));
        bool whole = false;
        std::vector<std::string> mails = Read(damaged, &whole);
        if (!whole) {
            ++refused;
            continue;
        }
        // Every message once: each as it was, but one with a text changed
        // in place.
        ASSERT_EQ(mails.size(), clean_.size());
        int changed = 0;
        for (const std::string& mail : mails) {
            if (std::count(clean_.begin(), clean_.end(), mail) == 1) continue;
            ++changed;
            EXPECT_TRUE(std::any_of(clean_.begin(), clean_.end(),
                                    [&](const std::string& c) { return OneFieldChanged(c, mail); }))
                << mail;
        }
        std::sort(mails.begin(), mails.end());
        EXPECT_EQ(std::adjacent_find(mails.begin(), mails.end()), mails.end()) << "a message came twice";
        EXPECT_LE(changed, 1);
        changedInPlace += changed;
    }
    std::printf("Store damage: %zu flips, %d refused or failed, %d texts changed in place\n", positions.size(),
                refused, changedInPlace);
    EXPECT_GT(refused, 0);
}

// A row whose parent's id changed, which the table and its index agree on:
// a message, its recipient or its values would belong to nothing. The store
// does not open.
TEST_F(StoreDamageTest, ARowWhoseParentIsGoneIsRefused) {
    for (const char* sql : {"UPDATE objects SET id = id + 1000 WHERE id = (SELECT MIN(id) FROM objects WHERE kind = 2)",
                            "UPDATE objects SET parent = parent + 1000 WHERE id = (SELECT MIN(id) FROM objects"
                            " WHERE kind = 3)",
                            "UPDATE props SET object = object + 1000 WHERE object = (SELECT MIN(id) FROM objects"
                            " WHERE kind = 4)"}) {
        SCOPED_TRACE(sql);
        const std::string path = dir_ + "changed.db";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes_;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        bool whole = true;
        EXPECT_TRUE(Read(ReadAll(path), &whole).empty());
        EXPECT_FALSE(whole);
    }
}

}  // namespace
}  // namespace mapi::testing
