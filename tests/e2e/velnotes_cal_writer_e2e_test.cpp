// Calendar entries of the seeded Notes mail file through vlrun into Notes
// databases. Into a mail database (repeating entries as series under
// /D127), read back through velnotes into a stand-in mailbox next to the
// entries read from the source directly, each pair compared: times,
// recurrence pattern, deleted and moved occurrences; a second run writes
// nothing. With /RESV into a reservations database (where the calendar
// entry writer writes every entry): a refused note leaves its item for the
// next run, the reservation reads back as its source, and the weekly
// series is a parent and an instance reservation with the pattern's dates.
// And a meeting of the test system, answered by some of its attendees, into
// both: the attendee lists and each answer as a response note, once each
// when a killed job is run again.
#include "mapi_dump.h"
#include "mapi_machine.h"
#include "notes_entries_seed.h"
#include "oxocal_decoder.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mapi_testing::FromHex;
using mapi_testing::Messages;
using mapi_testing::Text;

const std::string kAppointment = "{00062002-0000-0000-C000-000000000046}/id:";
const std::string kStart = kAppointment + "0x820D/0x0040";
const std::string kEnd = kAppointment + "0x820E/0x0040";
const std::string kPattern = kAppointment + "0x8216/0x0102";
const std::string kMailbox = "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The seeded databases with two more to write into: a mail database and a
// reservations database.
std::string SeedWithTargets() {
    std::string seed = notes_entries::Seed();
    const size_t end = seed.rfind("]}");
    seed.insert(end, R"(,
  {"path": "target.nsf", "mail": true, "info": "Target Mail\n\n\nStdR85Mail", "notes": []},
  {"path": "resv.nsf", "mail": true, "info": "Target Rooms\n\n\nRaumRes Reservations", "notes": []})");
    return seed;
}

// "written N, failed M" of a vlrun folder line.
std::pair<int, int> Counts(const std::string& Output) {
    std::smatch m;
    if (!std::regex_search(Output, m, std::regex("written (\\d+), failed (\\d+)"))) return {-1, -1};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// A note of an nsfdump text: its universal id and its items, found by name
// in any case, as the client finds them.
struct DumpedNote {
    struct CaseLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        }
    };
    std::string unid;
    std::map<std::string, const cJSON*, CaseLess> items;

    // The member (text, texts, time, number, hex) of the item, or null.
    const cJSON* Value(const char* Name, const char* Member) const {
        const auto it = items.find(Name);
        return it == items.end() ? nullptr : cJSON_GetObjectItemCaseSensitive(it->second, Member);
    }
    std::string Text(const char* Name) const {
        const cJSON* text = Value(Name, "text");
        return cJSON_IsString(text) ? text->valuestring : "";
    }
    std::vector<std::string> Texts(const char* Name) const {
        std::vector<std::string> out;
        const cJSON* texts = Value(Name, "texts");
        for (const cJSON* t = texts ? texts->child : nullptr; t; t = t->next) out.push_back(t->valuestring);
        return out;
    }
    std::string Printed(const char* Name, const char* Member) const {
        const cJSON* value = Value(Name, Member);
        std::unique_ptr<char, decltype(&free)> text(value ? cJSON_PrintUnformatted(value) : nullptr, free);
        return text ? text.get() : "";
    }
};

// The notes of the first database of an nsfdump text, with the parsed text
// they point into.
struct DumpedDatabase {
    Json dump{nullptr, cJSON_Delete};
    std::vector<DumpedNote> notes;
};
DumpedDatabase NotesOf(const std::string& Dump) {
    DumpedDatabase out{Json(cJSON_Parse(Dump.c_str()), cJSON_Delete), {}};
    EXPECT_TRUE(out.dump) << Dump.substr(0, 200);
    const cJSON* database = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(out.dump.get(), "databases"), 0);
    const cJSON* notes = cJSON_GetObjectItemCaseSensitive(database, "notes");
    for (const cJSON* note = notes ? notes->child : nullptr; note; note = note->next) {
        DumpedNote& n = out.notes.emplace_back();
        n.unid = cJSON_GetObjectItemCaseSensitive(note, "unid")->valuestring;
        for (const cJSON* item = cJSON_GetObjectItemCaseSensitive(note, "items")->child; item; item = item->next)
            n.items.emplace(cJSON_GetObjectItemCaseSensitive(item, "name")->valuestring, item);
    }
    return out;
}

