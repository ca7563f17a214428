// vl-read entries FILE [N]: reads a vCalendar or iCalendar file with the
// calendar entry parser and prints each entry as one JSON object a line: UID,
// title, UTC start and end, all-day flag, zone, recurrence fields, attendees
// and the first N occurrences (default 10) as velcore expands the series.
//
// vl-read calendar|tasks|unison|contacts SOURCE [CABUNDLE]: runs that reader
// over a source (a file, a pattern, an "URL|user|password" text; for
// contacts a CSV or NK2 file) and prints each record handed on, with its
// breakouts or list members, and each status reported, one JSON object a
// line; the log goes to standard error.
//
// Part files of attachments go to a private temporary directory that is
// removed afterwards.
#include "calendar_reader.h"
#include "contact_reader.h"
#include "program_usage.h"
#include "task_reader.h"
#include "unison_reader.h"
#include "vcs_entry.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A null date becomes "", so JSON fields stay strings.
std::string DateText(const FILETIME& date) {
    if (com_DateIsNull(&date)) return "";
    char text[32];
    com_FileTimeToText(&date, text, sizeof text);
    return text;
}

// Start dates of a series' occurrences, collected until limit is reached.
struct Occurrences {
    std::vector<std::string> starts;
    size_t limit = 0;
};
// CollectOccurrence has no context argument, so this global points at the current collection only
// while com_ExpandRecur runs.
Occurrences* gOccurrences = nullptr;

int CollectOccurrence(mdat* record, const char*, const char*, int) {
    gOccurrences->starts.push_back(DateText(record->StartDate));
    // With limit 10, the tenth occurrence returns OUTPUT_STOP_JOB and the expansion stops with ten
    // starts.
    return gOccurrences->starts.size() >= gOccurrences->limit ? OUTPUT_STOP_JOB : 0;
}

// The recurrence fields of a record as they stand, the RRULE text included.
cJSON* RecurrenceJson(const mdat& record) {
    cJSON* out = cJSON_CreateObject();
    cJSON_AddNumberToObject(out, "type", record.Recur_Type);
    cJSON_AddNumberToObject(out, "interval", record.Interval);
    cJSON_AddNumberToObject(out, "days_of_week", record.DaysOfWeek);
    cJSON_AddNumberToObject(out, "index", record.Index);
    cJSON_AddNumberToObject(out, "month", record.Month);
    cJSON_AddNumberToObject(out, "day", record.Day);
    cJSON_AddNumberToObject(out, "end_type", record.EndType);
    cJSON_AddNumberToObject(out, "occurrences", record.Occurrences);
    cJSON_AddStringToObject(out, "until", DateText(record.RecurEnd).c_str());
    cJSON_AddStringToObject(out, "rrule", record.RRuleText);
    return out;
}

// Builds one entry's JSON from the parsed record, the entry's identifiers and the file state's
// EXDATE text. It expands up to limit occurrences for entries that recur.
cJSON* EntryJson(mdat& record, const VcsEntry& entry, const VcsFileState& file, size_t limit,
                 const char* workDir) {
    cJSON* out = cJSON_CreateObject();
    cJSON_AddStringToObject(out, "uid", entry.Uid.c_str());
    cJSON_AddStringToObject(out, "series_uid", entry.Fuid.c_str());
    cJSON_AddStringToObject(out, "recurrence_id", DateText(entry.RecurrenceId).c_str());
    cJSON_AddStringToObject(out, "kind", entry.TodoMarker == kVcsTodo ? "todo" : "event");
    cJSON_AddStringToObject(out, "title", record.ApptTitle);
    cJSON_AddStringToObject(out, "location", record.Location);
    cJSON_AddStringToObject(out, "start", DateText(record.StartDate).c_str());
    cJSON_AddStringToObject(out, "end", DateText(record.EndDate).c_str());
    cJSON_AddNumberToObject(out, "all_day", record.AllDay);
    cJSON_AddStringToObject(out, "time_zone", record.TimeZoneName);
    cJSON_AddNumberToObject(out, "reminder", record.Reminder);
    cJSON_AddNumberToObject(out, "reminder_period", record.Reminder_Period);
    // ExDates belongs to the file state, which main clears after each entry so that the next one
    // does not inherit it.
    cJSON_AddStringToObject(out, "exdates", file.ExDates.c_str());
    cJSON_AddItemToObject(out, "recurrence", RecurrenceJson(record));
    cJSON* attendees = cJSON_AddArrayToObject(out, "attendees");
    for (int i = 0; i < record.nrecip; ++i) {
        const mdat_recip* recip = record.RecipList[i];
        cJSON* one = cJSON_CreateObject();
        cJSON_AddStringToObject(one, "name", recip->RecipName);
        cJSON_AddStringToObject(one, "email", recip->RecipEmail);
        cJSON_AddNumberToObject(one, "type", recip->RecipType);
        cJSON_AddNumberToObject(one, "status", recip->RecipStatus);
        cJSON_AddItemToArray(attendees, one);
    }
    Occurrences found;
    found.limit = limit;
    // The limit > 0 guard is needed. With limit 0, CollectOccurrence would still push one start
    // before 0 >= 0 stopped the expansion.
    if (limit > 0 && record.Recur_Type != RECUR_NONE) {
        gOccurrences = &found;
        int count = 0;
        com_ExpandRecur(&record, CollectOccurrence, 0, &count, -1, workDir);
        gOccurrences = nullptr;
    }
    cJSON* list = cJSON_AddArrayToObject(out, "occurrences");
    for (const std::string& start : found.starts) cJSON_AddItemToArray(list, cJSON_CreateString(start.c_str()));
    return out;
}

