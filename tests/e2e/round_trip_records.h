// The contacts, lists and tasks the round-trip tests send from the test
// system into a target and back: names in several scripts, with apostrophes
// and hyphens, middle names, display names with the family name first
// (Japanese, Chinese, Korean) or a middle name, every address and phone
// field with second street lines, birthdays, three-line notes, categories;
// lists with notes and a member outside the book; timed, whole-day,
// completed, weekly, reminded and waiting tasks of every priority.
#pragma once

#include "run_program.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace round_trip {

inline const std::pair<const char*, const char*> kContacts[] = {
    {"zoe.json", R"({"ObjectType": 1, "entry_type": 0, "FirstName": "Zoë", "LastName": "O'Brien-Łukasiewicz",
      "MiddleName": "Q", "DisplayName": "Zoë Q O'Brien-Łukasiewicz", "BusinessStreet2": "Bâtiment B",
      "HomeStreet2": "Appartement 5",
      "Email": "zoe@example.com", "Email2": "zoe.home@example.org", "Email3": "z.ob@example.net",
      "BusinessPhone": "+1 555 0100", "HomePhone": "+1 555 0101", "MobilePhone": "+1 555 0102",
      "BusinessFax": "+1 555 0103", "Company": "Crème & Brûlée Ltd", "Department": "R&D",
      "ApptTitle": "Chief Taster", "BusinessStreet": "1 Rue de l'Église", "BusinessCity": "Montréal",
      "BusinessState": "QC", "BusinessPostalCode": "H2X 1Y4", "BusinessCountry": "Canada",
      "HomeStreet": "22 Żółta", "HomeCity": "Kraków", "HomeState": "Małopolska", "HomePostalCode": "30-001",
      "HomeCountry": "Poland", "Birthday": "04/23/1985", "WebPage": "https://zoe.example.com/",
      "NamePrefix": "Dr.", "Categories": "Friends;VIP",
      "parts": [{"type": "text", "text": "First line of notes\r\nSecond: café au lait\r\nThird – the end\r\n"}]})"},
    {"taro.json", R"({"ObjectType": 1, "entry_type": 0, "FirstName": "太郎", "LastName": "山田",
      "DisplayName": "山田 太郎", "HomeStreet2": "302号室", "Email": "taro@example.jp", "Email2": "yamada@example.jp", "BusinessPhone": "+81 3 1234 5678",
      "MobilePhone": "+81 90 1234 5678", "HomePhone": "+81 3 8765 4321", "BusinessFax": "+81 3 1234 5679",
      "Company": "株式会社例", "BusinessStreet": "千代田1-1", "BusinessCity": "東京", "BusinessCountry": "日本",
      "HomeStreet": "渋谷2-2", "HomeCity": "東京", "HomeCountry": "日本", "Birthday": "12/31/1970",
      "WebPage": "https://taro.example.jp/", "Categories": "Work;Japan;Suppliers",
      "parts": [{"type": "text", "text": "一行目\r\n二行目\r\n三行目\r\n"}]})"},
    {"giorgos.json", R"({"ObjectType": 1, "entry_type": 0, "FirstName": "Γιώργος", "LastName": "Παπαδόπουλος",
      "Email": "giorgos@example.gr", "Email2": "gp@example.gr", "Email3": "g.papa@example.com",
      "BusinessPhone": "+30 21 0000 0000", "HomePhone": "+30 21 0000 0001", "MobilePhone": "+30 69 0000 0000",
      "BusinessFax": "+30 21 0000 0002", "Company": "Ελληνική Α.Ε.", "BusinessStreet": "Οδός Αθηνάς 3",
      "BusinessCity": "Αθήνα", "BusinessCountry": "Ελλάδα", "HomeStreet": "Πλατεία 5", "HomeCity": "Πειραιάς",
      "HomeCountry": "Ελλάδα", "Birthday": "02/29/1988", "WebPage": "https://example.gr/giorgos",
      "Categories": "Friends;Greece",
      "parts": [{"type": "text", "text": "Γραμμή ένα\r\nΓραμμή δύο\r\nΓραμμή τρία\r\n"}]})"},
    {"xiaoming.json", R"({"ObjectType": 1, "entry_type": 0, "FirstName": "小明", "LastName": "王",
      "DisplayName": "王小明", "Email": "wang@example.cn", "Company": "示例有限公司", "BusinessStreet": "朝阳区建国路1号",
      "BusinessStreet2": "A座 1001室", "BusinessCity": "北京", "HomeStreet": "海淀区中关村2号", "HomeStreet2": "3单元",
      "HomeCity": "北京", "parts": [{"type": "text", "text": "第一行\r\n第二行\r\n"}]})"},
    {"minjun.json", R"({"ObjectType": 1, "entry_type": 0, "FirstName": "민준", "LastName": "김", "MiddleName": "영",
      "DisplayName": "김민준", "Email": "minjun@example.kr", "Company": "예시 주식회사", "HomeStreet": "강남대로 1",
      "HomeStreet2": "101동 202호", "HomeCity": "서울", "parts": [{"type": "text", "text": "첫 줄\r\n둘째 줄\r\n"}]})"},
    {"team.json", R"({"ObjectType": 1, "entry_type": 1, "ApptTitle": "Team Zoë & Taro",
      "recipients": [{"name": "Zoë Q O'Brien-Łukasiewicz", "email": "zoe@example.com", "type": "to"},
                     {"name": "山田 太郎", "email": "taro@example.jp", "type": "to"},
                     {"name": "王小明", "email": "wang@example.cn", "type": "to"},
                     {"name": "김민준", "email": "minjun@example.kr", "type": "to"}],
      "parts": [{"type": "text", "text": "Who is on call, and when\r\nSecond line – über\r\n"}]})"},
    {"outer.json", R"({"ObjectType": 1, "entry_type": 1, "ApptTitle": "Outer circle",
      "recipients": [{"name": "Γιώργος Παπαδόπουλος", "email": "giorgos@example.gr", "type": "to"},
                     {"name": "Guest D'Arcy-Smith", "email": "guest@example.net", "type": "to"}],
      "parts": [{"type": "text", "text": "On call"}]})"},
};

