// The calendar entry parser against three independent readers of the public
// libical test calendars: libical, python3-icalendar (with dateutil for the
// series) and ical.js. Each entry's UID, UTC start and end and the first
// starts of its series must agree, under each test zone. And libical's own
// recurrence table: the rules a record can express decode into records whose
// series velcore expands to libical's instances.
#include "peer_process.h"
#include "rule_table.h"
#include "vcs_fixture.h"
#include "vcs_rules.h"
#include "vcs_text.h"
#include "vcs_zones.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kNode = "/usr/bin/node";
constexpr size_t kOccurrences = 5;

const fs::path kTestData = fs::path(VELMORA_SOURCE_DIR) / "tests/data/libical";
// The deliberately malformed calendars of the corpus: its SOURCE.txt names
// them, and ical.js rejects exactly these.
const std::set<std::string> kMalformed = {
    "caltime.ics",  "crash.ics",    "get_char_test.ics", "issue250.ics", "issue251.ics", "issue252.ics",
    "issue253.ics", "issue339.ics", "malloc.ics",        "stresstest.ics", "zday.ics"};

// What each reader gives of one entry.
struct View {
    std::string Uid, Start, End;
    std::vector<std::string> Occurrences;
    bool Plain = true;  // no EXDATE, RDATE or changed occurrence (ical.js applies those)
};

std::string UtcText(const FILETIME& Date) {
    char Text[32];
    const VcsLocalTime T = VcsCivilOf(Date, 0);
    std::snprintf(Text, sizeof Text, "%04d%02d%02dT%02d%02dZ", T.Year, T.Month, T.Day, T.Hour, T.Minute);
    return Text;
}

// A whole day's date: the local date of its start (the job's midnight).
std::string DayText(const FILETIME& Date) {
    FILETIME Local{};
    com_TimeToLocal(&Date, &Local);
    return UtcText(Local).substr(0, 8);
}

std::vector<std::string>* gStarts = nullptr;
bool gAllDay = false;

int Collect(mdat* Record, const char*, const char*, int) {
    gStarts->push_back(gAllDay ? DayText(Record->StartDate) : UtcText(Record->StartDate));
    return gStarts->size() >= kOccurrences ? OUTPUT_STOP_JOB : 0;
}

std::vector<View> OurEntries(const fs::path& Path) {
    std::vector<View> Views;
    std::ifstream In(Path, std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), {});
    VcsSettings Settings = ZoneSettings();
    for (ParsedEntry& E : ParseText(Text, Settings)) {
        if (!com_DateIsNull(&E.Entry.RecurrenceId)) {
            com_Deallocate(E.Record.get(), "/nonexistent/");
            continue;
        }
        mdat& R = *E.Record;
        View V;
        V.Uid = E.Entry.Uid;
        const bool AllDay = R.AllDay != 0;
        auto Format = [&](const FILETIME& Date) {
            return com_DateIsNull(&Date) ? std::string() : AllDay ? DayText(Date) : UtcText(Date);
        };
        V.Start = Format(R.StartDate);
        V.End = Format(R.EndDate);
        std::vector<std::string> Starts;
        gStarts = &Starts;
        gAllDay = AllDay;
        int Count = 0;
        com_ExpandRecur(&R, Collect, 0, &Count, -1, "/nonexistent/");
        gStarts = nullptr;
        V.Occurrences = Starts;
        Views.push_back(V);
        com_Deallocate(&R, "/nonexistent/");
    }
    return Views;
}

// --- libical ---------------------------------------------------------------