class VelnotesCalWriterE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = machine_.Dir();
        std::ofstream(root_ + "seed.json") << SeedWithTargets();
        const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed",
                                           {root_ + "seed.json", root_}, root_ + "seed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("TZ", "America/New_York", 1);
    }
    void TearDown() override {
        unsetenv("TZ");
        unsetenv("VELMORA_NOTES_FAULTS");
    }

    // The calendar of a source database into a Notes database.
    ProgramRun ToNotes(const char* Source, const char* Target, const std::string& Switches, const char* Name) {
        const std::string job = root_ + Name + ".txt";
        // The job's one switch line holds the writer's switches too.
        std::string source = notes_entries::SourceLines(root_, Source, 2, "Calendar");
        source.replace(source.find("client/^\n"), 9, "client/^" + Switches);
        std::ofstream(job) << "datatype = 2\n" << source << TargetLines(Target, Name);
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + Name + ".log");
    }
    // The calendar records of the test system's folders under Source into a
    // Notes database.
    ProgramRun TestSystemToNotes(const char* Source, const char* Target, const std::string& Switches,
                                 const char* Name) {
        const std::string job = root_ + Name + ".txt";
        std::ofstream(job) << "datatype = 2\nsource.system = 39\nsource.tag = DUMMY\nsource.database = " << root_
                           << Source
                           << "\nswitches = /NOTES^" << root_ << "client/^" << Switches << "\n"
                           << TargetLines(Target, Name);
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + Name + ".log");
    }
    // The target lines of a job into the Notes database Target; each job
    // Name has its own work directory and store of migrated items.
    std::string TargetLines(const char* Target, const char* Name) {
        return "target.system = 5\ntarget.tag = NOTES\ntarget.user = CN=Jane Doe/O=Acme\ntarget.password = " +
               std::string(notes_entries::kPassword) + "\ntarget.database = " + root_ + Target + "\nworkdir = " +
               root_ + Name + "-work/\nduplicates = " + root_ + Name + ".db\n";
    }
    // The calendar of a Notes database into the stand-in mailbox.
    ProgramRun ToMailbox(const char* Source, const char* Name) {
        const std::string job = root_ + Name + ".txt";
        std::ofstream(job) << "datatype = 2\n"
                           << notes_entries::SourceLines(root_, Source, 2, "Calendar") << kMailbox
                           << "workdir = " << root_ << Name << "-work/\nduplicates = " << root_ << Name << ".db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + Name + ".log");
    }
    Json Mailbox() {
        const std::string out = root_ + "box.json";
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", {"--setup", out}, out + ".log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        return Json(cJSON_Parse(mapi_testing::ReadWhole(out).c_str()), cJSON_Delete);
    }
    std::vector<const cJSON*> Starting(const cJSON* Box, const std::string& Subject) {
        std::vector<const cJSON*> found;
        Messages(Box, [&](const cJSON* props) {
            if (Text(props, "0x0037001F").rfind(Subject, 0) == 0) found.push_back(props);
        });
        return found;
    }
    // The job logs of a run.
    std::string Log(const char* Name) {
        std::string all;
        const fs::path work = root_ + Name + "-work";
        if (fs::exists(work))
            for (const auto& entry : fs::recursive_directory_iterator(work))
                if (entry.is_regular_file() && entry.path().filename().string().rfind("vl", 0) == 0)
                    all += mapi_testing::ReadWhole(entry.path().string());
        return all;
    }
    std::string Dump(const char* Database) {
        const std::string out = root_ + Database + ".json";
        const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfdump",
                                          {root_ + Database, "-o", out}, out + ".log");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return mapi_testing::ReadWhole(out);
    }

    mapi_testing::Machine machine_;
    std::string root_;
};

