// vl-read entries FILE [N]: reads a vCalendar or iCalendar file with the
// calendar entry parser and prints each entry as one JSON object a line: UID,
// title, UTC start and end, all-day flag, zone, recurrence fields, attendees
// and the first N occurrences (default 10) as velcore expands the series.
// Part files of attachments go to a private temporary directory that is
// removed afterwards.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || std::strcmp(argv[1], "entries") != 0) {
        std::fprintf(stderr, "usage: vl-read entries FILE [N]\n");
        return 2;
    }
    const size_t Limit = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 10;
    FILE* In = std::fopen(argv[2], "rb");
    if (!In) {
        std::fprintf(stderr, "vl-read: cannot open %s\n", argv[2]);
        return 1;
    }
    std::string Template = (std::filesystem::temp_directory_path() / "vl-read.XXXXXX").string();
    if (!mkdtemp(Template.data())) {
        std::fprintf(stderr, "vl-read: cannot create a work directory\n");
        std::fclose(In);
        return 1;
    }
    const std::string WorkDir = Template + "/";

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