std::string IcalText(icaltimetype Time) {
    if (icaltime_is_null_time(Time)) return "";
    char Text[32];
    if (Time.is_date) {
        std::snprintf(Text, sizeof Text, "%04d%02d%02d", Time.year, Time.month, Time.day);
        return Text;
    }
    // A floating time is a wall time on the process zone's clock, as the
    // reader takes it: the C library places it.
    if (!Time.zone) {
        std::tm Wall{};
        Wall.tm_year = Time.year - 1900;
        Wall.tm_mon = Time.month - 1;
        Wall.tm_mday = Time.day;
        Wall.tm_hour = Time.hour;
        Wall.tm_min = Time.minute;
        Wall.tm_isdst = -1;
        const time_t At = std::mktime(&Wall);
        Time = icaltime_from_timet_with_zone(At, 0, icaltimezone_get_utc_timezone());
    }
    Time = icaltime_convert_to_zone(Time, icaltimezone_get_utc_timezone());
    std::snprintf(Text, sizeof Text, "%04d%02d%02dT%02d%02dZ", Time.year, Time.month, Time.day, Time.hour,
                  Time.minute);
    return Text;
}

void ForEachEntry(icalcomponent* Root, const std::function<void(icalcomponent*)>& Visit) {
    const icalcomponent_kind Kind = icalcomponent_isa(Root);
    if (Kind == ICAL_VEVENT_COMPONENT || Kind == ICAL_VTODO_COMPONENT) {
        Visit(Root);
        return;
    }
    for (icalcomponent* C = icalcomponent_get_first_component(Root, ICAL_ANY_COMPONENT); C;
         C = icalcomponent_get_next_component(Root, ICAL_ANY_COMPONENT))
        ForEachEntry(C, Visit);
}

struct Libical {
    icalcomponent* Root = nullptr;
    explicit Libical(const fs::path& Path) {
        std::ifstream In(Path, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(In)), {});
        Root = icalparser_parse_string(Text.c_str());
    }
    ~Libical() {
        if (Root) icalcomponent_free(Root);
    }

    std::vector<View> Entries() const {
        std::vector<View> Views;
        if (!Root) return Views;
        ForEachEntry(Root, [&](icalcomponent* C) {
            if (icalcomponent_get_first_property(C, ICAL_RECURRENCEID_PROPERTY)) return;
            View V;
            const char* Uid = icalcomponent_get_uid(C);
            V.Uid = Uid ? Uid : "";
            V.Uid = VcsTrim(V.Uid.substr(0, V.Uid.find('@')));
            const icaltimetype Start = icalcomponent_get_dtstart(C);
            V.Start = IcalText(Start);
            const bool Todo = icalcomponent_isa(C) == ICAL_VTODO_COMPONENT;
            if (Todo ? icalcomponent_get_first_property(C, ICAL_DUE_PROPERTY) != nullptr
                     : icalcomponent_get_first_property(C, ICAL_DTEND_PROPERTY) ||
                           icalcomponent_get_first_property(C, ICAL_DURATION_PROPERTY))
                V.End = IcalText(Todo ? icalcomponent_get_due(C) : icalcomponent_get_dtend(C));
            V.Plain = !icalcomponent_get_first_property(C, ICAL_EXDATE_PROPERTY) &&
                      !icalcomponent_get_first_property(C, ICAL_RDATE_PROPERTY);
            if (icalproperty* Rule = icalcomponent_get_first_property(C, ICAL_RRULE_PROPERTY)) {
                icalrecur_iterator* It = icalrecur_iterator_new(icalproperty_get_rrule(Rule), Start);
                for (icaltimetype Next = It ? icalrecur_iterator_next(It) : icaltime_null_time();
                     !icaltime_is_null_time(Next) && V.Occurrences.size() < kOccurrences;
                     Next = icalrecur_iterator_next(It))
                    V.Occurrences.push_back(IcalText(Next));
                if (It) icalrecur_iterator_free(It);
            }
            Views.push_back(V);
        });
        return Views;
    }
};

// A time as ical.js prints it ("2024-03-01T09:00:00", "...Z",
// "2024-03-01"), a floating one on the process zone's clock, in our text
// form.
std::string IcalJsUtcText(const std::string& Text) {
    if (Text.empty()) return "";
    std::string Compact;
    for (char C : Text)
        if (C != '-' && C != ':') Compact += C;
    return IcalText(icaltime_from_string(Compact.c_str()));
}

// --- python3-icalendar and ical.js ----------------------------------------

