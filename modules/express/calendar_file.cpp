#include "calendar_file.h"

#include "rfc822_reader.h"
#include "vcs_text.h"
#include "velcore.h"

#include <cerrno>
#include <filesystem>

namespace {

// A calendar sent as mail: its calendar parts are read from the raw text, so
// no writer stores them again; the other files count as attachments.
bool MarkCalendarParts(FILE* in, CalendarRun& run, const VcsSettings& settings) {
    mdat& record = *run.record;
    Parse_RFC822_Msg(in, &record, run.workDir.c_str(), "", 1);
    if (settings.debug) com_Log("debug: after Parse_RFC822");
    bool calendar = false;
    for (int i = 0; i < record.nparts; ++i) {
        mdat_part* part = record.PartList[i];
        if (!part) continue;
        const std::string name = part->PartName;
        if (ContainsNoCase(name, ".vcs") || ContainsNoCase(name, ".ics")) {
            part->PartType = PART_SKIP;
            calendar = true;
        } else if (part->PartType == PART_FILE) {
            ++run.attachCount;
        }
    }
    return calendar;
}

std::string SourceBase(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (const char* extension : {".vcal", ".vcs"}) {
        const size_t at = name.find(extension);
        if (at != std::string::npos) name.erase(at);
    }
    return name;
}

}  // namespace

void ReportFileDamage(const std::string& path, VcsFileState& file, const VcsLineReader& reader,
                      CalendarRun& run) {
    // A calendar file is one calendar or more, each ending with its end line,
    // or entries alone (some tools leave the calendar around them out): a
    // calendar begun and not ended lost its end and what came before it, and
    // a file with neither a calendar nor an entry holds nothing of one (it
    // is empty, or cut in its first line). A calendar sent as mail may be
    // encoded, its lines out of sight.
    const std::string ends = "the file ends after line " + std::to_string(reader.LinesRead());
    if (file.CalendarOpen)
        file.Damage.push_back(ends + " without END:VCALENDAR");
    else if (!file.Mail && !file.CalendarEnded && !file.EntrySeen)
        file.Damage.push_back(ends + " without a calendar or an entry");
    file.CalendarOpen = false;
    for (const std::string& damage : file.Damage) {
        com_Log("VL Error: calendar file %s, %s: entries there may be lost", path.c_str(), damage.c_str());
        com_ResetObject(run.record);
        VcsCopy(run.record->ApptTitle, sizeof run.record->ApptTitle, damage, sizeof run.record->ApptTitle - 1);
        run.Report(ITEM_FAILED);
    }
    file.Damage.clear();
    com_ResetObject(run.record);
}

bool ContainsNoCase(const std::string& text, const char* pattern) {
    return com_FindNoCase(text.c_str(), pattern, 0) != nullptr;
}

CalendarFileOpen OpenCalendarFile(const std::string& path, const char* logLabel, CalendarRun& run,
                                  VcsSettings& settings, VcsFileState& file, FILE** in) {
    *in = std::fopen(path.c_str(), "rb");
    if (!*in) {
        com_Log("VL Warning: fopen on file %s, error %d", path.c_str(), errno);
        return CalendarFileOpen::CannotOpen;
    }
    com_Log("%s %s", logLabel, path.c_str());
    com_ResetObject(run.record);
    if (ContainsNoCase(path, ".eml")) {
        const bool calendar = MarkCalendarParts(*in, run, settings);
        if (!calendar) {
            com_Log("VL Info: skipping non-calendar .eml file");
            run.Report(ITEM_SKIPPED);
            com_Deallocate(run.record, run.workDir.c_str());
            std::fclose(*in);
            *in = nullptr;
            return CalendarFileOpen::NoCalendar;
        }
        std::rewind(*in);
    }
    file.SourceBase = SourceBase(path);
    file.Mail = ContainsNoCase(path, ".eml");
    const int first = std::getc(*in);
    const int second = std::getc(*in);
    if (first == 0xEF && second == 0xBB) settings.utf8 = true;
    std::rewind(*in);
    return CalendarFileOpen::Ok;
}