// Two appointments of one source entry: read from the source directly and
// read back from the written database.
void ExpectSameAppointment(const cJSON* Direct, const cJSON* Written, bool WholeDay) {
    EXPECT_EQ(Text(Written, kStart), Text(Direct, kStart));
    if (!WholeDay) {
        EXPECT_EQ(Text(Written, kEnd), Text(Direct, kEnd));
    }
    const std::string directPattern = Text(Direct, kPattern), writtenPattern = Text(Written, kPattern);
    ASSERT_EQ(writtenPattern.empty(), directPattern.empty());
    if (directPattern.empty()) return;
    const oxocal::Pattern a = oxocal::Decode(FromHex(directPattern)), b = oxocal::Decode(FromHex(writtenPattern));
    ASSERT_TRUE(b.complete);
    EXPECT_EQ(b.recurFrequency, a.recurFrequency);
    EXPECT_EQ(b.patternType, a.patternType);
    EXPECT_EQ(b.period, a.period);
    EXPECT_EQ(b.specific, a.specific);
    EXPECT_EQ(b.endType, a.endType);
    EXPECT_EQ(b.occurrenceCount, a.occurrenceCount);
    EXPECT_EQ(b.startDate, a.startDate);
    EXPECT_EQ(b.deleted, a.deleted);
    EXPECT_EQ(b.modified, a.modified);
    ASSERT_EQ(b.exceptions.size(), a.exceptions.size());
    for (size_t i = 0; i < a.exceptions.size(); ++i) {
        EXPECT_EQ(b.exceptions[i].originalStart, a.exceptions[i].originalStart);
        EXPECT_EQ(b.exceptions[i].start, a.exceptions[i].start);
        EXPECT_EQ(b.exceptions[i].end, a.exceptions[i].end);
    }
}

TEST_F(VelnotesCalWriterE2eTest, EntriesWrittenToNotesReadBackAsTheirSources) {
    const ProgramRun run = ToNotes("mail.nsf", "target.nsf", "/D127^", "write");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log("write");
    EXPECT_EQ(Counts(run.output), std::make_pair(6, 0)) << run.output;
    const ProgramRun again = ToNotes("mail.nsf", "target.nsf", "/D127^", "write");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Counts(again.output), std::make_pair(0, 0)) << again.output;

    const ProgramRun direct = ToMailbox("mail.nsf", "direct");
    ASSERT_EQ(direct.exitCode, 0) << direct.output;
    const Json directBox = Mailbox();
    ASSERT_TRUE(directBox);
    // The written database keeps each source note's UNID, so what is read
    // back can be the very item the mailbox holds already (its identity takes
    // the note's time to the second): it goes into the mailbox seeded anew.
    machine_.ResetMailboxes();
    const ProgramRun back = ToMailbox("target.nsf", "back");
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_EQ(Counts(back.output), Counts(direct.output)) << back.output;
    const Json backBox = Mailbox();
    ASSERT_TRUE(backBox);
    struct Entry {
        const char* subject;
        size_t each;
        bool wholeDay;
    } const entries[] = {{"Dentist visit", 1, false}, {"Company holiday", 1, true}, {"Team sync", 1, false},
                         {"Workshop", 3, false}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.subject);
        const std::vector<const cJSON*> read = Starting(directBox.get(), e.subject);
        const std::vector<const cJSON*> readBack = Starting(backBox.get(), e.subject);
        ASSERT_EQ(read.size(), e.each);
        ASSERT_EQ(readBack.size(), e.each);
        // Pairs by start: the one read directly and the one read back.
        std::multimap<std::string, const cJSON*> backByStart;
        for (const cJSON* m : readBack) backByStart.emplace(Text(m, kStart), m);
        for (const cJSON* m : read) {
            const auto pair = backByStart.find(Text(m, kStart));
            ASSERT_NE(pair, backByStart.end()) << Text(m, kStart) << " has no pair";
            ExpectSameAppointment(m, pair->second, e.wholeDay);
            backByStart.erase(pair);
        }
    }
}

