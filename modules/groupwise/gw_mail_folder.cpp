#include "gw_mail_folder.h"

#include "gw_mail_reader.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "velcore.h"

#include <strings.h>

namespace {

constexpr int kReadAllCount = 100000;  // /D67: read on until the items run out

enum class ItemEnd { Next, StopFolder };

int ItemStatus(FolderRun& run, int Read) {
    if (Read == GWMSG_SKIP) return ITEM_SKIPPED;
    if (!com_Check_MaxMsgDate(run.DateFilter)) return ITEM_OUT_OF_RANGE;
    if (!strcasecmp(run.Record->Subject, "GWOpenAccountProperties")) return ITEM_SKIPPED;
    if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1], run.SearchArgs[2]))
        return ITEM_SKIPPED;
    if (com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_ASK, run.DuplicateKey)) return ITEM_DUPLICATE;
    return ITEM_CONVERTED;
}

// Hands a read item to the target and reports it with what the target made
// of it: an item it did not write is skipped and stays unmarked, and only a
// written item is deleted from GroupWise under /DELETEGWMSG.
ItemEnd HandOn(FolderRun& run, int Read, gw::IGWMessage* Message) {
    int status = ItemStatus(run, Read);
    int output = 0;
    if (status == ITEM_CONVERTED) {
        mdat* r = run.Record;
        int size = 0, attachments = 0;
        com_CalcMdatSize(r, &size, &attachments);
        r->ObjectType = OBJ_MAIL;
        com_AttachSize(r, run.WorkDir, run.ItemCount, run.MaxAttachSize);
        com_AddressTranslate(r);
        output = run.OutputMsg(r, run.WriteContext, run.WorkDir, run.ItemCount);
        if (output == OUTPUT_NOT_WRITTEN || output == OUTPUT_STOP_JOB) {
            status = ITEM_SKIPPED;
        } else {
            ++run.ItemCount;
            run.AttachCount += attachments;
            if (Settings().deleteRead && Message && com::Failed(Message->Delete()))
                com_Log("VL Warning: Unable to delete the GroupWise item %s", r->Subject);
        }
    }
    int skipNext = 0, deleteThis = 0, stop = 0;
    run.StatusMsg(run.Record, "", status, &skipNext, &deleteThis, &stop);
    ReleaseItem(run);
    if (status == ITEM_CONVERTED && Settings().logUuid) com_Log("[UUID:END]");
    return stop || output == OUTPUT_STOP_JOB ? ItemEnd::StopFolder : ItemEnd::Next;
}

}  // namespace

int ConvertMailFolder(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber) {
    const GwSettings& s = Settings();
    if (s.debug) com_Log("debug: Maxattachsize=%d, MaxDlist=%d", run.MaxAttachSize, s.maxRecipients);
    com_Log("Converting GW folder: %s", Entry.sortPath.c_str());
    com_SLog("Converting GW Folder %s", Entry.sortPath.c_str());
    GwMailFolderRead read;
    read.wantedBoxType = strcasecmp(Entry.sortPath.c_str(), s.mailboxName.c_str()) ? 0 : 1;

    Ref<gw::IGWFolder> folder;
    if (!FindGWFolder(Entry.display, &folder.p, 0, FolderNumber)) {
        com_Log("VL Warning: Unable to locate folder");
        return 0;
    }
    Ref<gw::IGWMessages> messages;
    const com::HRESULT hr =
        OpenAs(gw::IID_IGWMessages, &messages.p, [&](com::IDispatch** o) { return folder->get_Messages(o); });
    if (com::Failed(hr)) {
        com_Log(hr == com::E_POINTER ? "VL Warning: (2) pDIGWMessages is null"
                                     : "VL Warning: QueryInterface Failed on IID_IGWMessages");
        return 1;
    }
    gw::LONG count = 0;
    messages->get_Count(&count);
    com_Log("Message count: %ld", static_cast<long>(count));
    com_SLog("Message count: %ld", static_cast<long>(count));
    if (s.readTo100000) count = kReadAllCount;

    for (gw::LONG n = 1; n <= count; ++n) {
        if (s.logUuid) com_Log("[UUID:START]");
        Ref<gw::IGWMessage> message;
        const int item = GetGWMessage(run.WorkDir, run.Record, messages.p, n, read, &message);
        if (item == GWMSG_STOP) {
            ReleaseItem(run);
            break;
        }
        if (HandOn(run, item, message.p) == ItemEnd::StopFolder) break;
    }
    if (s.logUuid) com_Log("[UUID:END]");
    com_Log("Messages converted: %d", run.ItemCount);
    if (read.sentSkipped) com_Log("Sent items skipped: %d", read.sentSkipped);
    run.Record->FolderTotal = Entry.count;
    return 0;
}
