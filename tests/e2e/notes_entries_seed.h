// The seeded Notes databases of the entries jobs: a mail file with single,
// repeating (weekly with a deleted and a moved occurrence, and dates of no
// pattern) and all-day entries, persons, a company, a group whose members
// are given by common name, by address and unknown, plain and repeating
// to-dos; a reservations database; and an address book whose groups nest.
// nsfseed builds them from Seed().
#pragma once

#include "run_program.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace notes_entries {

inline constexpr const char* kPassword = "entries e2e pass";
inline constexpr const char* kZoneText = "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern";

// The Julian day number of a date of the Gregorian calendar.
inline int JulianDay(int y, int m, int d) {
    const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// A New York wall-clock time as the two words of a Notes time value (zone
// bits: 5 hours west, daylight saving from the second Sunday of March to the
// first of November).
inline std::string NewYork(int Year, int Month, int Day, int Hour) {
    auto sunday = [](int y, int m, int from) {  // the first Sunday on or after day from
        return from + (7 - (JulianDay(y, m, from) + 1) % 7) % 7;
    };
    const bool dst = (Month > 3 && Month < 11) || (Month == 3 && Day >= sunday(Year, 3, 8)) ||
                     (Month == 11 && Day < sunday(Year, 11, 1));
    const int offsetHours = dst ? 4 : 5;
    long long minutes = static_cast<long long>(JulianDay(Year, Month, Day)) * 1440 + (Hour + offsetHours) * 60;
    const uint32_t day = static_cast<uint32_t>(minutes / 1440);
    const uint32_t hundredths = static_cast<uint32_t>(minutes % 1440) * 6000;
    const uint32_t zone = (5u << 24) | (1u << 30) | (dst ? 1u << 31 : 0u);
    return "[" + std::to_string(hundredths) + ", " + std::to_string(day | zone) + "]";
}

inline std::string Text(const char* Name, const std::string& Value) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1280, "text": ")" + Value + R"("})";
}
inline std::string Texts(const char* Name, const std::string& Values) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1281, "texts": [)" + Values + "]}";
}
inline std::string Time(const char* Name, const std::string& Value) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1024, "time": )" + Value + "}";
}
inline std::string Times(const char* Name, const std::vector<std::string>& Values) {
    std::string list;
    for (const std::string& v : Values) list += (list.empty() ? "" : ", ") + v;
    return R"({"name": ")" + std::string(Name) + R"(", "type": 1025, "times": [)" + list + "]}";
}
inline std::string Number(const char* Name, double Value) {
    return R"({"name": ")" + std::string(Name) + R"(", "type": 768, "number": )" + std::to_string(Value) + "}";
}
inline std::string Note(const std::vector<std::string>& Items) {
    std::string out;
    for (const std::string& i : Items) out += (out.empty() ? "" : ", ") + i;
    return R"({"items": [)" + out + "]}";
}

// Notes, one a line, as the "notes" of a database.
inline std::string NoteList(const std::vector<std::string>& Notes) {
    std::string out;
    for (const std::string& n : Notes) out += (out.empty() ? "" : ",\n") + n;
    return out;
}

inline std::string Appointment(const char* Title, const char* Flags, const char* Series, std::vector<std::string> Items) {
    Items.insert(Items.end(), {Text("Form", "Appointment"), Text("Subject", Title), Text("ApptUNID", Series),
                               Text("StartTimeZone", kZoneText), Text("EndTimeZone", kZoneText)});
    if (*Flags) Items.push_back(Text("$CSFlags", Flags));
    return Note(Items);
}