TEST_F(VelnotesCalWriterE2eTest, ReservationsAndSeriesGoToAReservationsDatabase) {
    // A refused note fails its item; the next run writes it, and a run
    // after that writes nothing.
    setenv("VELMORA_NOTES_FAULTS", "refuseupdate=1", 1);
    const ProgramRun refused = ToNotes("rooms.nsf", "resv.nsf", "/RESV^", "rooms");
    unsetenv("VELMORA_NOTES_FAULTS");
    EXPECT_EQ(Counts(refused.output), std::make_pair(0, 1)) << refused.output << Log("rooms");
    for (const int written : {1, 0}) {
        const ProgramRun rooms = ToNotes("rooms.nsf", "resv.nsf", "/RESV^", "rooms");
        ASSERT_EQ(rooms.exitCode, 0) << rooms.output;
        EXPECT_EQ(Counts(rooms.output), std::make_pair(written, 0)) << rooms.output;
    }
    const ProgramRun mail = ToNotes("mail.nsf", "resv.nsf", "/RESV^/D127^", "series");
    ASSERT_EQ(mail.exitCode, 0) << mail.output;
    EXPECT_EQ(Counts(mail.output), std::make_pair(6, 0)) << mail.output;

    const ProgramRun back = ToMailbox("resv.nsf", "back");
    ASSERT_EQ(back.exitCode, 0) << back.output;
    const ProgramRun direct = ToMailbox("rooms.nsf", "direct");
    ASSERT_EQ(direct.exitCode, 0) << direct.output;
    const Json box = Mailbox();
    ASSERT_TRUE(box);
    const auto meeting = Starting(box.get(), "Board meeting");
    ASSERT_EQ(meeting.size(), 2u);
    ExpectSameAppointment(meeting[0], meeting[1], false);
    EXPECT_EQ(Text(meeting[1], kAppointment + "0x8208/0x001F"), Text(meeting[0], kAppointment + "0x8208/0x001F"));

    // The series: a parent and an instance reservation, both with the
    // dates of the weekly pattern less its deleted occurrence, the moved
    // one at its new start (New York 10:00 on 2 and 10 March, across the
    // change of the clock, and on 23 March).
    std::map<std::string, std::vector<std::string>> series;
    const DumpedDatabase rooms = NotesOf(Dump("resv.nsf"));
    for (const DumpedNote& note : rooms.notes) {
        if (note.Text("Subject") != "Team sync") continue;
        EXPECT_EQ(note.Text("Form"), "Reservation");
        const cJSON* times = note.Value(note.Text("$CSFlags") == "c" ? "RepeatDates" : "StartDateTime", "times");
        std::vector<std::string>& dates = series[note.Text("$CSFlags")];
        for (const cJSON* t = times ? times->child : nullptr; t; t = t->next)
            dates.push_back(std::to_string(static_cast<long long>(cJSON_GetArrayItem(t, 0)->valuedouble)) + "," +
                            std::to_string(static_cast<long long>(cJSON_GetArrayItem(t, 1)->valuedouble)));
    }
    // Notes time values of zone 0: [hundredths of the UTC day, Julian day].
    const std::vector<std::string> expected = {"5400000,2461102", "5040000,2461110", "5040000,2461123"};
    EXPECT_EQ(series["c"], expected);
    EXPECT_EQ(series["i"], expected);
}

// The attendees of a meeting of the test system with their answers, and
// what each answer becomes: its PARTSTAT in the calendar text, the
// response note's notice type and subject.
struct Attendee {
    const char* name;
    const char* address;
    const char* type;    // of the record's recipient: to or cc
    const char* status;  // of the record's recipient
    const char* partStat;
    const char* notice;  // none without an answer
    const char* answer;
};
const Attendee kAttendees[] = {
    {"Ann Lee", "ann@acme.example", "to", "accepted", "ACCEPTED", "A", "Accepted: "},
    {"Bob Ray", "bob@example.org", "to", "declined", "DECLINED", "R", "Declined: "},
    {"Cay Fox", "cay@example.org", "cc", "tentative", "TENTATIVE", "P", "Tentative: "},
    {"Dan Orr", "dan@example.org", "to", "none", "NEEDS-ACTION", nullptr, nullptr},
};
constexpr const char* kMeeting = "Budget review";

