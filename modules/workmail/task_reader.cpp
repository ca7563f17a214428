/*
 * Turns the tasks of an EWS task folder into task records. ReadTaskFolder lists the folder's item
 * ids, then ReadTask fetches each GetItem answer into task.xml in the work directory, fills the
 * shared run.Record through ParseTaskItem and GetItemAttachments, and hands the record on. The
 * record is reset before each task, so no field of one task carries into the next. A recurring
 * task is kept as one task, and both its text and the log say how it repeated.
 */
#include "task_reader.h"

#include "answer_readers.h"
#include "ews_dates.h"
#include "impersonation_token.h"
#include "item_attachments.h"
#include "item_routines.h"
#include "mail_reader.h"
#include "soap_envelope.h"
#include "workmail_settings.h"

#include "codec_options.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

namespace {


// The repeat kinds by recurrence element; the last one the text names wins.
const struct {
    const char* element;
    const char* kind;
} kRepeats[] = {
    {"WeeklyRecurrence", "weekly"},           {"RelativeYearlyRecurrence", "yearly"},
    {"AbsoluteYearlyRecurrence", "yearly"},   {"RelativeMonthlyRecurrence", "monthly"},
    {"AbsoluteMonthlyRecurrence", "monthly"}, {"DailyRecurrence", "daily"},
    {"DailyRegeneration", "daily"},           {"WeeklyRegeneration", "weekly"},
    {"MonthlyRegeneration", "monthly"},       {"YearlyRegeneration", "yearly"},
};


// The buffer starts as Cap zero bytes and the string is cut at its first NUL, so a missing element
// gives an empty string. With the default Cap, at most 1000 bytes of text fit.
std::string TaskText(const char* Answer, const char* Element, size_t Cap = 1001) {
    std::string out(Cap, '\0');
    GetElementText(Answer, Element, out.data(), out.size(), nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// An absent element leaves Out as it was, which in ReadTask is the value com_ResetObject left.
void ReadDate(const char* Answer, const char* Element, FILETIME* Out) {
    const std::string text = TaskText(Answer, Element);
    if (!text.empty()) ParseEwsDate(text.c_str(), Out);
}

// One task; false when the folder ends.
bool ReadTask(FolderRun& run, const ItemId& Item, int Number) {
    CheckTokenExpiry();
    // Cleared first, because every task of the run shares this one record.
    com_ResetObject(run.Record);
    // A task that cannot be fetched is reported; the folder goes on.
    std::string text;
    const int fetched = FetchItemText(Item, std::string(run.WorkDir) + "task.xml", "task entry", &text);
    // Any fetch result other than ITEM_CONVERTED goes to ReportItem, and its answer decides
    // whether the folder goes on.
    if (fetched != ITEM_CONVERTED) return ReportItem(run, fetched);
    ParseTaskItem(text.c_str(), run.Record, run.WorkDir);
    GetItemAttachments(text.c_str(), run.Record, run.WorkDir);
    if (gLogSubject) com_Log("Exchange task: %s", run.Record->ApptTitle);
    // A start date that com_Check_MaxTaskDate rejects is reported as out of range instead of being
    // handed on.
    if (!com_Check_MaxTaskDate(&run.Record->StartDate)) return ReportItem(run, ITEM_OUT_OF_RANGE);
    return HandOnItem(run, OBJ_TASK, Number, "Tasks");
}

}  // namespace

int ParseTaskItem(const char* Answer, mdat* Record, const char* WorkDir) {
    const std::string subject = TaskText(Answer, "Subject");
    CopyFieldNamingCut(Record->ApptTitle, sizeof Record->ApptTitle, subject.c_str(), "Subject", subject.c_str());
    ReadDate(Answer, "StartDate", &Record->StartDate);
    ReadDate(Answer, "DueDate", &Record->EndDate);
    ReadDate(Answer, "CompleteDate", &Record->CompleteDate);
    ReadDate(Answer, "ReminderDueBy", &Record->ReminderTime);
    // The reminder fields are set only when ReminderIsSet reads "true" in any letter case; a
    // period that is not a number becomes 0 through atoi.
    if (strcasecmp(TaskText(Answer, "ReminderIsSet").c_str(), "true") == 0) {
        Record->Reminder = 1;
        Record->Reminder_Period = std::atoi(TaskText(Answer, "ReminderMinutesBeforeStart").c_str());
    }
    // Clamped after atoi: "150" gives 100, "-5" gives 0 and a missing element gives 0.
    Record->percent = std::clamp(std::atoi(TaskText(Answer, "PercentComplete").c_str()), 0, 100);
    Record->Private = TaskText(Answer, "Sensitivity") == "Private" ? 1 : 0;
    Record->Importance = ImportanceOfName(TaskText(Answer, "Importance"));
    // The status keeps a completed task completed.
    const std::string status = TaskText(Answer, "Status");
    // The status number is the name's index plus one, so "Completed" gives 3; a name not in
    // kStatusNames leaves TaskStatus as it was.
    for (int i = 0; i < 5; ++i)
        if (status == kStatusNames[i]) Record->TaskStatus = i + 1;
    // The text whole, as the task holds it.
    std::string body = BodyTextOf(Answer);
    if (strcasecmp(TaskText(Answer, "IsRecurring").c_str(), "true") == 0) {
        const char* kind = nullptr;
        // Each element is searched for in the whole answer, and a later table row overwrites kind.
        // An answer naming both WeeklyRecurrence and DailyRegeneration gives "daily".
        for (const auto& r : kRepeats)
            if (com_FindNoCase(Answer, r.element, 0)) kind = r.kind;
        // When no known element is found, the note is left out and the log calls the task only
        // recurring.
        if (kind)
            body += std::string("\nPLEASE NOTE: This task was originally recurring, but this conversion is not "
                                "supported.\nThis task repeats on a ") + kind + " basis.\n";
        // The series arrives as one task: said in the log, not only in its text.
        com_Log("VL Warning: task \"%s\" repeats on a %s basis; it is converted as one task, its text says so",
                Record->ApptTitle, kind ? kind : "recurring");
    }
    // Notes are written only when there is text, counting the repeat note.
    if (!body.empty()) com_WriteNotes(Record, body.c_str(), WorkDir);
    ParseCategories(Answer, Record);
    Record->ApptType = 5;
    return 1;
}

// Items are numbered from 1 in listing order; the loop stops at the first task for which ReadTask
// returns false.
void ReadTaskFolder(FolderRun& run, const EwsFolder& Folder) {
    std::vector<ItemId> items;
    // A listing that failed midway still gives the items of its pages.
    ListItemIds(Folder, run.WorkDir, "", &items);
    for (size_t i = 0; i < items.size(); ++i)
        if (!ReadTask(run, items[i], static_cast<int>(i) + 1)) break;
}
