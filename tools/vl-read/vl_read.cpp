// vl-read entries FILE [N]: reads a vCalendar or iCalendar file with the
// calendar entry parser and prints each entry as one JSON object a line: UID,
// title, UTC start and end, all-day flag, zone, recurrence fields, attendees
// and the first N occurrences (default 10) as velcore expands the series.
//
// vl-read calendar|tasks|unison SOURCE [CABUNDLE]: runs that reader over a
// source (a file, a pattern, an "URL|user|password" text) and prints each
// record handed on, with its breakouts, and each status reported, one JSON
// object a line; the log goes to standard error.
//
// Part files of attachments go to a private temporary directory that is
// removed afterwards.
#include "calendar_reader.h"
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

std::string DateText(const FILETIME& Date) {
    if (com_DateIsNull(&Date)) return "";
    char Text[32];
    com_FileTimeToText(&Date, Text, sizeof Text);
    return Text;
}

struct Occurrences {
    std::vector<std::string> Starts;
    size_t Limit = 0;
};
Occurrences* gOccurrences = nullptr;

int CollectOccurrence(mdat* Record, const char*, const char*, int) {
    gOccurrences->Starts.push_back(DateText(Record->StartDate));
    return gOccurrences->Starts.size() >= gOccurrences->Limit ? OUTPUT_STOP_JOB : 0;
}

cJSON* RecurrenceJson(const mdat& Record) {
    cJSON* Out = cJSON_CreateObject();
    cJSON_AddNumberToObject(Out, "type", Record.Recur_Type);
    cJSON_AddNumberToObject(Out, "interval", Record.Interval);
    cJSON_AddNumberToObject(Out, "days_of_week", Record.DaysOfWeek);
    cJSON_AddNumberToObject(Out, "index", Record.Index);
    cJSON_AddNumberToObject(Out, "month", Record.Month);
    cJSON_AddNumberToObject(Out, "day", Record.Day);
    cJSON_AddNumberToObject(Out, "end_type", Record.EndType);
    cJSON_AddNumberToObject(Out, "occurrences", Record.Occurrences);
    cJSON_AddStringToObject(Out, "until", DateText(Record.RecurEnd).c_str());
    cJSON_AddStringToObject(Out, "rrule", Record.RRuleText);
    return Out;
}

cJSON* EntryJson(mdat& Record, const VcsEntry& Entry, const VcsFileState& File, size_t Limit,
                 const char* WorkDir) {
    cJSON* Out = cJSON_CreateObject();
    cJSON_AddStringToObject(Out, "uid", Entry.Uid.c_str());
    cJSON_AddStringToObject(Out, "series_uid", Entry.Fuid.c_str());
    cJSON_AddStringToObject(Out, "recurrence_id", DateText(Entry.RecurrenceId).c_str());
    cJSON_AddStringToObject(Out, "kind", Entry.TodoMarker == kVcsTodo ? "todo" : "event");
    cJSON_AddStringToObject(Out, "title", Record.ApptTitle);
    cJSON_AddStringToObject(Out, "location", Record.Location);
    cJSON_AddStringToObject(Out, "start", DateText(Record.StartDate).c_str());
    cJSON_AddStringToObject(Out, "end", DateText(Record.EndDate).c_str());
    cJSON_AddNumberToObject(Out, "all_day", Record.AllDay);
    cJSON_AddStringToObject(Out, "time_zone", Record.TimeZoneName);
    cJSON_AddNumberToObject(Out, "reminder", Record.Reminder);
    cJSON_AddNumberToObject(Out, "reminder_period", Record.Reminder_Period);
    cJSON_AddStringToObject(Out, "exdates", File.ExDates.c_str());
    cJSON_AddItemToObject(Out, "recurrence", RecurrenceJson(Record));
    cJSON* Attendees = cJSON_AddArrayToObject(Out, "attendees");
    for (int I = 0; I < Record.nrecip; ++I) {
        const mdat_recip* Recip = Record.RecipList[I];
        cJSON* One = cJSON_CreateObject();
        cJSON_AddStringToObject(One, "name", Recip->RecipName);
        cJSON_AddStringToObject(One, "email", Recip->RecipEmail);
        cJSON_AddNumberToObject(One, "type", Recip->RecipType);
        cJSON_AddNumberToObject(One, "status", Recip->RecipStatus);
        cJSON_AddItemToArray(Attendees, One);
    }
    Occurrences Found;
    Found.Limit = Limit;
    if (Limit > 0 && Record.Recur_Type != RECUR_NONE) {
        gOccurrences = &Found;
        int Count = 0;
        com_ExpandRecur(&Record, CollectOccurrence, 0, &Count, -1, WorkDir);
        gOccurrences = nullptr;
    }
    cJSON* List = cJSON_AddArrayToObject(Out, "occurrences");
    for (const std::string& Start : Found.Starts) cJSON_AddItemToArray(List, cJSON_CreateString(Start.c_str()));
    return Out;
}

