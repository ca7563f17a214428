// vl-read entries: one JSON object a line per entry, with the series velcore
// expands; a usage error and an unreadable file fail.
#include "run_program.h"
#include "temp_dir.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

const std::string kVlRead = std::string(VELMORA_PROGRAM_DIR) + "/vl-read";

class VlReadTest : public TempDirTest {};

std::string Text(const cJSON* Object, const char* Name) {
    const cJSON* Item = cJSON_GetObjectItemCaseSensitive(Object, Name);
    return cJSON_IsString(Item) ? Item->valuestring : "";
}

TEST_F(VlReadTest, PrintsEachEntryWithItsSeries) {
    const std::string Fixture = std::string(VELMORA_SOURCE_DIR) + "/modules/express/tests/fixtures/two-entries.ics";
    const ProgramRun Run = RunProgram(kVlRead, {"entries", Fixture, "3"}, Dir() + "out.json");
    ASSERT_EQ(Run.exitCode, 0) << Run.output;
    std::istringstream Lines(Run.output);
    std::vector<cJSON*> Entries;
    for (std::string Line; std::getline(Lines, Line);) Entries.push_back(cJSON_Parse(Line.c_str()));
    ASSERT_EQ(Entries.size(), 2u) << Run.output;
    ASSERT_NE(Entries[0], nullptr);
    ASSERT_NE(Entries[1], nullptr);

    EXPECT_EQ(Text(Entries[0], "uid"), "weekly-review");
    EXPECT_EQ(Text(Entries[0], "start"), "2024-03-21 08:00:00");
    EXPECT_EQ(Text(Entries[0], "end"), "2024-03-21 09:00:00");
    EXPECT_EQ(Text(Entries[0], "time_zone"), "W. Europe Standard Time");
    std::vector<std::string> Starts;
    const cJSON* Item;
    cJSON_ArrayForEach(Item, cJSON_GetObjectItemCaseSensitive(Entries[0], "occurrences"))
        Starts.push_back(Item->valuestring);
    // The clocks move forward on 31 March: the wall time stays 09:00.
    EXPECT_EQ(Starts, (std::vector<std::string>{"2024-03-21 08:00:00", "2024-03-28 08:00:00",
                                                "2024-04-04 07:00:00"}));
    const cJSON* Attendee = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(Entries[0], "attendees"), 0);
    EXPECT_EQ(Text(Attendee, "email"), "ann@example.com");

    EXPECT_EQ(Text(Entries[1], "kind"), "todo");
    EXPECT_EQ(Text(Entries[1], "title"), "Caf\xC3\xA9 report");
    EXPECT_EQ(Text(Entries[1], "end"), "2024-04-05 12:00:00");
    for (cJSON* Entry : Entries) cJSON_Delete(Entry);
}

TEST_F(VlReadTest, UsageAndUnreadableFilesFail) {
    EXPECT_EQ(RunProgram(kVlRead, {"records", "x.ics"}, Dir() + "out").exitCode, 2);
    EXPECT_EQ(RunProgram(kVlRead, {"entries", Dir() + "missing.ics"}, Dir() + "out").exitCode, 1);
}

}  // namespace
