// Calendar entries, contacts, groups and to-dos of the seeded Notes mail file
// through vlrun into a stand-in mailbox, one job per data type, checked with
// mapidump: the weekly series keeps its pattern, its deleted and its moved
// occurrence, the whole-day entry its day, the group its members, the to-dos
// their status and dates; a second run of each job writes nothing. And an
// address book whose groups nest, the nested groups linked to their lists.
#include "mapi_dump.h"
#include "mapi_machine.h"
#include "notes_entries_seed.h"
#include "oxocal_decoder.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mapi_testing::FromHex;
using mapi_testing::Messages;
using mapi_testing::Text;
using notes_entries::JulianDay;

const std::string kMailbox = "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
const std::string kAppointment = "{00062002-0000-0000-C000-000000000046}/id:";
const std::string kTask = "{00062003-0000-0000-C000-000000000046}/id:";
const std::string kList = "{00062004-0000-0000-C000-000000000046}/id:";

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

int Number(const cJSON* props, const std::string& key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(props, key.c_str());
    return cJSON_IsNumber(v) ? v->valueint : -1;
}

// The display name, address type and address of a Unicode one-off entry id
// (hex): UTF-16 texts after its 24-byte header.
std::vector<std::string> OneOffTexts(const std::string& Hex) {
    const std::string b = FromHex(Hex);
    std::vector<std::string> texts(1);
    for (size_t p = 24; p + 1 < b.size() && texts.size() <= 3; p += 2) {
        const unsigned c = static_cast<unsigned char>(b[p]) | static_cast<unsigned char>(b[p + 1]) << 8;
        if (c == 0) texts.emplace_back();
        else texts.back() += static_cast<char>(c);  // the names here are ASCII
    }
    texts.resize(3);
    return texts;
}

// The display name and address of a one-off entry id.
std::pair<std::string, std::string> OneOff(const std::string& Hex) {
    const std::vector<std::string> texts = OneOffTexts(Hex);
    return {texts[0], texts[2]};
}

// The entry ids (hex) of a multi-valued binary property.
std::vector<std::string> HexList(const cJSON* Props, const std::string& Key) {
    std::vector<std::string> ids;
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(Props, Key.c_str());
    for (const cJSON* m = list ? list->child : nullptr; m; m = m->next)
        ids.push_back(cJSON_IsString(m) ? m->valuestring : "");
    return ids;
}

// Minutes from 1601 to a New York wall-clock time, as a recurrence blob
// counts its dates and exception times.
uint32_t LocalMinutes(int Year, int Month, int Day, int Hour = 0) {
    return static_cast<uint32_t>((JulianDay(Year, Month, Day) - JulianDay(1601, 1, 1)) * 1440 + Hour * 60);
}

class VelnotesMapiEntriesE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = machine_.Dir();
        ASSERT_EQ(notes_entries::SeedDatabases(root_).exitCode, 0) << mapi_testing::ReadWhole(root_ + "seed.log");
        setenv("TZ", "America/New_York", 1);
    }
    void TearDown() override { unsetenv("TZ"); }

    ProgramRun Run(int DataType, const char* Folder, const char* Database = "mail.nsf") {
        const std::string name = "job" + std::to_string(DataType);
        const std::string job = root_ + name + ".txt";
        std::ofstream(job) << "datatype = " << DataType << "\n"
                           << notes_entries::SourceLines(root_, Database, DataType, Folder) << kMailbox
                           << "workdir = " << root_ << name << "-work/\nduplicates = " << root_ << "migrated.db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + name + ".log");
    }
    Json Mailbox() {
        const std::string out = root_ + "box.json";
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", {"--setup", out}, out + ".log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        return Json(cJSON_Parse(mapi_testing::ReadWhole(out).c_str()), cJSON_Delete);
    }
    // The messages of the mailbox with that subject.
    std::vector<const cJSON*> WithSubject(const cJSON* Box, const std::string& Subject) {
        std::vector<const cJSON*> found;
        Messages(Box, [&](const cJSON* props) {
            if (Text(props, "0x0037001F") == Subject) found.push_back(props);
        });
        return found;
    }

    mapi_testing::Machine machine_;
    std::string root_;
};

// "written N" of a vlrun folder line, or -1.
int Written(const std::string& Output) {
    std::smatch m;
    if (!std::regex_search(Output, m, std::regex("written (\\d+), failed 0"))) return -1;
    return std::stoi(m[1]);
}

