// The test system's JSON records: fields by name, recipients, breakouts and
// parts from files, and the errors that make a fixture mistake visible.
#include "record_json.h"

#include "filetime_ticks.h"
#include "module.h"
#include "record_fields.h"
#include "temp_dir.h"
#include "velcore.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class RecordJsonTest : public TempDirTest {
protected:
    void TearDown() override {
        com_Deallocate_All(record_.get(), Dir().c_str());
        TempDirTest::TearDown();
    }

    std::string Read(const std::string& json) {
        WriteFile(Dir() + "item.json", json);
        return ReadJsonRecord(Dir() + "item.json", *record_, Dir().c_str());
    }

    std::string PartContent(int index) {
        char name[4096];
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, Dir().c_str(), record_->Gen, index);
        return ReadFile(name);
    }

    std::unique_ptr<mdat> record_ = std::make_unique<mdat>();
};

// 2024-03-01T12:30:05Z in ticks since 1601.
constexpr uint64_t kMarchFirst = (13353724800ULL + 12 * 3600 + 30 * 60 + 5) * kTicksPerSecond;

TEST_F(RecordJsonTest, EverySectionFillsTheRecord) {
    WriteFile(Dir() + "plan.pdf", std::string("%PDF\0\1", 6));
    WriteFile(Dir() + "moved.txt", "moved notes");
    ASSERT_EQ(Read(R"({"ObjectType": 2, "ApptTitle": "Review", "ApptType": 3, "MsgUnRead": 1,
        "StartDate": "2024-03-01T12:30:05Z", "RecurEnd": "2024-03-02",
        "recipients": [{"name": "Bob", "email": "bob@example.com", "type": "cc", "status": "accepted"},
                       {"name": "Org", "email": "org@example.com", "type": "organizer"}],
        "breakouts": [{"type": "deleted", "orig": "2024-03-01T12:30:05Z", "notesFile": "moved.txt"}],
        "parts": [{"type": "text", "text": "the notes"},
                  {"type": "file", "name": "plan.pdf", "file": "plan.pdf", "contentId": "c1"}]})"),
              "");
    EXPECT_EQ(record_->ObjectType, OBJ_APPT);
    EXPECT_STREQ(record_->ApptTitle, "Review");
    EXPECT_EQ(record_->ApptType, APPT_MEETING);
    EXPECT_EQ(record_->MsgUnRead, 1);
    EXPECT_EQ(FileTimeTicks(record_->StartDate), kMarchFirst);
    EXPECT_EQ(FileTimeTicks(record_->RecurEnd), 13353811200ULL * kTicksPerSecond);
    ASSERT_EQ(record_->nrecip, 2);
    EXPECT_STREQ(record_->RecipList[0]->RecipEmail, "bob@example.com");
    EXPECT_EQ(record_->RecipList[0]->RecipType, RECIP_CC);
    EXPECT_EQ(record_->RecipList[0]->RecipStatus, RESP_ACCEPTED);
    EXPECT_EQ(record_->RecipList[1]->RecipType, RECIP_ORGANIZER);
    ASSERT_EQ(record_->breakouts, 1);
    EXPECT_EQ(record_->BreakoutList[0]->BoType, BO_DELETED);
    EXPECT_EQ(FileTimeTicks(record_->BreakoutList[0]->BoOrig), kMarchFirst);
    EXPECT_EQ(ReadFile(record_->BreakoutList[0]->BoNotesFile), "moved notes");
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_EQ(record_->PartList[0]->PartType, PART_TEXT);
    EXPECT_EQ(PartContent(0), "the notes");
    EXPECT_EQ(record_->PartList[1]->PartType, PART_FILE);
    EXPECT_STREQ(record_->PartList[1]->PartName, "plan.pdf");
    EXPECT_STREQ(record_->PartList[1]->ContentId, "c1");
    EXPECT_EQ(record_->PartList[1]->Len, 6);
    EXPECT_EQ(PartContent(1), std::string("%PDF\0\1", 6));
    EXPECT_EQ(JsonRecordClass(Dir() + "item.json"), FCLASS_CALENDAR);
}