// The meeting as a record of the test system, chaired by Jane Doe.
std::string AnsweredMeeting() {
    std::string recipients = R"({"name": "Jane Doe", "email": "jane@acme.example", "type": "organizer"})";
    for (const Attendee& a : kAttendees)
        recipients += std::string(R"(, {"name": ")") + a.name + R"(", "email": ")" + a.address + R"(", "type": ")" +
                      a.type + R"(", "status": ")" + a.status + R"("})";
    return std::string(R"({"ObjectType": 2, "ApptType": 3, "ApptTitle": ")") + kMeeting +
           R"(", "StartDate": "2026-03-12T15:00:00Z", "EndDate": "2026-03-12T16:00:00Z", "ResponseRequested": 1,
 "Organizer": "Jane Doe", "OrganizerEmail": "jane@acme.example", "recipients": [)" + recipients + "]}";
}

// The attendee lines of the first event of a calendar text as libical reads
// them: "address PARTSTAT=... ROLE=...".
std::vector<std::string> AttendeeAnswers(const std::string& Text) {
    std::vector<std::string> out;
    icalcomponent* calendar = icalparser_parse_string(Text.c_str());
    icalcomponent* event = calendar ? icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT) : nullptr;
    for (icalproperty* p = event ? icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY) : nullptr; p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        std::string line = icalproperty_get_attendee(p);
        for (const icalparameter_kind kind : {ICAL_PARTSTAT_PARAMETER, ICAL_ROLE_PARAMETER})
            if (icalparameter* param = icalproperty_get_first_parameter(p, kind))
                line += std::string(" ") + icalparameter_as_ical_string(param);
        out.push_back(line);
    }
    if (calendar) icalcomponent_free(calendar);
    return out;
}

// The universal id a $REF of one entry names, as nsfdump writes ids: after
// the count, the originator id's file and note halves, each two
// little-endian words, low word first.
std::string RefUnid(const std::string& Hex) {
    if (Hex.size() != 36 || Hex.compare(0, 4, "0100") != 0) return "";
    auto word = [&](size_t at) {
        std::string w;
        for (size_t i = 4; i-- > 0;) w += Hex.substr(2 * (at + i), 2);
        std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::toupper(c); });
        return w;
    };
    return word(6) + word(2) + word(14) + word(10);
}

