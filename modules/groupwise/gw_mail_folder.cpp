/*
 * Reads one GroupWise mail folder item by item and hands each item on to the target. It finds the
 * listed folder, opens its message collection and walks indexes from 1 up to the count. For each
 * index, GetGWMessage fills run.Record, ItemStatus turns the reader's answer into an item status,
 * and HandOnGwItem delivers the item. A single GwMailFolderRead carries the wanted box type, the
 * folder's real count and the sent-skip count across all items. For Sent Items (SentListed >= 0),
 * outgoing items that the sent-items query already read are released rather than handed on, and
 * the folder's listed total combines both readers.
 */
#include "gw_mail_folder.h"

#include "gw_hand_on.h"
#include "gw_mail_reader.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "velcore.h"

#include <strings.h>

namespace {


// The order of checks decides the status. The reader's own failure or skip comes first, then the
// date range, then GroupWise's account-settings item, then the search text. Only an item that
// passes every check is ITEM_CONVERTED.
int ItemStatus(FolderRun& run, int Read) {
    if (Read == GWMSG_FAILED) return ITEM_FAILED;
    if (Read == GWMSG_SKIP) return ITEM_SKIPPED;
    if (!com_Check_MaxMsgDate(run.DateFilter)) return ITEM_OUT_OF_RANGE;
    if (!strcasecmp(run.Record->Subject, "GWOpenAccountProperties")) {
        com_Log("VL Info: skipping GroupWise's account settings item %s", run.Record->Subject);
        return ITEM_SKIPPED;
    }
    if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1], run.SearchArgs[2])) {
        com_Log("VL Info: message skipped, it does not hold the search text: %s", run.Record->Subject);
        return ITEM_SKIPPED;
    }
    return ITEM_CONVERTED;
}

}  // namespace

int ConvertMailFolder(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber, long SentListed) {
    const GwSettings& s = Settings();
    if (s.debug) com_Log("debug: Maxattachsize=%d, MaxDlist=%d", run.MaxAttachSize, s.maxRecipients);
    com_Log("Converting GW folder: %s", Entry.sortPath.c_str());
    com_SLog("Converting GW Folder %s", Entry.sortPath.c_str());
    GwMailFolderRead read;
    const bool sentItems = SentListed >= 0;
    // Box type 1 in the mailbox and Sent Items folders makes WantedMessage pass over outgoing
    // items there and count them in read.sentSkipped.
    read.wantedBoxType = sentItems || !strcasecmp(Entry.sortPath.c_str(), s.mailboxName.c_str()) ? 1 : 0;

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
        // A missing folder answers 0, but an unopenable message collection answers 1, as the
        // header promises.
        return 1;
    }
    gw::LONG count = 0;
    messages->get_Count(&count);
    com_Log("Message count: %ld", static_cast<long>(count));
    com_SLog("Message count: %ld", static_cast<long>(count));
    // listed keeps the real count even when /D67 raises the loop bound. ReadGWItem uses it to tell
    // items that ran out (stop) from an item it failed to fetch (failed).
    read.listed = count;
    if (s.readTo100000) count = kReadAllCount;

    for (gw::LONG n = 1; n <= count; ++n) {
        if (s.logUuid) com_Log("[UUID:START]");
        Ref<gw::IGWMessage> message;
        // Comparing sentSkipped before and after the read tells whether this very item was an
        // outgoing item passed over.
        const int sentBefore = read.sentSkipped;
        const int item = GetGWMessage(run.WorkDir, run.Record, messages.p, n, read, &message);
        if (item == GWMSG_STOP) {
            ReleaseItem(run);
            break;
        }
        if (sentItems && read.sentSkipped != sentBefore) {
            // Read and reported by the sent-items query already.
            ReleaseItem(run);
            continue;
        }
        if (HandOnGwItem(run, ItemStatus(run, item), {}, message.p) == GwItemEnd::StopFolder) break;
    }
    if (s.logUuid) com_Log("[UUID:END]");
    com_Log("Messages converted: %d", run.ItemCount);
    // For example, SentListed 40, a folder count of 50 and 45 outgoing items passed over list 40 +
    // 50 - 45 = 45 items.
    if (sentItems) com_FolderListed(static_cast<int>(SentListed + read.listed - read.sentSkipped));
    else if (read.sentSkipped) com_Log("Sent items skipped: %d", read.sentSkipped);
    return 0;
}