inline std::string MailNotes() {
    // Four Mondays made, of which the second moved to the Tuesday and the
    // third deleted: the instance dates hold what is left.
    const std::vector<std::string> weekly = {NewYork(2026, 3, 2, 10), NewYork(2026, 3, 9, 10),
                                             NewYork(2026, 3, 16, 10), NewYork(2026, 3, 23, 10)};
    const std::vector<std::string> weeklyEnds = {NewYork(2026, 3, 2, 11), NewYork(2026, 3, 9, 11),
                                                 NewYork(2026, 3, 16, 11), NewYork(2026, 3, 23, 11)};
    const std::vector<std::string> weeklyLeft = {NewYork(2026, 3, 2, 10), NewYork(2026, 3, 10, 10),
                                                 NewYork(2026, 3, 23, 10)};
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
                    {Text("Repeats", "1"), Times("RepeatDates", weekly), Times("RepeatInstanceDates", weeklyLeft),
                     Times("RepeatEndDates", weeklyEnds), Time("StartDateTime", weekly[0]),
                     Time("EndDateTime", weeklyEnds[0]), Text("RepeatUnit", "W"), Number("RepeatFor", 4),
                     Text("RepeatForUnit", "W"), Text("RepeatInterval", "1"), Texts("RepeatAdjust", R"("1")"),
                     Text("RepeatHow", "F")}),
        Appointment("Team sync", "i", "E2E-WEEKLY", {Time("StartDateTime", weeklyLeft[1])}),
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
    return NoteList(notes);
}

// An address book whose group "All staff" nests two groups, "Helpers"
// given before it and "Leads" after it, beside a person known by common
// name and canonical name, an Internet address and a name that is nobody's.
inline std::string BookNotes() {
    const std::vector<std::string> notes = {
        Note({Text("Form", "Group"), Text("Type", "Group"), Text("ListName", "Helpers"),
              Texts("Members", R"("fay@example.org")")}),
        Note({Text("Form", "Group"), Text("Type", "Group"), Text("ListName", "All staff"),
              Texts("Members", R"("Leads", "CN=Cy Doe/O=Acme", "dee@example.org", "Helpers", "Nobody Known")")}),
        Note({Text("Form", "Group"), Text("Type", "Group"), Text("ListName", "CN=Leads"),
              Texts("Members", R"("Cy Doe", "eve@example.org")")}),
        Note({Text("Form", "Person"), Text("Type", "Person"), Text("FirstName", "Cy"), Text("LastName", "Doe"),
              Text("FullName", "Cy Doe"), Text("InternetAddress", "cy@acme.example")}),
    };
    return NoteList(notes);
}

inline std::string Seed() {
    const std::string reservation =
        Note({Text("Form", "Reservation"), Text("Subject", "Room"), Text("Purpose", "Board meeting"),
              Text("ResourceName", "Room 101"), Time("StartDateTime", NewYork(2026, 3, 11, 14)),
              Time("EndDateTime", NewYork(2026, 3, 11, 15)), Text("StartTimeZone", kZoneText),
              Text("EndTimeZone", kZoneText)});
    return R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" +
           std::string(kPassword) + R"(", "ini": {"EXTMGR_ADDINS": ")" + std::string(VELMORA_PROGRAM_DIR) + R"(/velnotes.so"}},
 "databases": [
  {"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail", "notes": [)" + MailNotes() + R"(]},
  {"path": "rooms.nsf", "mail": true, "info": "Rooms\n\n\nRaumRes Reservations", "notes": [)" + reservation + R"(]},
  {"path": "book.nsf", "mail": true, "info": "Ann's Contacts\n\n\nStdR85Mail", "notes": [)" + BookNotes() +
           "]}]}";
}

// Seeds the databases (and the client's directory) under Root.
inline ProgramRun SeedDatabases(const std::filesystem::path& Root) {
    std::ofstream(Root / "seed.json") << Seed();
    return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed", {(Root / "seed.json").string(), Root.string()},
                      (Root / "seed.log").string());
}

// The source lines of a job that reads a folder of DataType from Database
// under Root through the seeded client.
inline std::string SourceLines(const std::filesystem::path& Root, const char* Database, int DataType,
                               const char* Folder) {
    const char* adrType = DataType == 2 ? "99" : DataType == 3 ? "100" : "1";
    return "source.system = 5\nsource.adrtype = " + std::string(adrType) +
           "\nsource.tag = NOTES\nsource.database = " + (Root / Database).string() +
           "\nsource.password = " + kPassword + "\nswitches = /NOTES^" + (Root / "client").string() +
           "/^\nconvert = " + Folder + "\n";
}

}  // namespace notes_entries