// A text member of a JSON object, "" when it has none.
std::string JsonText(const cJSON* Object, const char* Name) {
    const cJSON* Item = cJSON_GetObjectItemCaseSensitive(Object, Name);
    return cJSON_IsString(Item) ? Item->valuestring : "";
}

// The entries of every file, by file name; a file the reader stops on gives
// a line with its error and no entries.
std::map<std::string, std::vector<View>> PythonEntries(const std::vector<fs::path>& Files,
                                                       std::set<std::string>& Rejected, bool& Ok) {
    std::vector<std::string> Arguments = {std::string(VELMORA_SOURCE_DIR) +
                                              "/modules/express/tests/peer/ics_entries.py",
                                          std::to_string(kOccurrences)};
    for (const fs::path& File : Files) Arguments.push_back(File.string());
    const std::string Output = RunPeer(kPython, Arguments, "", Ok);
    std::map<std::string, std::vector<View>> Views;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);) {
        cJSON* Root = cJSON_Parse(Line.c_str());
        if (!Root) continue;
        auto Text = [&](const char* Name) { return JsonText(Root, Name); };
        const std::string File = fs::path(Text("file")).filename().string();
        if (!Text("error").empty()) {
            Rejected.insert(File);
        } else {
            View V{Text("uid"), Text("start"), Text("end"), {}};
            V.Uid = VcsTrim(V.Uid.substr(0, V.Uid.find('@')));
            const cJSON* Item;
            cJSON_ArrayForEach(Item, cJSON_GetObjectItemCaseSensitive(Root, "occurrences"))
                if (cJSON_IsString(Item)) V.Occurrences.push_back(Item->valuestring);
            Views[File].push_back(V);
        }
        cJSON_Delete(Root);
    }
    return Views;
}

fs::path IcalJsDir() { return fs::path(VELMORA_BINARY_DIR) / "peer-node"; }

// ical.js's UIDs, starts and series from the output of ics_check.mjs.
std::vector<View> IcalJsEntries(const std::string& Output) {
    std::vector<View> Views;
    cJSON* Root = cJSON_Parse(Output.c_str());
    const cJSON* Entry;
    cJSON_ArrayForEach(Entry, Root) {
        auto Text = [&](const char* Name) { return JsonText(Entry, Name); };
        if (cJSON_GetObjectItemCaseSensitive(Entry, "warning")) continue;
        View V;
        V.Uid = VcsTrim(Text("uid").substr(0, Text("uid").find('@')));
        const std::string Tzid = Text("tzid");
        // A wall time in a named zone would need that zone's rules from
        // another reader: libical and python3-icalendar check those entries.
        V.Plain = Tzid.empty() || Tzid == "floating" || Tzid == "UTC" || Tzid == "Z";
        V.Start = IcalJsUtcText(Text("dtstart"));
        const cJSON* Item;
        cJSON_ArrayForEach(Item, cJSON_GetObjectItemCaseSensitive(Entry, "occurrences"))
            if (cJSON_IsString(Item)) V.Occurrences.push_back(IcalJsUtcText(Item->valuestring));
        Views.push_back(V);
    }
    cJSON_Delete(Root);
    return Views;
}

