// Whole jobs through vlrun with velnotes as the source of calendar entries,
// contacts, distribution lists and to-dos: a seeded mail file (single,
// repeating (with and without a pattern) and all-day entries, persons, a company, a group whose members
// are given by common name, by address and unknown, plain and repeating
// to-dos) and a reservations database, each folder into the HTML archive:
// every item arrives, the counts by status add up to the folder's count, and
// a second run writes nothing.
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR "/";
constexpr const char* kPassword = "entries e2e pass";
constexpr const char* kZoneText = "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A New York wall-clock time as the two words of a Notes time value (zone
// bits: 5 hours west, daylight saving from the second Sunday of March to the
// first of November).
std::string NewYork(int Year, int Month, int Day, int Hour) {
    auto julian = [](int y, int m, int d) {
        const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
        return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    };
    auto sunday = [&](int y, int m, int from) {  // the first Sunday on or after day from
        return from + (7 - (julian(y, m, from) + 1) % 7) % 7;
    };
    const bool dst = (Month > 3 && Month < 11) || (Month == 3 && Day >= sunday(Year, 3, 8)) ||
                     (Month == 11 && Day < sunday(Year, 11, 1));
    const int offsetHours = dst ? 4 : 5;
    long long minutes = static_cast<long long>(julian(Year, Month, Day)) * 1440 + (Hour + offsetHours) * 60;
    const uint32_t day = static_cast<uint32_t>(minutes / 1440);
    const uint32_t hundredths = static_cast<uint32_t>(minutes % 1440) * 6000;
    const uint32_t zone = (5u << 24) | (1u << 30) | (dst ? 1u << 31 : 0u);
    return "[" + std::to_string(hundredths) + ", " + std::to_string(day | zone) + "]";
}

std::string Text(const char* Name, const std::string& Value) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1280, "text": ")" + Value + R"("})";
}
std::string Texts(const char* Name, const std::string& Values) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1281, "texts": [)" + Values + "]}";
}
std::string Time(const char* Name, const std::string& Value) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1024, "time": )" + Value + "}";
}
std::string Times(const char* Name, const std::vector<std::string>& Values) {
    std::string list;
    for (const std::string& v : Values) list += (list.empty() ? "" : ", ") + v;
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1025, "times": [)" + list + "]}";
}
std::string Number(const char* Name, double Value) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 768, "number": )" + std::to_string(Value) + "}";
}
std::string Note(const std::vector<std::string>& Items) {
    std::string out;
    for (const std::string& i : Items) out += (out.empty() ? "" : ", ") + i;
    return R"({"items": [)" + out + "]}";
}

std::string Appointment(const char* Title, const char* Flags, const char* Series, std::vector<std::string> Items) {
    Items.insert(Items.end(), {Text("Form", "Appointment"), Text("Subject", Title), Text("ApptUNID", Series),
                               Text("StartTimeZone", kZoneText), Text("EndTimeZone", kZoneText)});
    if (*Flags) Items.push_back(Text("$CSFlags", Flags));
    return Note(Items);
}

