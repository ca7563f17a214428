/*
 * Decides a record's status from velcore's filters, reports it through StatusMsg, and only then
 * outputs it. It keeps the run's item number, item count and attachment count in step. Every path
 * releases the record, and the stop flag is read whatever the status.
 */
#include "item_handoff.h"

#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>

// A negative limit becomes 0; one above MAX_RECIPS becomes MAX_RECIPS.
int ArchiveRecipientLimit(int MaxRecipients) { return std::clamp(MaxRecipients, 0, MAX_RECIPS); }

namespace {

bool IsDuplicate(FolderRun& run) {
    return com_MsgIsDuplicate(run.Record, run.WorkDir, run.ItemNumber, run.DuplicateKey) != 0;
}

int ItemStatus(FolderRun& run, const ArchiveHandOnRules& rules) {
    int status = ITEM_CONVERTED;
    // The first filter that fails sets the status: date range, then search, then excluded subject.
    if (!com_Check_MaxMsgDate(run.DateFilter))
        status = ITEM_OUT_OF_RANGE;
    else if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1],
                            run.SearchArgs[2]))
        status = ITEM_SKIPPED;
    else if (com_ExcludeSubject(run.Record->Subject)) {
        com_Log("VL Info: message skipped due to /SKIPSUBS: %s", run.Record->Subject);
        status = ITEM_SUBJECT_FILTERED;
    }
    // With duplicateOverrides every item is checked, and a duplicate replaces any earlier status.
    // Without it, only an item still to be converted is checked.
    if ((rules.duplicateOverrides || status == ITEM_CONVERTED) && IsDuplicate(run))
        status = ITEM_DUPLICATE;
    return status;
}

}  // namespace

ArchiveItemEnd ArchiveHandOnItem(FolderRun& run, const ArchiveHandOnRules& rules,
                                 const std::function<int()>& Attachments) {
    mdat* r = run.Record;
    int status = ItemStatus(run, rules);
    int attachments = 0;
    if (status == ITEM_CONVERTED) {
        // Runs before the size check, so a skipped item's parts may already be readied; its count
        // is added only after output.
        attachments = Attachments();
        // An item over the limit is passed over (velcore logs which
        // attachment); the folder goes on with the next.
        if (com_AttachSize(r, run.WorkDir, run.ItemCount, run.MaxAttachSize) == -1) status = ITEM_SKIPPED;
    }
    // Every item is numbered, output or not.
    ++run.ItemNumber;
    int countA = 0, countB = 0, stop = 0;
    run.StatusMsg(r, "", status, &countA, &countB, &stop);
    if (stop || status != ITEM_CONVERTED) {
        ReleaseItem(run);
        return stop ? ArchiveItemEnd::StopFolder : ArchiveItemEnd::Next;
    }
    r->ObjectType = OBJ_MAIL;
    com_AddressTranslate(r);
    if (rules.shiftDate) com_OffsetFileTime(&r->MsgDate);
    run.OutputMsg(r, run.WriteContext, run.WorkDir, run.ItemCount);
    ReleaseItem(run);
    ++run.ItemCount;
    run.AttachCount += attachments;
    return ArchiveItemEnd::Next;
}

ArchiveItemEnd ArchiveReportFailedItem(FolderRun& run) {
    ++run.ItemNumber;
    int countA = 0, countB = 0, stop = 0;
    run.StatusMsg(run.Record, "", ITEM_FAILED, &countA, &countB, &stop);
    ReleaseItem(run);
    return stop ? ArchiveItemEnd::StopFolder : ArchiveItemEnd::Next;
}