bool gPrintFailed = false;

void PrintJson(cJSON* json) {
    char* text = cJSON_PrintUnformatted(json);
    if (!text || std::printf("%s\n", text) < 0) gPrintFailed = true;
    cJSON_free(text);
    cJSON_Delete(json);
}

int PrintRecord(mdat* record, const char*, const char*, int itemIndex) {
    cJSON* out = cJSON_CreateObject();
    cJSON_AddNumberToObject(out, "item", itemIndex);
    cJSON_AddNumberToObject(out, "object_type", record->ObjectType);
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

int PrintStatus(mdat* record, const char*, int itemStatus, int*, int*, int*) {
    cJSON* out = cJSON_CreateObject();
    cJSON_AddNumberToObject(out, "status", itemStatus);
    cJSON_AddStringToObject(out, "title", record ? record->ApptTitle : "");
    PrintJson(out);
    return 0;
}

int RunReader(const std::string& kind, const std::string& source, const std::string& caBundle,
              const std::string& workDir) {
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/stderr");
    CalendarSwitches switches;
    SetMachineZone(switches.vcs);
    switches.caBundle = caBundle;
    auto record = std::make_unique<mdat>();
    CalendarRun run;
    run.record = record.get();
    run.outputMsg = PrintRecord;
    run.statusMsg = PrintStatus;
    run.workDir = workDir;
    if (kind == "calendar") ReadCalendar(source, run, switches);
    else if (kind == "tasks") ReadTasks(source, run, switches);
    else ReadUnisonFile(source, run, switches);
    com_Deallocate(record.get(), workDir.c_str());
    return gPrintFailed ? 1 : 0;
}

bool IsReaderKind(const char* kind) {
    return std::strcmp(kind, "calendar") == 0 || std::strcmp(kind, "tasks") == 0 ||
           std::strcmp(kind, "unison") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool entries = argc >= 3 && argc <= 4 && std::strcmp(argv[1], "entries") == 0;
    const bool reader = argc >= 3 && argc <= 4 && IsReaderKind(argv[1]);
    if (!entries && !reader) {
        std::fprintf(stderr, "usage: vl-read entries FILE [N]\n"
                             "       vl-read calendar|tasks|unison SOURCE [CABUNDLE]\n");
        return 2;
    }
    std::string Template = (std::filesystem::temp_directory_path() / "vl-read.XXXXXX").string();
    if (!mkdtemp(Template.data())) {
        std::fprintf(stderr, "vl-read: cannot create a work directory\n");
        return 1;
    }
    const std::string WorkDir = Template + "/";
    if (reader) {
        int status = RunReader(argv[1], argv[2], argc == 4 ? argv[3] : "", WorkDir);
        std::error_code ignored;
        std::filesystem::remove_all(Template, ignored);
        if (std::fflush(stdout) != 0) status = 1;
        return status;
    }
    const size_t Limit = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 10;
    FILE* In = std::fopen(argv[2], "rb");
    if (!In) {
        std::fprintf(stderr, "vl-read: cannot open %s\n", argv[2]);
        std::error_code ignored;
        std::filesystem::remove_all(Template, ignored);
        return 1;
    }

    VcsSettings Settings;
    SetMachineZone(Settings);
    VcsFileState File;
    File.SourceBase = std::filesystem::path(argv[2]).stem().string();
    VcsLineReader Reader(In, Settings);
    auto Record = std::make_unique<mdat>();
    VcsEntry Entry;
    int Status = 0;
    while (parse_vcs_entry(Reader, Record.get(), WorkDir.c_str(), Entry, File, Settings, true) == 0) {
        cJSON* Json = EntryJson(*Record, Entry, File, Limit, WorkDir.c_str());
        char* Text = cJSON_PrintUnformatted(Json);
        if (!Text || std::printf("%s\n", Text) < 0) Status = 1;
        cJSON_free(Text);
        cJSON_Delete(Json);
        File.ExDates.clear();
        File.ExDateZone.clear();
        com_Deallocate(Record.get(), WorkDir.c_str());
    }
    std::fclose(In);
    std::error_code Ignored;
    std::filesystem::remove_all(Template, Ignored);
    if (std::fflush(stdout) != 0) Status = 1;
    return Status;
}