// A calendar entry a target writes reads back as the same record: every
// field, recipient, occurrence and part, the files beside the record.
TEST_F(RecordJsonTest, AWrittenRecordReadsBackWhole) {
    WriteFile(Dir() + "plan.pdf", std::string("%PDF\0\1", 6));
    WriteFile(Dir() + "moved.txt", "moved notes");
    ASSERT_EQ(Read(R"({"ObjectType": 2, "ApptTitle": "Review \"Q1\"", "Location": "Room 4", "ApptType": 3,
        "StartDate": "2024-03-01T12:30:05Z", "EndDate": "2024-03-01T13:00:00Z", "RecurEnd": "2024-03-02",
        "Recur_Type": 2, "Interval": 1, "DaysOfWeek": 4, "Organizer": "Org", "AllDay": 0,
        "recipients": [{"name": "Bob", "email": "bob@example.com", "type": "cc", "status": "accepted"}],
        "breakouts": [{"type": "changed", "orig": "2024-03-08T12:30:05Z", "start": "2024-03-08T14:00:00Z",
                       "end": "2024-03-08T15:00:00Z", "subject": "Moved", "notesFile": "moved.txt"}],
        "parts": [{"type": "text", "text": "the notes"},
                  {"type": "file", "name": "plan.pdf", "file": "plan.pdf", "contentId": "c1"}]})"),
              "");
    const std::string out = Dir() + "out/";
    std::filesystem::create_directories(out + "work");
    ASSERT_EQ(WriteJsonRecord(out + "item-1.json", *record_, Dir().c_str()), "");
    EXPECT_FALSE(std::filesystem::exists(out + "item-1.json.tmp"));

    // Read into a record cleared as the reader clears each item (normal
    // priority, busy): the first record's zeros (low priority, free) are
    // its own and come back.
    auto again = std::make_unique<mdat>();
    com_Deallocate(again.get(), nullptr);
    ASSERT_EQ(again->Importance, IMPORTANCE_NORMAL);
    again->Gen = record_->Gen;
    const std::string work = out + "work/";
    ASSERT_EQ(ReadJsonRecord(out + "item-1.json", *again, work.c_str()), "");
    for (const RecordField& field : RecordFields()) {
        const size_t width = field.width ? field.width
                                         : field.kind == FieldKind::Date ? sizeof(FILETIME)
                                         : field.kind == FieldKind::Short ? sizeof(short) : sizeof(int);
        EXPECT_EQ(std::memcmp(FieldIn(*record_, field), FieldIn(*again, field), width), 0) << field.name;
    }
    ASSERT_EQ(again->nrecip, 1);
    EXPECT_STREQ(again->RecipList[0]->RecipEmail, "bob@example.com");
    EXPECT_EQ(again->RecipList[0]->RecipType, RECIP_CC);
    EXPECT_EQ(again->RecipList[0]->RecipStatus, RESP_ACCEPTED);
    ASSERT_EQ(again->breakouts, 1);
    const mdat_breakout& bo = *again->BreakoutList[0];
    EXPECT_EQ(bo.BoType, BO_CHANGED);
    EXPECT_STREQ(bo.BoSubject, "Moved");
    EXPECT_EQ(FileTimeTicks(bo.BoStart), FileTimeTicks(record_->BreakoutList[0]->BoStart));
    EXPECT_EQ(ReadFile(bo.BoNotesFile), "moved notes");
    ASSERT_EQ(again->nparts, 2);
    char name[4096];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, work.c_str(), again->Gen, 1);
    EXPECT_EQ(ReadFile(name), std::string("%PDF\0\1", 6));
    EXPECT_STREQ(again->PartList[1]->PartName, "plan.pdf");
    EXPECT_STREQ(again->PartList[1]->ContentId, "c1");
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, work.c_str(), again->Gen, 0);
    EXPECT_EQ(ReadFile(name), "the notes");
    com_Deallocate_All(again.get(), work.c_str());
}

TEST_F(RecordJsonTest, AFixtureMistakeIsNamed) {
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"Subjekt": "x"})", "unknown field \"Subjekt\""},
        {R"({"Subject": 5})", "bad value for Subject"},
        {R"({"StartDate": "2024-02-30T10:00:00Z"})", "bad value for StartDate"},
        {R"({"StartDate": "2024-02-03T10:00:00"})", "bad value for StartDate"},
        {R"({"recipients": [{"type": "from"}]})", "bad recipient type"},
        {R"({"parts": [{"type": "file", "file": "../etc/passwd"}]})", "file \"../etc/passwd\" is not a bare name"},
        {R"({"parts": [{"type": "file", "file": "missing.bin"}]})", ""},  // prefix checked below
        {"[1]", "not a JSON object"},
    };
    for (const auto& c : cases) {
        const std::string error = Read(c.json);
        if (*c.error) EXPECT_EQ(error, c.error) << c.json;
        else EXPECT_EQ(error.rfind("cannot copy ", 0), 0u) << c.json << ": " << error;
        com_Deallocate_All(record_.get(), Dir().c_str());
    }
    std::string tooLong(sizeof record_->Subject, 'x');
    EXPECT_EQ(Read("{\"Subject\": \"" + tooLong + "\"}"), "bad value for Subject");
}

TEST_F(RecordJsonTest, AFolderClassFollowsTheObjectType) {
    const std::pair<const char*, int> cases[] = {{R"({"ObjectType": 1})", FCLASS_CONTACTS},
                                                 {R"({"ObjectType": 3})", FCLASS_TASKS},
                                                 {R"({"Subject": "mail"})", FCLASS_MAIL},
                                                 {"not json", FCLASS_MAIL}};
    for (const auto& [json, folderClass] : cases) {
        WriteFile(Dir() + "item.json", json);
        EXPECT_EQ(JsonRecordClass(Dir() + "item.json"), folderClass) << json;
    }
}

}  // namespace