inline const std::pair<const char*, const char*> kTasks[] = {
    {"timed.json", R"({"ObjectType": 3, "ApptType": 5, "ApptTitle": "Send the report",
      "StartDate": "2024-03-04T09:30:00Z", "EndDate": "2024-03-08T17:00:00Z", "Priority": 2, "Importance": 2,
      "percent": 25, "TaskStatus": 2, "entry_type": 1, "Reminder": 1, "ReminderTime": "2024-03-08T08:00:00Z",
      "parts": [{"type": "text", "text": "Numbers from sales\r\nNumbers from R&D\r\nSummary last\r\n"}]})"},
    {"wholeday.json", R"({"ObjectType": 3, "ApptType": 5, "AllDay": 1, "ApptTitle": "Pay the rent",
      "StartDate": "2024-04-01", "EndDate": "2024-04-01", "Priority": 1, "Importance": 1, "TaskStatus": 1})"},
    {"done.json", R"({"ObjectType": 3, "ApptType": 5, "ApptTitle": "Book the flights",
      "StartDate": "2024-02-01T10:00:00Z", "EndDate": "2024-02-02T10:00:00Z", "CompleteDate": "2024-02-02T09:00:00Z",
      "Priority": 0, "Importance": 0, "percent": 100, "TaskStatus": 3, "entry_type": 2})"},
    {"weekly.json", R"({"ObjectType": 3, "ApptType": 5, "ApptTitle": "Water the plants",
      "StartDate": "2024-05-06T08:00:00Z", "EndDate": "2024-05-06T08:30:00Z", "Priority": 1, "Importance": 1,
      "Recur_Type": 5, "Interval": 1, "DaysOfWeek": 2, "EndType": 2, "TaskStatus": 1})"},
    {"waiting.json", R"({"ObjectType": 3, "ApptType": 5, "ApptTitle": "Hear back from Zoë",
      "StartDate": "2024-06-10T12:00:00Z", "EndDate": "2024-06-14T12:00:00Z", "Priority": 1, "Importance": 1,
      "percent": 50, "TaskStatus": 4, "entry_type": 3,
      "parts": [{"type": "text", "text": "Asked on Monday\r\nReminded on Wednesday\r\nStill waiting\r\n"}]})"},
    {"urgent.json", R"({"ObjectType": 3, "ApptType": 5, "ApptTitle": "Renew the certificate",
      "StartDate": "2024-07-01T06:00:00Z", "EndDate": "2024-07-01T18:00:00Z", "Priority": 2, "Importance": 2,
      "Reminder": 1, "ReminderTime": "2024-07-01T05:00:00Z", "TaskStatus": 1})"},
};