// The answered meeting into the mail database (the calendar operation) and
// into the reservations database (the note writer), each run twice: the
// second writes nothing.
TEST_F(VelnotesCalWriterE2eTest, AnsweredMeetingKeepsItsAttendeesAndAnswers) {
    fs::create_directories(root_ + "answers/Calendar");
    std::ofstream(root_ + "answers/Calendar/meeting.json") << AnsweredMeeting();
    for (const auto& [target, switches, name] :
         {std::tuple{"target.nsf", "", "api"}, std::tuple{"resv.nsf", "/RESV^", "entry"}})
        for (const int written : {1, 0}) {
            SCOPED_TRACE(name);
            const ProgramRun run = TestSystemToNotes("answers", target, switches, name);
            ASSERT_EQ(run.exitCode, 0) << run.output << Log(name);
            EXPECT_EQ(Counts(run.output), std::make_pair(written, 0)) << run.output;
        }
    std::vector<std::string> requiredNames, required, optionalNames, optional, answers;
    std::map<std::string, std::string> responses;
    for (const Attendee& a : kAttendees) {
        const bool isOptional = std::string(a.type) == "cc";
        (isOptional ? optionalNames : requiredNames).push_back(a.name);
        (isOptional ? optional : required).push_back(a.address);
        answers.push_back(std::string("mailto:") + a.address + " PARTSTAT=" + a.partStat + " ROLE=" +
                          (isOptional ? "OPT" : "REQ") + "-PARTICIPANT");
        if (a.notice) responses[a.address] = std::string(a.notice) + " " + a.answer + kMeeting;
    }

    // The calendar operation's entry names the attendees as its calendar
    // text gives them, the note writer's by address; in both databases each
    // answer is a response note that refers to the entry, none for Dan who
    // did not answer.
    const struct {
        const char* database;
        std::vector<std::string> requiredItems, optionalItems;
        std::vector<std::vector<std::string>> required, optional;
    } targets[] = {
        {"target.nsf", {"RequiredAttendees", "INetRequiredNames"}, {"OptionalAttendees", "INetOptionalNames"},
         {requiredNames, required}, {optionalNames, optional}},
        {"resv.nsf", {"RequiredAttendees", "AltRequiredNames"}, {"OptionalAttendees"}, {required, required},
         {optional}},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.database);
        const DumpedDatabase database = NotesOf(Dump(t.database));
        const DumpedNote* entry = nullptr;
        for (const DumpedNote& note : database.notes)
            if (note.Text("Subject") == kMeeting) entry = &note;
        ASSERT_NE(entry, nullptr);
        for (size_t i = 0; i < t.requiredItems.size(); ++i)
            EXPECT_EQ(entry->Texts(t.requiredItems[i].c_str()), t.required[i]) << t.requiredItems[i];
        for (size_t i = 0; i < t.optionalItems.size(); ++i)
            EXPECT_EQ(entry->Texts(t.optionalItems[i].c_str()), t.optional[i]) << t.optionalItems[i];
        std::map<std::string, std::string> noted;
        for (const DumpedNote& note : database.notes) {
            if (note.Text("Form") != "Notice") continue;
            const std::string invitee = note.Text("InviteeName");
            noted[invitee] = note.Text("NoticeType") + " " + note.Text("Subject");
            SCOPED_TRACE(invitee);
            EXPECT_EQ(note.Printed("_ViewIcon", "number"), note.Text("NoticeType") == "R" ? "38" : "83");
            const cJSON* ref = note.Value("$REF", "hex");
            EXPECT_EQ(RefUnid(cJSON_IsString(ref) ? ref->valuestring : ""), entry->unid);
            EXPECT_EQ(note.Printed("OriginalStartDate", "time"), entry->Printed("StartDateTime", "time"));
        }
        EXPECT_EQ(noted, responses);
    }
    // The calendar text the calendar operation was given, which stays in the
    // work directory, holds every answer.
    const DumpedDatabase mail = NotesOf(Dump("target.nsf"));
    for (const DumpedNote& note : mail.notes) {
        if (note.Text("Subject") == kMeeting) {
            EXPECT_EQ(note.Text("CHAIR"), "jane@acme.example");
        }
    }
    std::string calendarText;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "api-work"))
        if (e.path().filename() == "temp.vcs") calendarText = mapi_testing::ReadWhole(e.path().string());
    EXPECT_EQ(AttendeeAnswers(calendarText), answers) << calendarText;
}

// The answered meeting into each database, the job killed right after its
// first, second, ... note is saved (the entry, then each answer), then run
// again with the same store of migrated items: the database holds the entry
// once and every answer once.
TEST_F(VelnotesCalWriterE2eTest, AKilledMeetingWriteEndsWithTheEntryAndEveryAnswerOnce) {
    // What the seed made, made again before each kill.
    std::vector<fs::path> seeded;
    for (const auto& entry : fs::directory_iterator(root_))
        if (entry.path().filename() != "seed.json") seeded.push_back(entry.path());
    fs::create_directories(root_ + "answers/Calendar");
    std::ofstream(root_ + "answers/Calendar/meeting.json") << AnsweredMeeting();
    std::map<std::string, std::string> responses;
    for (const Attendee& a : kAttendees)
        if (a.notice) responses[a.address] = std::string(a.notice) + " " + a.answer + kMeeting;
    for (const auto& [target, switches] : {std::pair{"target.nsf", ""}, std::pair{"resv.nsf", "/RESV^"}})
        for (size_t kill = 1; kill <= responses.size() + 1; ++kill) {
            const std::string name = std::string(switches).empty() ? "api" : "entry";
            const std::string job = name + std::to_string(kill);
            SCOPED_TRACE(job);
            for (const fs::path& path : seeded) fs::remove_all(path);
            const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed",
                                               {root_ + "seed.json", root_}, root_ + job + "-seed.log");
            ASSERT_EQ(seed.exitCode, 0) << seed.output;
            setenv("VELMORA_NOTES_FAULTS", ("killupdate=" + std::to_string(kill)).c_str(), 1);
            const ProgramRun killed = TestSystemToNotes("answers", target, switches, job.c_str());
            unsetenv("VELMORA_NOTES_FAULTS");
            EXPECT_EQ(killed.signal, SIGKILL) << killed.output << Log(job.c_str());
            const ProgramRun rerun = TestSystemToNotes("answers", target, switches, job.c_str());
            ASSERT_EQ(rerun.exitCode, 0) << rerun.output << Log(job.c_str());
            const DumpedDatabase database = NotesOf(Dump(target));
            std::vector<std::string> entries;
            std::map<std::string, std::string> noted;
            for (const DumpedNote& note : database.notes)
                if (note.Text("Form") == "Notice") {
                    const cJSON* ref = note.Value("$REF", "hex");
                    noted[note.Text("InviteeName")] += note.Text("NoticeType") + " " + note.Text("Subject");
                    entries.push_back("answer to " + RefUnid(cJSON_IsString(ref) ? ref->valuestring : ""));
                } else if (note.Text("Subject") == kMeeting) {
                    entries.insert(entries.begin(), note.unid);
                }
            EXPECT_EQ(noted, responses);
            ASSERT_EQ(entries.size(), responses.size() + 1) << "one entry and its answers";
            for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i], "answer to " + entries[0]);
        }
}