std::vector<fs::path> Calendars() {
    std::vector<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(kTestData / "test-data")) {
        const std::string Name = Entry.path().filename().string();
        if ((Entry.path().extension() == ".ics" || Name == "user-cal.vcf") && !kMalformed.count(Name))
            Files.push_back(Entry.path());
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

// Files python3-icalendar 4.0.3 stops on: a FREEBUSY period list, a TZ
// block with a misspelt DTSTART.
const std::set<std::string> kPythonRejects = {"1.ics", "2445.ics", "2446.ics", "5.ics"};

// Where a peer reads an entry otherwise, for a reason the record or the file
// gives: "file|entry|field", the entry by its UID or "#" and its place.
const std::set<std::string> kKnownDifferences = {
    // Zones defined only by RDATE transitions, with an offset before the
    // first one that their standard part does not give: the record carries a
    // standard offset and the rules of the zone its abbreviation names.
    "1.ics|guid-1.host1.com|end", "2445.ics|guid-1.host1.com|start", "2445.ics|guid-1.host1.com|end",
    // Malformed times with five digits ("T13000Z"): each reader guesses.
    "incoming.ics|calsrv.example.com-873970198738776|end",
    "process-calendar.ics|calsrv.example.com-873970198738701|start",
    "process-incoming.ics|calsrv.example.com-873970198738704|start",
    // Weeks of the record begin on Sunday; these rules count them from
    // Monday every other week, with Sunday among their days.
    "recur-errors.ics|#0|series", "recur-errors.ics|#1|series",
    // The second-to-last weekday: the record knows the last one only.
    "recur-errors.ics|#3|series",
    // A rule with junk values: we read what is sound in it (logged), libical
    // and ical.js drop it.
    "smallcluster.ics|#0|series",
};

// Entries in a zone whose block ical.js cannot register ("America-Chicago"):
// it reads their wall times as floating ones.
const std::set<std::string> kIcalJsFloating = {"2446.ics|0981234-1234234-23",
                                               "2446.ics|calsrv.example.com-873970198738777"};

bool Known(const std::string& File, const View& Entry, size_t Place, const char* Field) {
    const std::string Key = Entry.Uid.empty() ? "#" + std::to_string(Place) : Entry.Uid;
    return kKnownDifferences.count(File + "|" + Key + "|" + Field) != 0;
}

// Compares ours with a peer's entry, field by field. A weekly series whose
// start is no day of its rule starts on the rule's first day in the record.
void ExpectSameEntry(const std::string& File, size_t Place, const View& Ours, const View& Theirs,
                     bool WithEnd, bool WithSeries) {
    SCOPED_TRACE("entry " + std::to_string(Place) + " " + Ours.Uid);
    EXPECT_EQ(Ours.Uid, Theirs.Uid);
    const bool Aligned = Ours.Start != Theirs.Start && !Theirs.Occurrences.empty() &&
                         Ours.Start == Theirs.Occurrences.front();
    if (!Aligned && !Known(File, Ours, Place, "start")) {
        EXPECT_EQ(Ours.Start, Theirs.Start);
    }
    if (WithEnd && !Aligned && !Theirs.End.empty() && !Known(File, Ours, Place, "end")) {
        EXPECT_EQ(Ours.End, Theirs.End);
    }
    if (!WithSeries || Known(File, Ours, Place, "series")) return;
    const size_t Shown = std::min(Ours.Occurrences.size(), Theirs.Occurrences.size());
    EXPECT_EQ(Ours.Occurrences.empty(), Theirs.Occurrences.empty());
    EXPECT_EQ(std::vector<std::string>(Ours.Occurrences.begin(), Ours.Occurrences.begin() + Shown),
              std::vector<std::string>(Theirs.Occurrences.begin(), Theirs.Occurrences.begin() + Shown));
}

// The entries in file order.
void ExpectSameEntries(const std::string& File, const std::vector<View>& Ours, const std::vector<View>& Theirs) {
    ASSERT_EQ(Ours.size(), Theirs.size());
    for (size_t I = 0; I < Ours.size(); ++I) ExpectSameEntry(File, I, Ours[I], Theirs[I], true, true);
}

class VcsPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kTestData)) FAIL() << "tests/data/libical is absent";
    }
};

TEST_F(VcsPeerTest, EntriesAsLibicalReadsThem) {
    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);
        for (const fs::path& File : Calendars()) {
            SCOPED_TRACE(std::string(Zone) + " " + File.filename().string());
            const Libical Peer(File);
            ExpectSameEntries(File.filename().string(), OurEntries(File), Peer.Entries());
        }
    }
}