// Once set, this stays set for the rest of the run and makes RunReader return 1.
bool gPrintFailed = false;

// Takes ownership of json and deletes it. A failure to print or write only sets gPrintFailed.
void PrintJson(cJSON* json) {
    char* text = cJSON_PrintUnformatted(json);
    if (!text || std::printf("%s\n", text) < 0) gPrintFailed = true;
    cJSON_free(text);
    cJSON_Delete(json);
}

// Contact fields, and the members of a distribution list taken from the recipient list.
void AddContact(cJSON* out, const mdat& record) {
    cJSON_AddNumberToObject(out, "entry_type", record.entry_type);
    cJSON_AddStringToObject(out, "first_name", record.FirstName);
    cJSON_AddStringToObject(out, "last_name", record.LastName);
    cJSON_AddStringToObject(out, "email", record.Email);
    cJSON_AddStringToObject(out, "company", record.Company);
    cJSON_AddStringToObject(out, "title", record.ApptTitle);
    cJSON* members = cJSON_AddArrayToObject(out, "members");
    for (int i = 0; i < record.nrecip; ++i) {
        cJSON* one = cJSON_CreateObject();
        cJSON_AddStringToObject(one, "name", record.RecipList[i]->RecipName);
        cJSON_AddStringToObject(one, "email", record.RecipList[i]->RecipEmail);
        cJSON_AddItemToArray(members, one);
    }
}

// Reader callback. Contacts print only their contact fields; other records print appointment
// fields, recurrence and breakouts. It always returns 0, never OUTPUT_STOP_JOB, so the reader goes
// on.
int PrintRecord(mdat* record, const char*, const char*, int itemIndex) {
    cJSON* out = cJSON_CreateObject();
    cJSON_AddNumberToObject(out, "item", itemIndex);
    cJSON_AddNumberToObject(out, "object_type", record->ObjectType);
    if (record->ObjectType == OBJ_CONTACT) {
        AddContact(out, *record);
        PrintJson(out);
        return 0;
    }
    cJSON_AddStringToObject(out, "title", record->ApptTitle);
    cJSON_AddStringToObject(out, "location", record->Location);
    cJSON_AddStringToObject(out, "start", DateText(record->StartDate).c_str());
    cJSON_AddStringToObject(out, "end", DateText(record->EndDate).c_str());
    cJSON_AddNumberToObject(out, "appt_type", record->ApptType);
    cJSON_AddItemToObject(out, "recurrence", RecurrenceJson(*record));
    cJSON* breakouts = cJSON_AddArrayToObject(out, "breakouts");
    for (int i = 0; i < record->breakouts; ++i) {
        const mdat_breakout* breakout = record->BreakoutList[i];
        cJSON* one = cJSON_CreateObject();
        cJSON_AddNumberToObject(one, "type", breakout->BoType);
        cJSON_AddStringToObject(one, "original", DateText(breakout->BoOrig).c_str());
        cJSON_AddStringToObject(one, "start", DateText(breakout->BoStart).c_str());
        cJSON_AddStringToObject(one, "end", DateText(breakout->BoEnd).c_str());
        cJSON_AddItemToArray(breakouts, one);
    }
    PrintJson(out);
    return 0;
}

// The record may be null, in which case the title is printed as "".
int PrintStatus(mdat* record, const char*, int itemStatus, int*, int*, int*) {
    cJSON* out = cJSON_CreateObject();
    cJSON_AddNumberToObject(out, "status", itemStatus);
    cJSON_AddStringToObject(out, "title", record ? record->ApptTitle : "");
    PrintJson(out);
    return 0;
}

