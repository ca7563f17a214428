/*
 * Creates one EWS task from a task record. WriteTaskRequest writes a CreateItem request holding
 * one t:Task to task-in.xml in the work directory. SendCreateItem sends it and reads the outcome
 * through task-out.xml, and FinishCreatedItem completes the created item. Both files are removed
 * whatever the outcome, and each failure returns WRITE_ITEM_FAILED.
 */
#include "task_writer.h"

#include "create_request.h"
#include "ews_dates.h"
#include "item_attachments.h"
#include "item_keys.h"
#include "item_routines.h"
#include "soap_envelope.h"
#include "target_folders.h"
#include "task_reader.h"

#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>

namespace {


// A null date writes nothing and still counts as success, so an unset date does not break the &&
// chains of the request.
bool WriteDate(FILE* Request, const char* Element, const FILETIME& Date) {
    if (com_DateIsNull(&Date)) return true;
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return std::fprintf(Request, "<t:%s>%s</t:%s>\n", Element, text, Element) > 0;
}

bool WriteTaskRequest(mdat* Record, const std::string& Path, const std::string& ItemKey, bool Partial) {
    FILE* out = std::fopen(Path.c_str(), "wb");
    if (!out) return false;
    // Each && chain stops at its first failed write, and ok keeps the result.
    bool ok = WriteSavedItemFolder(out) && std::fputs("<t:Task>\n", out) >= 0 &&
              std::fprintf(out, "<t:Subject>%s</t:Subject>\n", XmlEscaped(Record->ApptTitle).c_str()) > 0;
    if (ok && Record->Private) ok = std::fputs("<t:Sensitivity>Private</t:Sensitivity>\n", out) >= 0;
    // WriteBodyElement's own result is not checked here; the ferror test that follows catches a
    // failed write to the stream.
    if (ok) WriteBodyElement(out, Record, PART_TEXT, "Text");
    ok = ok && !std::ferror(out) && WriteCategories(out, Record->Categories) &&
         std::fprintf(out, "<t:Importance>%s</t:Importance>\n", ImportanceName(Record->Importance)) > 0;
    if (ok && !com_DateIsNull(&Record->ReminderTime))
        ok = WriteDate(out, "ReminderDueBy", Record->ReminderTime) &&
             std::fputs("<t:ReminderIsSet>true</t:ReminderIsSet>\n", out) >= 0;
    // A percent outside 0 to 100 would be refused by the server.
    const int percent = std::clamp(Record->percent, 0, 100);
    ok = ok && WriteCreatorProperty(out) && WriteItemKeyProperty(out, ItemKey, Partial) &&
         WriteDate(out, "CompleteDate", Record->CompleteDate) && WriteDate(out, "DueDate", Record->EndDate) &&
         std::fprintf(out, "<t:PercentComplete>%d</t:PercentComplete>\n", percent) > 0 &&
         WriteDate(out, "StartDate", Record->StartDate);
    // A Status is written only for numbers 1 to 5, taken from kStatusNames at TaskStatus - 1: 3
    // gives "Completed". Any other number leaves the element out.
    if (ok && Record->TaskStatus >= 1 && Record->TaskStatus <= 5)
        ok = std::fprintf(out, "<t:Status>%s</t:Status>\n", kStatusNames[Record->TaskStatus - 1]) > 0;
    ok = ok && std::fputs("</t:Task>\n</Items>\n", out) >= 0;
    // The file is closed even after a failed write, and the request counts as written only when
    // both the close and the writes succeeded.
    return CloseRequest(out) && ok;
}

}  // namespace

int WriteTask(mdat* Record, const std::string& WorkDir, const std::string& ItemKey) {
    const std::string request = WorkDir + "task-in.xml", answer = WorkDir + "task-out.xml";
    // Whether the record has file parts goes both to the request's item key and to
    // FinishCreatedItem.
    const bool withFiles = HasFileParts(Record);
    if (!WriteTaskRequest(Record, request, ItemKey, withFiles)) {
        com_Log("VL Error: cannot write %s", request.c_str());
        std::remove(request.c_str());
        return WRITE_ITEM_FAILED;
    }
    const auto outcomes = SendCreateItem("", request, answer, "task", Record->ApptTitle, ItemKey);
    std::remove(request.c_str());
    std::remove(answer.c_str());
    // A created task needs a first outcome marked success that carries an id. The server's code is
    // logged whenever an outcome exists.
    if (outcomes.empty() || !outcomes[0].success || outcomes[0].id.empty()) {
        com_Log("VL Warning: unable to create task%s%s", outcomes.empty() ? "" : ": ",
                outcomes.empty() ? "" : outcomes[0].code.c_str());
        return WRITE_ITEM_FAILED;
    }
    if (!FinishCreatedItem(Record, WorkDir, outcomes[0], "Task", withFiles, gTargetFolderId, ItemKey))
        return WRITE_ITEM_FAILED;
    // The task is written without its recurrence: one task stands for the series.
    if (Record->Recur_Type != RECUR_NONE)
        com_Log("VL Warning: task \"%s\" is a recurring series; it is written as one task", Record->ApptTitle);
    return WRITE_OK;
}