TEST_F(VcsPeerTest, EntriesAsPythonIcalendarReadsThem) {
    if (!fs::exists(kPython)) FAIL() << "python3 is absent (scripts/install-deps.sh installs it)";
    bool Ok = false;
    RunPeer(kPython, {"-c", "import icalendar, dateutil"}, "", Ok);
    if (!Ok) FAIL() << "python3-icalendar is absent (scripts/install-deps.sh installs it)";
    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);
        std::set<std::string> Rejected;
        auto Theirs = PythonEntries(Calendars(), Rejected, Ok);
        ASSERT_TRUE(Ok) << "python3-icalendar did not run";
        EXPECT_EQ(Rejected, kPythonRejects);
        for (const fs::path& File : Calendars()) {
            const std::string Name = File.filename().string();
            SCOPED_TRACE(std::string(Zone) + " " + Name);
            if (!Rejected.count(Name)) ExpectSameEntries(Name, OurEntries(File), Theirs[Name]);
        }
    }
}

TEST_F(VcsPeerTest, EntriesAsIcalJsReadsThem) {
    if (!fs::exists(kNode)) FAIL() << "node is absent (scripts/install-deps.sh installs it)";
    if (!fs::exists(IcalJsDir() / "node_modules/ical.js"))
        FAIL() << "ical.js is absent: npm install --prefix " << IcalJsDir().string() << " ical.js@2.2.1";
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "tests/peers/ics_check.mjs", IcalJsDir() / "ics_check.mjs",
                  fs::copy_options::overwrite_existing);
    // Its wall times do not depend on the process zone: one run per file.
    std::map<fs::path, std::string> Outputs;
    for (const fs::path& File : Calendars()) {
        bool Ok = false;
        Outputs[File] = RunPeer(kNode, {(IcalJsDir() / "ics_check.mjs").string(), File.string(),
                                        std::to_string(kOccurrences)}, "", Ok);
        ASSERT_TRUE(Ok) << "ical.js cannot read " << File;
    }
    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);
        for (const fs::path& File : Calendars()) {
            SCOPED_TRACE(std::string(Zone) + " " + File.filename().string());
            const Libical Zones(File);
            const std::vector<View> Theirs = IcalJsEntries(Outputs[File]);
            // ical.js lists a file's events before its tasks: entries meet by
            // UID. Its series apply EXDATE, RDATE and changed occurrences,
            // which the calendar reader applies to our record later: those
            // series are compared with libical's above only.
            const std::vector<View> Ours = OurEntries(File), Masters = Zones.Entries();
            std::vector<bool> Used(Ours.size());
            for (const View& Their : Theirs) {
                // A UID may come several times (updates of one entry).
                auto Find = [&](bool SameStart) {
                    size_t I = 0;
                    auto Starts = [&](const View& Our) {
                        return Our.Start == Their.Start ||
                               (!Their.Occurrences.empty() && Our.Start == Their.Occurrences.front());
                    };
                    while (I < Ours.size() && (Used[I] || Ours[I].Uid != Their.Uid ||
                                               (SameStart && !Starts(Ours[I]))))
                        ++I;
                    return I;
                };
                size_t I = Find(true);
                if (I == Ours.size()) I = Find(false);
                ASSERT_LT(I, Ours.size()) << "no entry " << Their.Uid;
                Used[I] = true;
                if (!Their.Plain || kIcalJsFloating.count(File.filename().string() + "|" + Their.Uid)) {
                    EXPECT_EQ(Ours[I].Uid, Their.Uid);
                    continue;
                }
                ExpectSameEntry(File.filename().string(), I, Ours[I], Their, false,
                                I < Masters.size() && Masters[I].Plain);
            }
        }
    }
}

// --- libical's recurrence table ---------------------------------------------

std::vector<RuleCase> RuleCases() { return ReadCases(kTestData / "recur/icalrecur_test.txt"); }

