// The per-item services against a job set up by hand, the flush point of a
// buffering target, and the store of migrated items across reopening.
#include "item_hash.h"
#include "active_job.h"
#include "duplicate_store.h"
#include "filetime_ticks.h"
#include "module.h"
#include "part_files.h"
#include "velcore.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

FILETIME Day(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
    return TicksToFileTime(kUnixEpochTicks + static_cast<uint64_t>(timegm(&tm)) * kTicksPerSecond);
}

class ItemServices : public ::testing::Test {
protected:
    void SetUp() override {
        job_.mailRange = {Day(2020, 1, 1), Day(2020, 12, 31)};
        job_.calendarRange = {Day(2021, 1, 1), {}};
        job_.translation = {{"Old@Example.com", "new@example.org"}};
        job_.excludeSubjects = {"newsletter"};
        active_.job = &job_;
        velcore::SetCurrentJob(&active_);
    }
    void TearDown() override { velcore::SetCurrentJob(nullptr); }

    velcore::JobDescription job_;
    velcore::ActiveJob active_;
};

TEST_F(ItemServices, DateRanges) {
    const FILETIME none{};
    const struct {
        int (*check)(const FILETIME*);
        FILETIME date;
        int expected;
    } cases[] = {
        {com_Check_MaxMsgDate, Day(2019, 12, 31), 0},
        {com_Check_MaxMsgDate, Day(2020, 6, 1), 1},
        {com_Check_MaxMsgDate, Day(2021, 1, 1), 0},
        {com_Check_MaxMsgDate, none, 1},              // no date: never filtered
        {com_Check_MaxMsgDate, Day(1601, 6, 1), 1},   // 1601 is no date
        {com_Check_MaxCalDate, Day(2020, 6, 1), 0},
        {com_Check_MaxCalDate, Day(2030, 6, 1), 1},   // open end
        {com_Check_MaxTaskDate, Day(1990, 1, 1), 1},  // no task range
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(&c.date), c.expected);

    FILETIME from{}, to{};
    EXPECT_TRUE(com_GetDateRange(0, &from, &to));
    EXPECT_EQ(FileTimeTicks(from), FileTimeTicks(Day(2020, 1, 1)));
    EXPECT_FALSE(com_GetDateRange(3, &from, &to));

    velcore::SetCurrentJob(nullptr);  // outside a job nothing is filtered
    const FILETIME old = Day(1990, 1, 1);
    EXPECT_EQ(com_Check_MaxMsgDate(&old), 1);
}

TEST_F(ItemServices, TranslationSearchAndSubjects) {
    auto record = std::make_unique<mdat>();
    std::strcpy(record->Subject, "Quarterly Report");
    std::strcpy(record->SenderEmail, "old@example.com");
    mdat_recip to{};
    std::strcpy(to.RecipName, "Ann");
    std::strcpy(to.RecipEmail, "OLD@EXAMPLE.COM");
    record->RecipList[0] = &to;
    record->nrecip = 1;

    EXPECT_EQ(com_AddressTranslate(record.get()), 2);
    EXPECT_STREQ(record->SenderEmail, "new@example.org");
    EXPECT_STREQ(to.RecipEmail, "new@example.org");

    EXPECT_TRUE(com_SearchMsg(record.get(), "", "report", "", ""));
    EXPECT_TRUE(com_SearchMsg(record.get(), "", "", "NEW@", "ann"));
    EXPECT_FALSE(com_SearchMsg(record.get(), "", "invoice", "", ""));
    EXPECT_FALSE(com_SearchMsg(record.get(), "", "", "", "bob"));

    EXPECT_TRUE(com_ExcludeSubject("RFC subject: Weekly NEWSLETTER; Date=1/1/2020 10:00"));
    EXPECT_FALSE(com_ExcludeSubject("RFC subject: Minutes"));
}