std::string MailNotes() {
    const std::vector<std::string> weekly = {NewYork(2026, 3, 2, 10), NewYork(2026, 3, 9, 10),
                                             NewYork(2026, 3, 16, 10)};
    const std::vector<std::string> weeklyEnds = {NewYork(2026, 3, 2, 11), NewYork(2026, 3, 9, 11),
                                                 NewYork(2026, 3, 16, 11)};
    const std::vector<std::string> workshop = {NewYork(2026, 3, 3, 10), NewYork(2026, 3, 19, 10),
                                               NewYork(2026, 4, 7, 10)};
    std::vector<std::string> notes = {
        Appointment("Dentist visit", "", "E2E-SINGLE",
                    {Time("StartDateTime", NewYork(2026, 3, 10, 9)), Time("EndDateTime", NewYork(2026, 3, 10, 10)),
                     Texts("RequiredAttendees", R"("CN=Ann Lee/O=Acme")"), Text("CHAIR", "CN=Jane Doe/O=Acme")}),
        Appointment("Company holiday", "", "E2E-ALLDAY",
                    {Text("AppointmentType", "2"), Time("StartDateTime", NewYork(2026, 4, 3, 0)),
                     Time("EndDateTime", NewYork(2026, 4, 4, 0))}),
        Appointment("Team sync", "c", "E2E-WEEKLY",
                    {Text("Repeats", "1"), Times("RepeatDates", weekly), Times("RepeatInstanceDates", weekly),
                     Times("RepeatEndDates", weeklyEnds), Time("StartDateTime", weekly[0]),
                     Time("EndDateTime", weeklyEnds[0]), Text("RepeatUnit", "W"), Number("RepeatFor", 3),
                     Text("RepeatForUnit", "W"), Text("RepeatInterval", "1"), Texts("RepeatAdjust", R"("1")"),
                     Text("RepeatHow", "F")}),
        Appointment("Team sync", "i", "E2E-WEEKLY", {Time("StartDateTime", weekly[1])}),
        // Dates of no pattern: one entry each.
        Appointment("Workshop", "c", "E2E-CUSTOM",
                    {Text("Repeats", "1"), Times("RepeatDates", workshop), Times("RepeatInstanceDates", workshop),
                     Time("StartDateTime", workshop[0]), Time("EndDateTime", NewYork(2026, 3, 3, 12)),
                     Text("RepeatUnit", "C"), Number("RepeatFor", 3), Text("RepeatInterval", "1")}),
        Note({Text("Form", "Person"), Text("Type", "Person"), Text("FirstName", "Ann"), Text("LastName", "Lee"),
              Text("FullName", "Ann Lee"), Text("InternetAddress", "ann@acme.example"),
              Text("OfficePhoneNumber", "+1 555 0100")}),
        Note({Text("Form", "Person"), Text("Type", "Company"), Text("CompanyName", "Acme Widgets"),
              Text("FullName", "Acme Widgets"), Text("InternetAddress", "sales@widgets.example")}),
        Note({Text("Form", "Group"), Text("ListName", "Project team"),
              Texts("Members", R"("Ann Lee", "bob@example.org", "Nobody Known")")}),
        Note({Text("Form", "Task"), Text("Subject", "Quarterly report"), Number("DueState", 1),
              Time("StartDateTime", NewYork(2026, 2, 1, 9)), Time("DueDateTime", NewYork(2026, 2, 20, 17))}),
        Note({Text("Form", "Task"), Text("Subject", "Water the plants"), Text("Repeats", "1"),
              Text("ApptUNID", "E2E-TASK"), Number("DueState", 2),
              Times("RepeatDates", {NewYork(2026, 5, 4, 8), NewYork(2026, 5, 11, 8), NewYork(2026, 5, 18, 8)})}),
    };
    std::string out;
    for (const std::string& n : notes) out += (out.empty() ? "" : ",\n") + n;
    return out;
}