// Whether the record can hold the rule: the parts it has fields for, one
// value each where it holds one, weeks that may begin on Sunday, a day of the
// month every month has, an ordinal weekday it knows (1st-4th, last).
bool Expressible(const RuleCase& Case) {
    if (Case.startsLate || Case.start.size() != 16 || Case.start[0] != ':') return false;
    std::map<std::string, std::string> Parts;
    if (!RuleParts(Case.rule, Parts)) return false;
    static const std::set<std::string> kHeld = {"FREQ",       "INTERVAL", "COUNT",    "UNTIL", "BYDAY",
                                                "BYMONTHDAY", "BYMONTH",  "BYSETPOS", "WKST"};
    for (const auto& [Key, Value] : Parts)
        if (!kHeld.count(Key) || (Key != "BYDAY" && Value.find(',') != std::string::npos)) return false;
    const std::string Freq = Parts["FREQ"], Days = Parts["BYDAY"];
    const bool Ordinal = !Days.empty() && (std::isdigit(static_cast<unsigned char>(Days[0])) || Days[0] == '-');
    if (Ordinal && (Days.find(',') != std::string::npos || (Days.rfind("-", 0) == 0 && Days.rfind("-1", 0) != 0) ||
                    Days[0] == '5'))
        return false;
    if (Parts.count("BYSETPOS")) {
        const int Position = std::atoi(Parts["BYSETPOS"].c_str());
        if (Position == 0 || Position < -1 || Position > 4 || Days.empty() || Ordinal) return false;
    }
    if (Parts.count("BYMONTHDAY")) {
        const int Day = std::atoi(Parts["BYMONTHDAY"].c_str());
        if ((Day < 1 || Day > 28) || !Days.empty()) return false;
    }
    const int Interval = Parts.count("INTERVAL") ? std::atoi(Parts["INTERVAL"].c_str()) : 1;
    if (Freq == "DAILY") return Days.empty() && !Parts.count("BYMONTH") && !Parts.count("BYMONTHDAY") &&
                                !Parts.count("BYSETPOS");
    if (Freq == "WEEKLY") {
        if (Parts.count("BYMONTH") || Parts.count("BYMONTHDAY") || Parts.count("BYSETPOS") || Ordinal) return false;
        // Weeks from Sunday split the days as weeks from WKST do when no day
        // of the rule lies before WKST in a week from Sunday.
        static const std::string kOrder = "SUMOTUWETHFRSA";
        const std::string Wkst = Parts.count("WKST") ? Parts["WKST"] : "MO";
        if (Interval == 1) return true;
        for (const std::string& Day : SplitOn(Days, ','))
            if (kOrder.find(Day) < kOrder.find(Wkst)) return false;
        return true;
    }
    const bool FirstIsStart = !Case.instances.empty() && Case.instances.front() == Case.start.substr(1);
    // A day past a month's end is that month's last day in the record; the
    // rule skips such months.
    if (Days.empty() && !Parts.count("BYMONTHDAY") && std::atoi(Case.start.substr(7, 2).c_str()) > 28)
        return false;
    if (Freq == "MONTHLY") return !Parts.count("BYMONTH") && FirstIsStart && (Days.empty() || Ordinal ||
                                                                             Parts.count("BYSETPOS"));
    if (Freq == "YEARLY") return FirstIsStart && (Days.empty() ? !Parts.count("BYSETPOS")
                                                               : Parts.count("BYMONTH") && (Ordinal || Parts.count("BYSETPOS")));
    return false;
}

// A start's wall time in the record's zone, as libical's table writes it.
std::string LocalText(const FILETIME& Utc, const mdat& Record, const VcsSettings& Settings) {
    const VcsLocalTime T = VcsLocalOf(Utc, Record, Settings);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%04d%02d%02dT%02d%02d00", T.Year, T.Month, T.Day, T.Hour, T.Minute);
    return Text;
}