TEST_F(VelnotesMapiEntriesE2eTest, CalendarContactsAndTasksKeepTheirShapeInTheMailbox) {
    struct Job {
        int dataType;
        const char* folder;
        int written;
    } const jobs[] = {{2, "Calendar", 6}, {1, "Contacts", 3}, {3, "Tasks", 4}};
    for (const Job& j : jobs) {
        const ProgramRun run = Run(j.dataType, j.folder);
        ASSERT_EQ(run.exitCode, 0) << j.folder << run.output;
        EXPECT_EQ(Written(run.output), j.written) << run.output;
    }
    const Json box = Mailbox();
    ASSERT_TRUE(box);

    // The weekly series: one appointment whose pattern repeats every Monday
    // four times, the second moved to the Tuesday, the third deleted.
    const auto sync = WithSubject(box.get(), "Team sync");
    ASSERT_EQ(sync.size(), 1u);
    const oxocal::Pattern p = oxocal::Decode(FromHex(Text(sync[0], kAppointment + "0x8216/0x0102")));
    ASSERT_TRUE(p.complete);
    EXPECT_EQ(p.recurFrequency, 0x200B);
    EXPECT_EQ(p.patternType, 1);
    EXPECT_EQ(p.period, 1u);
    EXPECT_EQ(p.specific, std::vector<uint32_t>{0x02});
    EXPECT_EQ(p.endType, 0x2022u);
    EXPECT_EQ(p.occurrenceCount, 4u);
    EXPECT_EQ(p.startDate, LocalMinutes(2026, 3, 2));
    EXPECT_EQ(p.deleted, (std::vector<uint32_t>{LocalMinutes(2026, 3, 9), LocalMinutes(2026, 3, 16)}));
    EXPECT_EQ(p.modified, std::vector<uint32_t>{LocalMinutes(2026, 3, 10)});
    ASSERT_EQ(p.exceptions.size(), 1u);
    EXPECT_EQ(p.exceptions[0].originalStart, LocalMinutes(2026, 3, 9, 10));
    EXPECT_EQ(p.exceptions[0].start, LocalMinutes(2026, 3, 10, 10));
    EXPECT_EQ(p.exceptions[0].end, LocalMinutes(2026, 3, 10, 11));
    // Dates of no pattern: one single appointment each.
    EXPECT_EQ(WithSubject(box.get(), "Workshop").size(), 3u);
    for (const char* single : {"Dentist visit", "Company holiday"}) {
        const auto found = WithSubject(box.get(), single);
        ASSERT_EQ(found.size(), 1u) << single;
        EXPECT_EQ(Text(found[0], kAppointment + "0x8216/0x0102"), "") << single;
    }
    // The whole-day entry: New York's midnights of 3 and 4 April as UTC, a
    // day long.
    const auto holiday = WithSubject(box.get(), "Company holiday");
    ASSERT_EQ(holiday.size(), 1u);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(holiday[0], (kAppointment + "0x8215/0x000B").c_str())));
    EXPECT_EQ(Text(holiday[0], kAppointment + "0x820D/0x0040"), "2026-04-03T04:00:00Z");
    EXPECT_EQ(Text(holiday[0], kAppointment + "0x820E/0x0040"), "2026-04-04T04:00:00Z");
    EXPECT_EQ(Number(holiday[0], kAppointment + "0x8213/0x0003"), 1440);

    // The group with its three members.
    const auto group = WithSubject(box.get(), "Project team");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(Text(group[0], "0x001A001F") + Text(group[0], "0x001A001E"), "IPM.DistList");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(group[0], (kList + "0x8055/0x1102").c_str())), 3);
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& id : HexList(group[0], kList + "0x8054/0x1102")) members.push_back(OneOff(id));
    ASSERT_EQ(members.size(), 3u);
    // The common name resolved to the person's address, the address as
    // given, the unknown name kept.
    EXPECT_EQ(members[0], std::make_pair(std::string("Ann Lee"), std::string("ann@acme.example")));
    EXPECT_EQ(members[1].second, "bob@example.org");
    EXPECT_EQ(members[2].first, "Nobody Known");

    // The to-dos: status as the due state gives it, and their dates.
    const auto report = WithSubject(box.get(), "Quarterly report");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(Number(report[0], kTask + "0x8101/0x0003"), 1);  // in progress
    const cJSON* done = cJSON_GetObjectItemCaseSensitive(report[0], (kTask + "0x8102/0x0005").c_str());
    EXPECT_TRUE(cJSON_IsNumber(done) && done->valuedouble == 0.5);
    EXPECT_EQ(Text(report[0], kTask + "0x8104/0x0040").substr(0, 10), "2026-02-01");
    EXPECT_EQ(Text(report[0], kTask + "0x8105/0x0040").substr(0, 10), "2026-02-20");
    const auto plants = WithSubject(box.get(), "Water the plants");
    ASSERT_EQ(plants.size(), 3u);
    std::vector<std::string> starts;
    for (const cJSON* t : plants) {
        EXPECT_EQ(Number(t, kTask + "0x8101/0x0003"), 0);  // not started
        starts.push_back(Text(t, kTask + "0x8104/0x0040").substr(0, 10));
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::string>{"2026-05-04", "2026-05-11", "2026-05-18"}));

    // A second run of each job writes nothing.
    for (const Job& j : jobs) {
        const ProgramRun again = Run(j.dataType, j.folder);
        ASSERT_EQ(again.exitCode, 0) << j.folder << again.output;
        EXPECT_EQ(Written(again.output), 0) << again.output;
    }
    const Json after = Mailbox();
    EXPECT_EQ(WithSubject(after.get(), "Team sync").size(), 1u);
    EXPECT_EQ(WithSubject(after.get(), "Project team").size(), 1u);
    EXPECT_EQ(WithSubject(after.get(), "Water the plants").size(), 3u);
}

