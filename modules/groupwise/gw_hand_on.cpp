/*
 * Finishes one item of a folder. It first decides the final status (duplicate or too-large
 * attachment), then writes the record, counts it, and may delete its GroupWise message. Whatever
 * the status, it reports through StatusMsg and releases the record. StopFolder comes back when the
 * status callback asks to stop or the writer stops the job.
 */
#include "gw_hand_on.h"

#include "gw_settings.h"
#include "velcore.h"

GwItemEnd HandOnGwItem(FolderRun& run, int Status, const GwHandOnRules& Rules, gw::IGWMessage* Message) {
    mdat* r = run.Record;
    // Only items still marked converted are checked, duplicates before attachment size.
    if (Status == ITEM_CONVERTED && com_MsgIsDuplicate(r, run.WorkDir, DUP_ASK, run.DuplicateKey))
        Status = ITEM_DUPLICATE;
    // An item with an attachment over the job's limit is passed over
    // (velcore logs which one) and stays in GroupWise; the folder goes on.
    if (Status == ITEM_CONVERTED && com_AttachSize(r, run.WorkDir, run.ItemCount, run.MaxAttachSize) == -1)
        Status = ITEM_SKIPPED;
    int output = 0;
    if (Status == ITEM_CONVERTED) {
        int size = 0, attachments = 0;
        // Attachments are measured before output but added to the run's count only once the record
        // is written.
        com_CalcMdatSize(r, &size, &attachments);
        r->ObjectType = Rules.objectType;
        if (Rules.translateAddresses) com_AddressTranslate(r);
        output = run.OutputMsg(r, run.WriteContext, run.WorkDir, run.ItemCount);
        // A record the writer did not write, or one that stopped the job, is reported as skipped.
        if (output == OUTPUT_NOT_WRITTEN || output == OUTPUT_STOP_JOB) {
            Status = ITEM_SKIPPED;
        } else {
            ++run.ItemCount;
            run.AttachCount += attachments;
            // Deletion happens only after a successful write and only when a message was given.
            if (Settings().deleteRead && Message && com::Failed(Message->Delete()))
                com_Log("VL Warning: Unable to delete the GroupWise item %s", r->Subject);
            if (Rules.pauseAfterOutput) com_Pause(5);
        }
    }
    int skipNext = 0, deleteThis = 0, stop = 0;
    run.StatusMsg(r, "", Status, &skipNext, &deleteThis, &stop);
    // The record is always released here, so callers must not release it again.
    ReleaseItem(run);
    if (Status == ITEM_CONVERTED && Settings().logUuid) com_Log("[UUID:END]");
    return stop || output == OUTPUT_STOP_JOB ? GwItemEnd::StopFolder : GwItemEnd::Next;
}