// A contact whose notes run to 21,500 characters over many lines and whose
// address has 254 characters, the most RFC 5321 allows: both arrive whole.
inline std::string LongValuesContact() {
    std::string notes;  // JSON text: each line end is four characters here, two in the notes
    for (size_t line = 1; notes.size() - 2 * (line - 1) < 21500; ++line)
        notes += "Line " + std::to_string(line) + " of a long note, kept whole\\r\\n";
    const std::string address = std::string(64, 'l') + "@" + std::string(184, 'o') + ".test";
    return R"({"ObjectType": 1, "entry_type": 0, "FirstName": "Lena", "LastName": "Long", "Email": ")" + address +
           R"(", "parts": [{"type": "text", "text": ")" + notes + R"("}]})";
}

// Writes the records as the test system's folders Contacts and Tasks below
// Root.
inline void WriteRecords(const std::filesystem::path& Root) {
    for (const auto& [folder, records] :
         {std::pair{"Contacts", std::begin(kContacts)}, std::pair{"Tasks", std::begin(kTasks)}}) {
        std::filesystem::create_directories(Root / folder);
        const auto end = std::string(folder) == "Contacts" ? std::end(kContacts) : std::end(kTasks);
        for (auto r = records; r != end; ++r) std::ofstream(Root / folder / r->first, std::ios::binary) << r->second;
    }
    std::ofstream(Root / "Contacts" / "long.json", std::ios::binary) << LongValuesContact();
}

// pst_round_trip.py's personal folders file as Root/in.pst: a contact whose
// display name has the family name first and a middle name, with a home
// street of two lines, and a list with notes. The job lines of the file as
// the source, and its contacts folder.
inline ProgramRun SeedPst(const std::filesystem::path& Root) {
    const ProgramRun seed = RunProgram("/usr/bin/env",
                                       {"python3", VELMORA_SOURCE_DIR "/tests/e2e/pst_round_trip.py", "seed", Root.string()},
                                       (Root / "pst-seed.log").string());
    if (seed.exitCode != 0) return seed;
    return RunProgram(VELMORA_PROGRAM_DIR "/mapiseed", {(Root / "store.json").string(), (Root / "in.pst").string()},
                      (Root / "mapiseed.log").string());
}
inline std::string PstSource(const std::filesystem::path& Root) {
    return "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + (Root / "in.pst").string() + "\n";
}
inline constexpr char kPstContacts[] = "Personal Folders^Contacts";

// compare_round_trip_records.py on what Root/in sent and Root/out got back
// in a job run in Zone, the target holding no CannotHold fields.
inline ProgramRun CompareRoundTrip(const std::filesystem::path& Root, const char* Zone, const char* CannotHold) {
    return RunProgram("/usr/bin/env",
                      {"python3", VELMORA_SOURCE_DIR "/tests/e2e/compare_round_trip_records.py", (Root / "in").string(),
                       (Root / "out").string(), Zone, CannotHold},
                      (Root / "compare.log").string());
}

}  // namespace round_trip