// What a database holds, note by note: the items that tell an entry, an
// occurrence and an answer apart, sorted.
std::vector<std::string> NoteShapes(const DumpedDatabase& Database) {
    std::vector<std::string> shapes;
    for (const DumpedNote& note : Database.notes)
        if (note.Text("Subject").find(kMeeting) != std::string::npos)
            shapes.push_back(note.Text("Form") + "|" + note.Text("$CSFlags") + "|" + note.Text("Subject") + "|" +
                         note.Text("InviteeName") + "|" + note.Text("NoticeType") + "|" +
                         note.Printed("StartDateTime", "time"));
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

// The answered meeting as a weekly series of four, killed after each note
// it saves and run again: the database ends as a run that was not killed
// leaves it, through the calendar operation and through the entry writer's
// series (/D127).
TEST_F(VelnotesCalWriterE2eTest, AKilledSeriesWriteEndsAsAWholeRunLeavesIt) {
    std::vector<fs::path> seeded;
    for (const auto& entry : fs::directory_iterator(root_))
        if (entry.path().filename() != "seed.json") seeded.push_back(entry.path());
    std::string series = AnsweredMeeting();
    series.insert(series.find("\"ApptTitle\""), R"("Recur_Type": 5, "Interval": 1, "DaysOfWeek": 16, "EndType": 0, "Occurrences": 4, )");
    fs::create_directories(root_ + "series/Calendar");
    std::ofstream(root_ + "series/Calendar/weekly.json") << series;
    auto reseed = [&](const std::string& job) {
        for (const fs::path& path : seeded) fs::remove_all(path);
        const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed", {root_ + "seed.json", root_},
                                           root_ + job + "-seed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    };
    for (const auto& [target, switches] : {std::pair{"resv.nsf", "/RESV^/D127^"}, std::pair{"target.nsf", ""}}) {
        const std::string name = std::string(switches).empty() ? "api" : "entry";
        reseed(name + "-whole");
        const ProgramRun whole = TestSystemToNotes("series", target, switches, (name + "-whole").c_str());
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        const std::vector<std::string> want = NoteShapes(NotesOf(Dump(target)));
        // Each update in turn, until the job makes fewer.
        for (size_t kill = 1; kill <= 2 * want.size(); ++kill) {
            const std::string job = name + "-series" + std::to_string(kill);
            SCOPED_TRACE(job);
            reseed(job);
            setenv("VELMORA_NOTES_FAULTS", ("killupdate=" + std::to_string(kill)).c_str(), 1);
            const ProgramRun killed = TestSystemToNotes("series", target, switches, job.c_str());
            unsetenv("VELMORA_NOTES_FAULTS");
            if (killed.signal != SIGKILL) {
                EXPECT_GT(kill, want.size()) << killed.output << Log(job.c_str());
                break;
            }
            const ProgramRun rerun = TestSystemToNotes("series", target, switches, job.c_str());
            ASSERT_EQ(rerun.exitCode, 0) << rerun.output << Log(job.c_str());
            EXPECT_EQ(NoteShapes(NotesOf(Dump(target))), want);
        }
    }
}

}  // namespace