TEST_F(VcsPeerTest, LibicalRuleTableThroughOurDecoder) {
    const std::vector<RuleCase> Cases = RuleCases();
    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);
        const VcsSettings Settings = ZoneSettings();
        int Expressed = 0;
        for (const RuleCase& Case : Cases) {
            if (!Expressible(Case)) continue;
            ++Expressed;
            SCOPED_TRACE(std::string(Zone) + " " + Case.comment + " " + Case.rule);
            auto Record = std::make_unique<mdat>();
            std::string StartZone;
            VcsDecodeDate(Case.start.c_str(), Settings, VcsZoneState{}, Record->StartDate, &StartZone);
            // The table's floating starts are wall times of the job's clock to
            // the reader, and their series repeat on it.
            VcsCopy(Record->TimeZoneName, sizeof Record->TimeZoneName, StartZone, sizeof Record->TimeZoneName - 1);
            Record->EndDate = Record->StartDate;
            com_OffsetFileTimeVal(&Record->EndDate, 30);
            // libical reads a floating UNTIL by its digits, as the start.
            VcsDecodeRRule(Case.rule.c_str(), *Record, Settings, VcsZoneState{});
            std::vector<FILETIME> Starts;
            static std::vector<FILETIME>* Collected;
            Collected = &Starts;
            int Count = 0;
            com_ExpandRecur(Record.get(), [](mdat* R, const char*, const char*, int) {
                Collected->push_back(R->StartDate);
                return Collected->size() >= 400 ? OUTPUT_STOP_JOB : 0;
            }, 0, &Count, -1, "/nonexistent/");
            std::vector<std::string> Ours;
            for (const FILETIME& Start : Starts) Ours.push_back(LocalText(Start, *Record, Settings));
            const size_t Shown = std::min(Ours.size(), Case.instances.size());
            if (Record->EndType != RECUR_END_NEVER) {
                EXPECT_EQ(Ours.size(), Case.instances.size());
            }
            EXPECT_EQ(std::vector<std::string>(Ours.begin(), Ours.begin() + Shown),
                      std::vector<std::string>(Case.instances.begin(), Case.instances.begin() + Shown));
        }
        EXPECT_GE(Expressed, 15) << "the table's expressible rules were not found";
    }
}

// Python's zoneinfo gives the standard offset of every IANA name of the zone
// table: the smaller of its January and July offsets (daylight time moves
// clocks forward, and Dublin's winter time counts as daylight time there).
TEST(VcsZonePeer, TableOffsetsAsZoneinfoGivesThem) {
    if (!fs::exists(kPython)) FAIL() << "python3 is absent (scripts/install-deps.sh installs it)";
    std::ifstream Table(fs::path(VELMORA_SOURCE_DIR) / "data/calendar_zone_names.tsv");
    std::vector<std::string> Names;
    for (std::string Line; std::getline(Table, Line);) {
        const std::vector<std::string> Fields = SplitOn(Line, '\t');
        if (Line.rfind("#", 0) != 0 && Fields.size() == 4 && Fields[0] == "exact" &&
            Fields[1].find('/') != std::string::npos)
            Names.push_back(Fields[1]);
    }
    ASSERT_GT(Names.size(), 50u);
    const std::string Script =
        "import datetime, sys, zoneinfo\n"
        "for name in sys.stdin.read().split('\\n'):\n"
        "    try:\n"
        "        zone = zoneinfo.ZoneInfo(name)\n"
        "    except (zoneinfo.ZoneInfoNotFoundError, ValueError):\n"
        "        print(name + '\\t-'); continue\n"
        "    offsets = [datetime.datetime(2024, m, 15, tzinfo=zone).utcoffset() for m in (1, 7)]\n"
        "    print(name + '\\t' + str(int(min(offsets).total_seconds() // 60)))\n";
    std::string Input;
    for (const std::string& Name : Names) Input += (Input.empty() ? "" : "\n") + Name;
    bool Ok = false;
    const std::string Output = RunPeer(kPython, {"-c", Script}, Input, Ok);
    ASSERT_TRUE(Ok);
    int Checked = 0;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);) {
        const std::vector<std::string> Fields = SplitOn(Line, '\t');
        ASSERT_EQ(Fields.size(), 2u) << Line;
        if (Fields[1] == "-") continue;  // not an IANA name: a misspelling calendars carry
        const auto Answer = VcsLookupZone(Fields[0]);
        ASSERT_TRUE(Answer.has_value()) << Fields[0];
        EXPECT_EQ(Answer->OffsetMinutes, std::atoi(Fields[1].c_str())) << Fields[0];
        ++Checked;
    }
    EXPECT_GT(Checked, 50);
}

}  // namespace