// Sets the work directory and sends the master log to standard error before running the chosen
// reader. Any kind other than calendar, tasks and contacts runs the unison reader, and
// IsReaderKind limits the kinds main accepts. Only ReadContacts returns an answer, so only
// contacts' answer feeds the exit status here.
int RunReader(const std::string& kind, const std::string& source, const std::string& caBundle,
              const std::string& workDir) {
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/stderr");
    CalendarSwitches switches;
    // Entries without a zone are read in this machine's time zone.
    SetMachineZone(switches.vcs);
    switches.caBundle = caBundle;
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), PrintRecord, PrintStatus, workDir);
    int answer = 0;
    if (kind == "calendar") {
        ReadCalendar(source, run, switches);
    } else if (kind == "tasks") {
        ReadTasks(source, run, switches);
    } else if (kind == "contacts") {
        ContactSwitches contactSwitches;
        // Contacts are read with no pause between records.
        contactSwitches.pauseMilliseconds = 0;
        answer = ReadContacts(source, run, contactSwitches, switches);
    } else {
        ReadUnisonFile(source, run, switches);
    }
    // Frees what the last record still holds, under the same work directory.
    com_Deallocate(record.get(), workDir.c_str());
    return gPrintFailed || answer != 0 ? 1 : 0;
}

bool IsReaderKind(const char* kind) {
    return std::strcmp(kind, "calendar") == 0 || std::strcmp(kind, "tasks") == 0 ||
           std::strcmp(kind, "unison") == 0 || std::strcmp(kind, "contacts") == 0;
}

}  // namespace

const char* const kUsage =
    "usage: vl-read entries FILE [N]\n"
    "       vl-read calendar|tasks|unison|contacts SOURCE [CABUNDLE]\n"
    "entries: each entry of a vCalendar or iCalendar file (and its first N\n"
    "occurrences) as JSON, one a line. calendar, tasks, unison, contacts: each\n"
    "record a reader hands on from SOURCE (a file, a pattern, or an HTTP source\n"
    "URL|user|password) as JSON, one a line; the log goes to standard error.\n";

int main(int argc, char** argv) {
    // Both forms take two or three operands after the program name.
    const bool entriesAsked = argc >= 3 && argc <= 4 && std::strcmp(argv[1], "entries") == 0;
    const bool readerAsked = argc >= 3 && argc <= 4 && IsReaderKind(argv[1]);
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (!entriesAsked && !readerAsked) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A private directory from mkdtemp keeps parallel runs from sharing part files.
    std::string dirTemplate = (std::filesystem::temp_directory_path() / "vl-read.XXXXXX").string();
    if (!mkdtemp(dirTemplate.data())) {
        std::fprintf(stderr, "vl-read: cannot create a work directory\n");
        return 1;
    }
    const std::string workDir = dirTemplate + "/";
    if (readerAsked) {
        // The CA bundle is optional and passed as "" when absent.
        int status = RunReader(argv[1], argv[2], argc == 4 ? argv[3] : "", workDir);
        std::error_code ignored;
        // The work directory is removed whatever the reader returned.
        std::filesystem::remove_all(dirTemplate, ignored);
        // A buffered write that fails only at flush still makes the exit status 1.
        if (std::fflush(stdout) != 0) status = 1;
        return status;
    }
    // A non-numeric N such as "abc" parses as 0, which lists no occurrences.
    const size_t limit = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 10;
    FILE* in = std::fopen(argv[2], "rb");
    if (!in) {
        std::fprintf(stderr, "vl-read: cannot open %s\n", argv[2]);
        std::error_code ignored;
        std::filesystem::remove_all(dirTemplate, ignored);
        return 1;
    }

    VcsSettings settings;
    SetMachineZone(settings);
    VcsFileState file;
    // The base name without its extension, so "/tmp/cal.ics" gives "cal".
    file.SourceBase = std::filesystem::path(argv[2]).stem().string();
    VcsLineReader reader(in, settings);
    auto record = std::make_unique<mdat>();
    VcsEntry entry;
    int status = 0;
    // Entries are parsed one at a time into the same record until the parser returns nonzero.
    while (parse_vcs_entry(reader, record.get(), workDir.c_str(), entry, file, settings, true) == 0) {
        cJSON* json = EntryJson(*record, entry, file, limit, workDir.c_str());
        char* text = cJSON_PrintUnformatted(json);
        if (!text || std::printf("%s\n", text) < 0) status = 1;
        cJSON_free(text);
        cJSON_Delete(json);
        // These are cleared per entry so that the next entry starts without the previous one's
        // exception dates.
        file.ExDates.clear();
        file.ExDateZone.clear();
        // Releasing the record, and its part files, after each entry lets it be reused for the
        // next one.
        com_Deallocate(record.get(), workDir.c_str());
    }
    std::fclose(in);
    std::error_code ignored;
    std::filesystem::remove_all(dirTemplate, ignored);
    // The output is flushed before returning, so a late write error still changes the exit status.
    if (std::fflush(stdout) != 0) status = 1;
    return status;
}
