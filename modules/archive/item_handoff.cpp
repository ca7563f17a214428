#include "item_handoff.h"

#include "velcore.h"

#include <algorithm>

int ArchiveRecipientLimit(int MaxRecipients) { return std::clamp(MaxRecipients, 0, MAX_RECIPS); }

namespace {

int ItemStatus(ArchiveFolderRun& run) {
    int status = ITEM_CONVERTED;
    if (!com_Check_MaxMsgDate(run.DateFilter))
        status = ITEM_OUT_OF_RANGE;
    else if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1],
                            run.SearchArgs[2]))
        status = ITEM_SKIPPED;
    if (com_MsgIsDuplicate(run.Record, run.WorkDir, run.ItemCount, run.DuplicateKey))
        status = ITEM_DUPLICATE;
    return status;
}

void Release(ArchiveFolderRun& run) {
    com_Deallocate_All(run.Record, run.WorkDir);
    com_Deallocate(run.Record, run.WorkDir);
}

}  // namespace

ArchiveItemEnd ArchiveHandOnItem(ArchiveFolderRun& run, int Attachments) {
    const int status = ItemStatus(run);
    int countA = 0, countB = 0, stop = 0;
    run.StatusMsg(run.Record, "", status, &countA, &countB, &stop);
    if (stop || status != ITEM_CONVERTED) {
        Release(run);
        return stop ? ArchiveItemEnd::StopFolder : ArchiveItemEnd::Next;
    }
    run.Record->ObjectType = OBJ_MAIL;
    com_AttachSize(run.Record, run.WorkDir, run.ItemCount, run.MaxAttachSize);
    com_AddressTranslate(run.Record);
    run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, run.ItemCount);
    Release(run);
    ++run.ItemCount;
    run.AttachCount += Attachments;
    return ArchiveItemEnd::Next;
}