TEST_F(ItemServices, TranslationCutsAtACharacterBoundary) {
    job_.translation = {{"a@b", std::string(300, 'x') + "\xC3\xA9" + std::string(10, 'y')}};
    auto record = std::make_unique<mdat>();
    std::strcpy(record->SenderEmail, "a@b");
    // SenderEmail holds 255 bytes; the two-byte character at 300 is beyond it.
    com_AddressTranslate(record.get());
    EXPECT_EQ(std::strlen(record->SenderEmail), 255u);
    job_.translation = {{"a@b", std::string(254, 'x') + "\xC3\xA9"}};
    std::strcpy(record->SenderEmail, "a@b");
    com_AddressTranslate(record.get());
    EXPECT_EQ(std::strlen(record->SenderEmail), 254u) << "a character must not be split";
}

// A buffering target's flush point records what it had taken, or counts it
// as failed and records nothing.
TEST_F(ItemServices, TakenItemsAreRecordedOnlyWhenTheTargetReportsThemDurable) {
    const std::string path = ::testing::TempDir() + "taken-" + std::to_string(getpid()) + ".db";
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        active_.duplicates = store.get();
        velcore::FolderOutcome folder;
        active_.taken = {{&folder, true, "Inbox", "a"}, {&folder, false, "", ""},
                         {&folder, true, "Inbox", "b"}};
        com_TargetFlushed(0);
        EXPECT_EQ(folder.written, 3);
        EXPECT_TRUE(store->Contains("Inbox", "a"));
        EXPECT_TRUE(store->Contains("Inbox", "b"));
        EXPECT_TRUE(active_.taken.empty());

        active_.taken = {{&folder, true, "Inbox", "c"}};
        com_TargetFlushed(1);
        EXPECT_EQ(folder.failed, 1);
        EXPECT_EQ(folder.written, 3);
        EXPECT_FALSE(store->Contains("Inbox", "c"));
        EXPECT_FALSE(folder.Complete());
        active_.duplicates = nullptr;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// A bundle's answer can fail some of its items: those stay unrecorded and
// count as failed, the rest are recorded at the flush point.
TEST_F(ItemServices, ItemsReportedLostStayUnrecordedWhenTheRestIsFlushed) {
    const std::string path = ::testing::TempDir() + "lost-" + std::to_string(getpid()) + ".db";
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        active_.duplicates = store.get();
        velcore::FolderOutcome folder;
        active_.taken = {{&folder, true, "Inbox", "a"}, {&folder, true, "Inbox", "b"},
                         {&folder, true, "Inbox", "c"}};
        // The same item again while the first is taken is its duplicate.
        mdat record{};
        std::strcpy(record.Subject, "taken twice");
        com_MsgIsDuplicate(&record, "", DUP_HASH_ONLY, "Inbox");
        active_.taken[2].duplicateItem = ItemHashText(record);
        EXPECT_EQ(com_MsgIsDuplicate(&record, "", DUP_ASK, "Inbox"), 1);
        EXPECT_EQ(com_MsgIsDuplicate(&record, "", DUP_ASK, "Sent"), 0);
        active_.taken[2].duplicateItem = "c";
        com_TargetItemLost(1);
        com_TargetItemLost(7);  // nothing taken there
        com_TargetItemLost(-1);
        com_TargetFlushed(0);
        EXPECT_EQ(folder.written, 2);
        EXPECT_EQ(folder.failed, 1);
        EXPECT_TRUE(store->Contains("Inbox", "a"));
        EXPECT_FALSE(store->Contains("Inbox", "b"));
        EXPECT_TRUE(store->Contains("Inbox", "c"));
        EXPECT_TRUE(active_.taken.empty());
        active_.duplicates = nullptr;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// Item numbers ask and wait for the target like hashes do, whatever their
// value; only the reader's own marks are recorded at once, and looking up
// leaves nothing pending.
TEST_F(ItemServices, ItemNumbersWaitForTheTargetAndReadersMarkTheirOwnOutput) {
    const std::string path = ::testing::TempDir() + "marks-" + std::to_string(getpid()) + ".db";
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        active_.duplicates = store.get();
        mdat record{};
        std::strcpy(record.Subject, "Name=rule 1");
        for (const int number : {1, 99, 100}) {
            EXPECT_EQ(com_MsgIsDuplicate(&record, "", number, "Archive"), 0);
            EXPECT_EQ(active_.pendingItem, "#" + std::to_string(number));
            EXPECT_FALSE(store->Contains("Archive", "#" + std::to_string(number)));
        }
        active_.hasPending = false;
        EXPECT_EQ(com_MsgIsDuplicate(&record, "", DUP_LOOKUP, "MailRules"), 0);
        EXPECT_FALSE(active_.hasPending);
        EXPECT_EQ(com_MsgIsDuplicate(&record, "", DUP_MARK_NOW, "MailRules"), 0);
        EXPECT_EQ(com_MsgIsDuplicate(&record, "", DUP_LOOKUP, "MailRules"), 1);
        EXPECT_FALSE(active_.hasPending);
        active_.duplicates = nullptr;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// The identity a target keeps with an item: that of the item the reader
// last asked about, told apart by folder, and none without one.
TEST_F(ItemServices, TheCurrentItemKeyNamesTheItemAskedAbout) {
    char key[64], other[64];
    EXPECT_EQ(com_CurrentItemKey(key, sizeof key), 0);
    EXPECT_STREQ(key, "");
    active_.hasPending = true;
    active_.pendingFolder = "Inbox";
    active_.pendingItem = "#7";
    ASSERT_EQ(com_CurrentItemKey(key, sizeof key), 1);
    EXPECT_EQ(std::strlen(key), 32u);
    EXPECT_EQ(std::strspn(key, "0123456789abcdef"), 32u);
    active_.pendingFolder = "Sent";
    ASSERT_EQ(com_CurrentItemKey(other, sizeof other), 1);
    EXPECT_STRNE(key, other);
    EXPECT_EQ(com_CurrentItemKey(other, 32), 0) << "too small for the key and its end";
}

// A target learns whether keys it kept name items the store records: the
// key of a recorded item is found among others, an unrecorded one is not.
TEST_F(ItemServices, KeysOfRecordedItemsAreFoundInTheStore) {
    const std::string path = ::testing::TempDir() + "keys-" + std::to_string(getpid()) + ".db";
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        char recorded[64], unrecorded[64];
        active_.hasPending = true;
        active_.pendingFolder = "Calendar";
        active_.pendingItem = "#1";
        ASSERT_EQ(com_CurrentItemKey(recorded, sizeof recorded), 1);
        active_.pendingItem = "#2";
        ASSERT_EQ(com_CurrentItemKey(unrecorded, sizeof unrecorded), 1);
        const char* const both[] = {unrecorded, recorded};
        EXPECT_EQ(com_AnyItemKeyRecorded(both, 2), 0) << "no store";
        active_.duplicates = store.get();
        EXPECT_EQ(com_AnyItemKeyRecorded(both, 2), 0);
        ASSERT_TRUE(store->Mark("Calendar", "#1"));
        ASSERT_TRUE(store->Mark("Inbox", "#2"));  // another folder's item
        EXPECT_EQ(com_AnyItemKeyRecorded(both, 2), 1);
        EXPECT_EQ(com_AnyItemKeyRecorded(both, 1), 0);
        active_.duplicates = nullptr;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// A mail's identity is its Message-ID with the fields that tell two mails
// apart: the same mail read again is recognised, a different one sharing
// its Message-ID is not. A store written when the Message-ID alone was the
// identity still counts its entry for the first mail that asks with it.
TEST_F(ItemServices, MailsSharingAMessageIdAreToldApart) {
    const std::string path = ::testing::TempDir() + "ids-" + std::to_string(getpid()) + ".db";
    std::filesystem::remove(path);
    std::string error;
    mdat_part body{}, longer{};
    body.PartType = PART_TEXT;
    body.Len = 120;
    longer = body;
    longer.Len = 121;
    auto mail = std::make_unique<mdat>();
    mail->ObjectType = OBJ_MAIL;
    std::strcpy(mail->MessageId, "<shared@example.com>");
    std::strcpy(mail->Subject, "Minutes");
    std::strcpy(mail->SenderEmail, "ann@example.com");
    mail->MsgDate = Day(2020, 3, 4);
    mail->PartList[0] = &body;
    mail->nparts = 1;
    const auto variant = [&](const std::function<void(mdat&)>& change) {
        auto other = std::make_unique<mdat>(*mail);
        change(*other);
        return other;
    };
    struct Case {
        const char* name;
        std::unique_ptr<mdat> record;
        int duplicate;
    };
    Case cases[] = {
        {"the same mail read again", variant([](mdat&) {}), 1},
        {"another date", variant([](mdat& r) { r.MsgDate = Day(2020, 3, 5); }), 0},
        {"another sender", variant([](mdat& r) { std::strcpy(r.SenderEmail, "bob@example.com"); }), 0},
        {"another subject", variant([](mdat& r) { std::strcpy(r.Subject, "Re: Minutes"); }), 0},
        {"another body", variant([&](mdat& r) { r.PartList[0] = &longer; }), 0},
    };
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        active_.duplicates = store.get();
        ASSERT_EQ(com_MsgIsDuplicate(mail.get(), "", DUP_ASK, "Inbox"), 0);
        ASSERT_TRUE(store->Mark("Inbox", ItemHashText(*mail)));
        for (Case& c : cases) EXPECT_EQ(com_MsgIsDuplicate(c.record.get(), "", DUP_ASK, "Inbox"), c.duplicate) << c.name;
        // A mail without a date gets the time of reading, which is no part of
        // it, with a Message-ID or without one.
        for (const char* messageId : {"<dateless@example.com>", ""}) {
            auto dateless = variant([&](mdat& r) {
                std::strcpy(r.MessageId, messageId);
                r.DateDefaulted = 1;
                r.MsgDate = Day(2026, 1, 1);
            });
            ASSERT_TRUE(store->Mark("Inbox", CurrentItemHashText(*dateless, "")));
            dateless->MsgDate = Day(2026, 1, 2);
            EXPECT_EQ(com_MsgIsDuplicate(dateless.get(), "", DUP_ASK, "Inbox"), 1)
                << "the dateless mail read again: " << messageId;
        }

        // The entry of an older store: SHA-256 over the object type and the
        // Message-ID, each closed by 0x1F.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        const std::string fields = std::string(reinterpret_cast<const char*>(&mail->ObjectType), sizeof mail->ObjectType) +
                                   "\x1f" + mail->MessageId + "\x1f";
        EVP_Digest(fields.data(), fields.size(), digest, &size, EVP_sha256(), nullptr);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string older;
        for (int i = 0; i < 16; ++i) older += std::string{kHex[digest[i] >> 4], kHex[digest[i] & 15]};
        ASSERT_TRUE(store->Replace("Inbox", ItemHashText(*mail), older));
        EXPECT_EQ(com_MsgIsDuplicate(mail.get(), "", DUP_ASK, "Inbox"), 1) << "the mail the older entry named";
        EXPECT_FALSE(store->Contains("Inbox", older));
        EXPECT_EQ(com_MsgIsDuplicate(cases[4].record.get(), "", DUP_ASK, "Inbox"), 0)
            << "the older entry counted once, for the first mail";
        EXPECT_EQ(com_MsgIsDuplicate(mail.get(), "", DUP_ASK, "Inbox"), 1);

        // A store written while the mail's reader passed no Message-ID on
        // knows it by its fields and parts: the mail read now with one is
        // the same mail, once.
        auto withoutId = variant([](mdat& r) { std::strcpy(r.Subject, "Agenda"); r.MessageId[0] = '\0'; });
        ASSERT_TRUE(store->Mark("Inbox", CurrentItemHashText(*withoutId, "")));
        auto withId = variant([](mdat& r) { std::strcpy(r.Subject, "Agenda"); });
        EXPECT_EQ(com_MsgIsDuplicate(withId.get(), "", DUP_ASK, "Inbox"), 1) << "the mail known without its Message-ID";
        EXPECT_TRUE(store->Contains("Inbox", ItemHashText(*withId)));
        auto otherBody = variant([&](mdat& r) { std::strcpy(r.Subject, "Agenda"); r.PartList[0] = &longer; });
        EXPECT_EQ(com_MsgIsDuplicate(otherBody.get(), "", DUP_ASK, "Inbox"), 0) << "another mail of that Message-ID";
        active_.duplicates = nullptr;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// A corrected resend: the same Message-ID, date, sender, subject and body
// size, another body. The body's bytes tell the two apart, on every path;
// a true copy still meets itself. A store written when the body's size
// stood for its bytes counts its entry once, for the first mail that asks.
TEST_F(ItemServices, MailsDifferingOnlyInBodyBytesAreTwoMails) {
    const std::string dir = ::testing::TempDir() + "body-bytes-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "store.db";
    mdat_part body{};
    body.PartType = PART_TEXT;
    body.Len = 15;
    const auto mail = [&](int gen, const char* text) {
        auto r = std::make_unique<mdat>();
        r->ObjectType = OBJ_MAIL;
        r->Gen = gen;
        std::strcpy(r->MessageId, "<invoice-7@example.com>");
        std::strcpy(r->Subject, "Rechnung");
        std::strcpy(r->SenderEmail, "billing@example.com");
        r->MsgDate = Day(2024, 5, 6);
        r->PartList[0] = &body;
        r->nparts = 1;
        FILE* f = std::fopen(velcore::PartFilePath(dir, gen, 0).c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
        return r;
    };
    const auto first = mail(1, "Betrag: 100 EUR");
    const auto resend = mail(2, "Betrag: 900 EUR");
    const auto copy = mail(3, "Betrag: 100 EUR");
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        active_.duplicates = store.get();
        ASSERT_EQ(com_MsgIsDuplicate(first.get(), dir.c_str(), DUP_ASK, "Inbox"), 0);
        ASSERT_TRUE(store->Mark("Inbox", ItemHashText(*first)));
        EXPECT_EQ(com_MsgIsDuplicate(resend.get(), dir.c_str(), DUP_ASK, "Inbox"), 0) << "the resend";
        EXPECT_EQ(com_MsgIsDuplicate(copy.get(), dir.c_str(), DUP_ASK, "Inbox"), 1) << "a true copy";
        EXPECT_EQ(com_MsgIsDuplicate(resend.get(), dir.c_str(), -99, "Inbox"), 0);
        EXPECT_NE(ItemHashText(*first), ItemHashText(*resend)) << "the hash a target may name its items by";

        // The entry an earlier version made: SHA-256 over the object type,
        // Message-ID, date ticks, sender, subject and the body's size as 8
        // bytes, each closed by 0x1F.
        const auto field = [](const void* data, size_t size) {
            return std::string(static_cast<const char*>(data), size) + "\x1f";
        };
        const uint64_t ticks = FileTimeTicks(first->MsgDate);
        const long long size = body.Len;
        const std::string fields = field(&first->ObjectType, sizeof first->ObjectType) +
                                   field(first->MessageId, std::strlen(first->MessageId)) + field(&ticks, sizeof ticks) +
                                   field(first->SenderEmail, std::strlen(first->SenderEmail)) +
                                   field(first->Subject, std::strlen(first->Subject)) + field(&size, sizeof size);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestSize = 0;
        EVP_Digest(fields.data(), fields.size(), digest, &digestSize, EVP_sha256(), nullptr);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string older;
        for (int i = 0; i < 16; ++i) older += std::string{kHex[digest[i] >> 4], kHex[digest[i] & 15]};
        ASSERT_TRUE(store->Replace("Inbox", ItemHashText(*first), older));
        EXPECT_EQ(com_MsgIsDuplicate(first.get(), dir.c_str(), DUP_ASK, "Inbox"), 1) << "the mail the older entry named";
        EXPECT_TRUE(store->Contains("Inbox", ItemHashText(*first)));
        EXPECT_EQ(com_MsgIsDuplicate(resend.get(), dir.c_str(), DUP_ASK, "Inbox"), 0) << "the older entry counted once";
        active_.duplicates = nullptr;
    }
    std::filesystem::remove_all(dir);
}

TEST(MeetingHash, OneKeyPerMeetingWhicheverCalendarItComesFrom) {
    mdat a{}, b{};
    std::strcpy(a.OrganizerEmail, "Chair@Example.com");
    std::strcpy(a.ApptTitle, "Review");
    a.StartDate = Day(2024, 3, 4);
    a.EndDate = Day(2024, 3, 5);
    b = a;
    std::strcpy(b.OrganizerEmail, "chair@example.com");
    std::strcpy(b.Organizer, "someone's own display name");  // the address decides
    char keyA[64], keyB[64];
    ASSERT_EQ(com_GetMeetingHash(&a, keyA, sizeof keyA), 32);
    ASSERT_EQ(com_GetMeetingHash(&b, keyB, sizeof keyB), 32);
    EXPECT_STREQ(keyA, keyB);
    b.StartDate = Day(2024, 3, 5);
    com_GetMeetingHash(&b, keyB, sizeof keyB);
    EXPECT_STRNE(keyA, keyB);
    char small[32];
    EXPECT_EQ(com_GetMeetingHash(&a, small, sizeof small), 0);
    EXPECT_EQ(com_GetMeetingHash(nullptr, keyA, sizeof keyA), 0);
}

TEST(DuplicateStore, RemembersAcrossReopening) {
    const std::string path = ::testing::TempDir() + "dup-store-" + std::to_string(getpid()) + ".db";
    std::filesystem::remove(path);
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_FALSE(store->Contains("Inbox", "abc"));
        EXPECT_TRUE(store->Mark("Inbox", "abc"));
        EXPECT_TRUE(store->Mark("Inbox", "abc"));  // twice is harmless
        EXPECT_TRUE(store->Contains("Inbox", "abc"));
        EXPECT_FALSE(store->Contains("Sent", "abc"));
    }
    {
        auto again = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->Contains("Inbox", "abc"));
        EXPECT_TRUE(again->MarkAll({{"Inbox", "def"}, {"Sent", "abc"}}));
        EXPECT_TRUE(again->Contains("Sent", "abc"));
    }
    // Closed first, so that SQLite leaves no -wal or -shm file behind.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);

    EXPECT_FALSE(velcore::DuplicateStore::Open("/nonexistent-dir/x.db", &error));
    EXPECT_FALSE(error.empty());
}

// A store that records nothing yet takes over what the store an earlier
// version kept for the same source records; the earlier file stays.
TEST(DuplicateStore, TakesOverAnEarlierStore) {
    const std::string dir = ::testing::TempDir() + "dup-takeover-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::string error;
    {
        auto earlier = velcore::DuplicateStore::Open(dir + "migrated-alice.db", &error);
        ASSERT_TRUE(earlier) << error;
        ASSERT_TRUE(earlier->MarkAll({{"Inbox", "a"}, {"Sent", "b"}}));
        auto store = velcore::DuplicateStore::Open(dir + "migrated-alice-0123.db", &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Mark("Inbox", "c"));
        ASSERT_TRUE(store->TakeOver(dir + "migrated-alice.db")) << store->Failure();
        for (const auto& [folder, item] : {std::pair{"Inbox", "a"}, {"Sent", "b"}, {"Inbox", "c"}})
            EXPECT_TRUE(store->Contains(folder, item)) << folder << " " << item;
        EXPECT_TRUE(earlier->Contains("Inbox", "a"));
        EXPECT_FALSE(store->TakeOver(dir + "not-a-store.db"));
        EXPECT_FALSE(store->Failure().empty());
        EXPECT_TRUE(store->Mark("Inbox", "d")) << "the store goes on after a refused take-over";
    }
    std::filesystem::remove_all(dir);
}

// A job process whose job directory is being emptied records nothing more;
// in a child, since the refusal holds for the rest of the process.
TEST(DuplicateStore, RecordsNothingOnceMarksAreRefused) {
    const std::string path = ::testing::TempDir() + "dup-refused-" + std::to_string(getpid()) + ".db";
    std::filesystem::remove(path);
    std::string error;
    {
        auto store = velcore::DuplicateStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Mark("Inbox", "before"));
        EXPECT_EXIT(
            {
                velcore::DuplicateStore::RefuseMarks();
                const bool refused = !store->Mark("Inbox", "after") && !store->MarkAll({{"Inbox", "bundle"}}) &&
                                     !store->Replace("Inbox", "before", "renamed");
                std::_Exit(refused ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    auto again = velcore::DuplicateStore::Open(path, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(again->Contains("Inbox", "before"));
    for (const char* item : {"after", "bundle", "renamed"}) EXPECT_FALSE(again->Contains("Inbox", item)) << item;
    again.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

}  // namespace