std::string Seed() {
    const std::string reservation =
        Note({Text("Form", "Reservation"), Text("Subject", "Room"), Text("Purpose", "Board meeting"),
              Text("ResourceName", "Room 101"), Time("StartDateTime", NewYork(2026, 3, 11, 14)),
              Time("EndDateTime", NewYork(2026, 3, 11, 15)), Text("StartTimeZone", kZoneText),
              Text("EndTimeZone", kZoneText)});
    return R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" +
           std::string(kPassword) + R"(", "ini": {"EXTMGR_ADDINS": ")" + kProgramDir + R"(velnotes.so"}},
 "databases": [
  {"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail", "notes": [)" + MailNotes() + R"(]},
  {"path": "rooms.nsf", "mail": true, "info": "Rooms\n\n\nRaumRes Reservations", "notes": [)" + reservation +
           "]}]}";
}

class VelnotesEntriesJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-entries-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        std::ofstream(root_ / "seed.json") << Seed();
        const ProgramRun seed = RunProgram(kProgramDir + "nsfseed", {(root_ / "seed.json").string(), root_.string()},
                                           (root_ / "seed.log").string());
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override { fs::remove_all(root_); }

    // One folder of the database into the HTML archive, under New York
    // time. Calendar entries and tasks become pages; an address book goes
    // to the archive's address file, which takes the items without content.
    ProgramRun Run(const char* Database, int DataType, const char* Folder) {
        const char* adrType = DataType == 2 ? "99" : DataType == 3 ? "100" : "1";
        const std::string target = (root_ / "out").string() + (DataType == 1 ? "/addresses.txt" : "/");
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << "datatype = " << DataType << "\nsource.system = 5\nsource.adrtype = " << adrType
                           << "\nsource.tag = NOTES\nsource.database = " << (root_ / Database).string()
                           << "\nsource.password = " << kPassword << "\nswitches = /NOTES^"
                           << (root_ / "client").string() << "/^\nworkdir = " << (root_ / "work").string()
                           << "/\nconvert = " << Folder << "\ntarget.system = 12\ntarget.tag = HTML\n"
                           << (DataType == 1 ? "target.adrtype = 1\n" : "")
                           << "target.database = " << target << "\nduplicates = "
                           << (root_ / "migrated.db").string() << "\n";
        setenv("TZ", "America/New_York", 1);
        ProgramRun run = RunProgram(kProgramDir + "vlrun", {job.string()}, (root_ / "vlrun.log").string());
        unsetenv("TZ");
        return run;
    }
    std::string Pages() {
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.is_regular_file()) pages += ReadAll(e.path());
        return pages;
    }

    fs::path root_;
};

// "<folder>: N items; converted a, duplicate b, ...; written w, failed f":
// the counts by status add up to N.
void ExpectCountsAddUp(const std::string& Output, const std::string& Folder, int Converted, int Written) {
    const std::regex line(Folder + R"(: (\d+) items; ([^\n]*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(Output, m, line)) << Output;
    const int total = std::stoi(m[1]);
    const std::string counts = m[2];
    int sum = 0;
    const std::regex count(R"((\w[\w ]*?) (\d+))");
    for (auto it = std::sregex_iterator(counts.begin(), counts.end(), count); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (name.find("written") != std::string::npos || name.find("failed") != std::string::npos) continue;
        sum += std::stoi((*it)[2]);
    }
    EXPECT_EQ(sum, total) << m[0];
    EXPECT_NE(counts.find("converted " + std::to_string(Converted)), std::string::npos) << m[0];
    EXPECT_NE(counts.find("written " + std::to_string(Written) + ", failed 0"), std::string::npos) << m[0];
}

TEST_F(VelnotesEntriesJobTest, EveryEntryContactListAndTaskArrivesOnce) {
    struct Case {
        const char* database;
        int dataType;
        const char* folder;
        int converted, written;
        std::vector<std::string> texts;
    } const cases[] = {
        {"mail.nsf", 2, "Calendar", 4, 6, {"Dentist visit", "Company holiday", "Team sync", "Workshop", "Ann Lee"}},
        {"mail.nsf", 1, "Contacts", 3, 3, {}},
        {"mail.nsf", 3, "Tasks", 2, 4, {"Quarterly report", "Water the plants"}},
        {"rooms.nsf", 2, "Calendar", 1, 1, {"Board meeting", "Room 101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " " + c.folder);
        const ProgramRun run = Run(c.database, c.dataType, c.folder);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectCountsAddUp(run.output, c.folder, c.converted, c.written);
        const std::string pages = Pages();
        for (const std::string& text : c.texts) EXPECT_NE(pages.find(text), std::string::npos) << text;

        const ProgramRun again = Run(c.database, c.dataType, c.folder);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        ExpectCountsAddUp(again.output, c.folder, 0, 0);
    }
}

}  // namespace
