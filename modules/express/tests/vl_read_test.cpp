// vl-read entries: one JSON object a line per entry, with the series velcore
// expands; vl-read calendar and tasks: the records a reader hands on and the
// statuses it reports; vl-read contacts: the contacts and lists of a CSV and
// an NK2 file; a usage error and an unreadable file fail.
#include "nk2_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <vector>

namespace {

const std::string kVlRead = std::string(VELMORA_PROGRAM_DIR) + "/vl-read";

// Each test gets its own directory; Dir() is joined to file names directly, so it ends with a
// separator.
class VlReadTest : public TempDirTest {};

// Gives "" for a missing or non-string member, so a missing field fails an EXPECT_EQ with a
// readable diff rather than dereferencing null.
std::string Text(const cJSON* Object, const char* Name) {
    const cJSON* Item = cJSON_GetObjectItemCaseSensitive(Object, Name);
    return cJSON_IsString(Item) ? Item->valuestring : "";
}

TEST_F(VlReadTest, PrintsEachEntryWithItsSeries) {
    const std::string Fixture = std::string(VELMORA_SOURCE_DIR) + "/modules/express/tests/fixtures/two-entries.ics";
    // A due date without time is the local midnight: the run's zone is set.
    setenv("TZ", "America/New_York", 1);
    // TZ is set before the run so the child process inherits it, and unset before any ASSERT so an
    // early return cannot leave the zone set for later tests in this process.
    const ProgramRun Run = RunProgram(kVlRead, {"entries", Fixture, "3"}, Dir() + "out.json");
    unsetenv("TZ");
    ASSERT_EQ(Run.exitCode, 0) << Run.output;
    std::istringstream Lines(Run.output);
    std::vector<cJSON*> Entries;
    // An unparseable line is kept as a null entry, so the count check comes first and the null
    // checks after it.
    for (std::string Line; std::getline(Lines, Line);) Entries.push_back(cJSON_Parse(Line.c_str()));
    ASSERT_EQ(Entries.size(), 2u) << Run.output;
    ASSERT_NE(Entries[0], nullptr);
    ASSERT_NE(Entries[1], nullptr);

    EXPECT_EQ(Text(Entries[0], "uid"), "weekly-review");
    // Times are printed in UTC: 08:00 here is 09:00 in the entry's zone at UTC+1.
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
    // If the entry has no attendees, the lookups yield null and Text gives "", so the check fails
    // without a crash.
    const cJSON* Attendee = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(Entries[0], "attendees"), 0);
    EXPECT_EQ(Text(Attendee, "email"), "ann@example.com");

    EXPECT_EQ(Text(Entries[1], "kind"), "todo");
    EXPECT_EQ(Text(Entries[1], "title"), "Caf\xC3\xA9 report");
    // The due date's local midnight in New York on 5 April falls under daylight time (UTC-4), so
    // 00:00 there prints as 04:00 UTC.
    EXPECT_EQ(Text(Entries[1], "end"), "2024-04-05 04:00:00");
    for (cJSON* Entry : Entries) cJSON_Delete(Entry);
}

// The JSON lines of a run's output (the log lines go to standard error).
std::vector<cJSON*> JsonLines(const std::string& output) {
    // Only lines starting with '{' are taken. One that then fails to parse still comes back as
    // null, which the callers assert against.
    std::vector<cJSON*> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(cJSON_Parse(line.c_str()));
    return lines;
}

TEST_F(VlReadTest, ReadersPrintRecordsAndStatuses) {
    const std::string fixture = std::string(VELMORA_SOURCE_DIR) + "/modules/express/tests/fixtures/two-entries.ics";
    const struct {
        const char* reader;
        std::vector<std::string> lines;  // "record <title>" or "status <n> <title>"
    } cases[] = {
        {"calendar", {"status 6 Caf\xC3\xA9 report", "record Weekly review", "status 0 Weekly review"}},
        {"tasks", {"record Caf\xC3\xA9 report", "status 0 Caf\xC3\xA9 report"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const ProgramRun run = RunProgram(kVlRead, {c.reader, fixture}, Dir() + "out.json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> seen;
        for (cJSON* line : JsonLines(run.output)) {
            ASSERT_NE(line, nullptr) << run.output;
            const cJSON* status = cJSON_GetObjectItemCaseSensitive(line, "status");
            // A line with a "status" member is a status report; any other JSON line is a record.
            seen.push_back(status ? "status " + std::to_string(status->valueint) + " " + Text(line, "title")
                                  : "record " + Text(line, "title"));
            cJSON_Delete(line);
        }
        EXPECT_EQ(seen, c.lines) << run.output;
    }
}

TEST_F(VlReadTest, ContactsOfCsvAndNk2Files) {
    // The first data row is a plain contact. The second has only a dlist of two members and a
    // nickname, and is expected as a list titled Team with 2 members.
    WriteFile(Dir() + "contacts.csv",
              "First Name,Last Name,E-mail Address,dlist,nickname\n"
              "Ann,Lee,ann@x.y,,\n"
              ",,,\"Ann <ann@x.y>, Bob <bob@x.y>\",Team\n");
    Nk2Builder cache;
    // The display name "Smith, John" is expected to split into first name John and last name
    // Smith.
    cache.Contact("Smith, John", "SMTP", "js@x.y");
    WriteFile(Dir() + "cache.nk2", cache.Bytes());
    const struct {
        const char* file;
        std::vector<std::string> lines;  // "record <first>|<last>|<email>|<title>|<members>" or "status <n>"
    } cases[] = {
        {"contacts.csv", {"record Ann|Lee|ann@x.y||0", "status 0", "record |||Team|2", "status 0"}},
        {"cache.nk2", {"record John|Smith|js@x.y||0", "status 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunProgram(kVlRead, {"contacts", Dir() + c.file}, Dir() + "out.json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> seen;
        for (cJSON* line : JsonLines(run.output)) {
            ASSERT_NE(line, nullptr) << run.output;
            const cJSON* status = cJSON_GetObjectItemCaseSensitive(line, "status");
            const cJSON* members = cJSON_GetObjectItemCaseSensitive(line, "members");
            seen.push_back(status ? "status " + std::to_string(status->valueint)
                                  : "record " + Text(line, "first_name") + "|" + Text(line, "last_name") + "|" +
                                        Text(line, "email") + "|" + Text(line, "title") + "|" +
                                        std::to_string(cJSON_GetArraySize(members)));
            cJSON_Delete(line);
        }
        EXPECT_EQ(seen, c.lines) << run.output;
    }
    // A file that cannot be read fails with exit code 1.
    EXPECT_EQ(RunProgram(kVlRead, {"contacts", Dir() + "missing.csv"}, Dir() + "out").exitCode, 1);
}

TEST_F(VlReadTest, UsageAndUnreadableFilesFail) {
    // An unknown reader name is a usage error (exit code 2), as opposed to a known reader given a
    // missing file (exit code 1).
    EXPECT_EQ(RunProgram(kVlRead, {"records", "x.ics"}, Dir() + "out").exitCode, 2);
    EXPECT_EQ(RunProgram(kVlRead, {"entries", Dir() + "missing.ics"}, Dir() + "out").exitCode, 1);
}

}  // namespace