// The address book whose group nests two groups: each nested group is
// linked to its list in the mailbox, no contact is made up for it, and the
// person and the address keep their addresses.
TEST_F(VelnotesMapiEntriesE2eTest, NestedGroupsAreLinkedToTheirLists) {
    const ProgramRun run = Run(1, "Contacts", "book.nsf");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 4) << run.output;
    const Json box = Mailbox();
    ASSERT_TRUE(box);
    std::vector<std::string> contacts, lists;
    Messages(box.get(), [&](const cJSON* props) {
        const std::string kind = Text(props, "0x001A001F") + Text(props, "0x001A001E");
        if (kind == "IPM.DistList") lists.push_back(Text(props, "0x0037001F"));
        if (kind == "IPM.Contact") contacts.push_back(Text(props, "0x0037001F"));
    });
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(contacts, std::vector<std::string>{"Cy Doe"}) << "no contact is made up for a group";
    EXPECT_EQ(lists, (std::vector<std::string>{"All staff", "Helpers", "Leads"}));

    const auto staff = WithSubject(box.get(), "All staff");
    ASSERT_EQ(staff.size(), 1u);
    const std::vector<std::string> oneOffs = HexList(staff[0], kList + "0x8054/0x1102");
    const std::vector<std::string> linked = HexList(staff[0], kList + "0x8055/0x1102");
    ASSERT_EQ(oneOffs.size(), 5u);
    ASSERT_EQ(linked.size(), 5u);
    // The nested groups: named as lists of the book, and linked by the
    // wrapped entry ids of two different lists of the folder.
    const std::string wrappedList = "00000000C091ADD3519DCF11A4A900AA0047FAA4B4";
    for (size_t i : {0u, 3u}) {
        EXPECT_EQ(OneOffTexts(oneOffs[i])[1], "MAPIPDL") << i;
        EXPECT_EQ(linked[i].compare(0, wrappedList.size(), wrappedList), 0) << linked[i];
    }
    EXPECT_EQ(OneOffTexts(oneOffs[0])[0], "Leads");
    EXPECT_EQ(OneOffTexts(oneOffs[3])[0], "Helpers");
    EXPECT_NE(linked[0], linked[3]);
    // The person by its canonical name, the address, the name that is
    // nobody's: one-offs as written.
    EXPECT_EQ(OneOff(oneOffs[1]), std::make_pair(std::string("Cy Doe"), std::string("cy@acme.example")));
    EXPECT_EQ(OneOff(oneOffs[2]), std::make_pair(std::string("dee@example.org"), std::string("dee@example.org")));
    EXPECT_EQ(OneOff(oneOffs[4]).first, "Nobody Known");
    for (size_t i : {1u, 2u, 4u}) EXPECT_EQ(linked[i], oneOffs[i]) << i;
}

}  // namespace
