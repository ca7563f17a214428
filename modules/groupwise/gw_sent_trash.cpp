/*
 * Reads the sent items and the trash of the session's account into records and hands each one on.
 * Sent items come from a query run on the account, either the configured query or "(SENT)"; trash
 * items come from the trash's entries. Both feed ReadItems, which fetches items by 1-based index
 * through a callback, fills the run's record with ReadItem and passes the status to HandOnGwItem.
 * A fetch answering false ends the folder, and a fetch that yields no message skips that index.
 */
#include "gw_sent_trash.h"

#include "gw_hand_on.h"
#include "gw_mail_reader.h"
#include "gw_query.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "velcore.h"

#include <functional>
#include <string>

namespace {

// Five minutes, in milliseconds, for the sent query to complete.
constexpr int kSentQueryLimitMs = 300000;
constexpr GwHandOnRules kSentHandOn{true, true};
constexpr GwHandOnRules kTrashHandOn{false, true};

// The item's status once it is read: an item that cannot be read is skipped
// and the reader goes on; a text part file that cannot be made ends it.
int ReadItem(gw::IGWMessage* Message, FolderRun& run, bool Trash, bool* Stop) {
    const GwSettings& s = Settings();
    mdat* r = run.Record;
    PutUtf8(r->SenderName, kMailTextMax + 1, ReadText([&](com::BSTR* b) { return Message->get_FromText(b); }));
    // Only trash items have their sender filled by FillGwSender; for sent items, only the From
    // text is kept.
    if (Trash) FillGwSender(Message, r);
    std::string subject;
    Ref<gw::IGWFormattedText> text;
    if (com::Succeeded(OpenAs(gw::IID_IGWFormattedText, &text.p,
                              [&](com::IDispatch** o) { return Message->get_Subject(o); })))
        subject = ReadText([&](com::BSTR* b) { return text->get_PlainText(b); });
    else
        com_Log("VL Warning: Unable to retrieve subject");
    PutUtf8(r->Subject, kMailTextMax + 1, subject);
    FillGwDate(Message, r);
    FillGwPriority(Message, r);
    gw::LONG boxType = 0;
    Message->get_BoxType(&boxType);
    // A sent-items read keeps only outgoing items unless anyBoxType is set; trash items are taken
    // whatever their box type.
    if (!Trash && boxType != gw::egwOutgoing && !s.anyBoxType) {
        if (s.debug) com_Log("debug: skipping boxtype=%ld", static_cast<long>(boxType));
        com_Log("VL Info: message skipped, it was not sent from this mailbox (/D53 reads it): %s", r->Subject);
        return ITEM_SKIPPED;
    }
    // The date range is checked after the date is read and before any recipient, body or
    // attachment work.
    if (!com_Check_MaxMsgDate(run.DateFilter)) return ITEM_OUT_OF_RANGE;
    const GwItemRules& rules = Trash ? kTrashItemRules : kSentItemRules;
    if (!ReadGwRecipients(Message, r, s.useArchive, rules)) return ITEM_SKIPPED;
    const int body = ReadGwBody(Message, r, run.WorkDir);
    // GWMSG_STOP sets Stop for ReadItems; like any body result other than GWMSG_READ, it also
    // leaves the item skipped.
    if (body == GWMSG_STOP) *Stop = true;
    if (body != GWMSG_READ) return ITEM_SKIPPED;
    // Attachments are read only after the body succeeds, and their outcome does not change the
    // status.
    if (!s.noAttach) ReadGwAttachments(Message, r, run.WorkDir, 0, rules);
    return ITEM_CONVERTED;
}

// Reads items 1 to Count, each fetched by Fetch (false: the reader ends).
void ReadItems(FolderRun& run, long Count, bool Trash,
               const std::function<bool(long, Ref<gw::IGWMessage>*)>& Fetch) {
    const GwSettings& s = Settings();
    for (long i = 1; i <= Count; ++i) {
        if (s.logUuid) com_Log("[UUID:START]");
        Ref<gw::IGWMessage> message;
        if (!Fetch(i, &message)) break;
        if (!message) continue;
        bool stop = false;
        // Any change in ReadLosses across ReadItem means the item was not read whole, so its
        // status becomes ITEM_FAILED whatever ReadItem answered.
        const int lossesBefore = ReadLosses();
        int status = ReadItem(message.p, run, Trash, &stop);
        if (ReadLosses() != lossesBefore) {
            com_Log("VL Error: item %ld could not be read whole from the store, it is not migrated", i);
            status = ITEM_FAILED;
        }
        // On a stop, the item is released rather than handed on, and the folder ends.
        if (stop) {
            ReleaseItem(run);
            break;
        }
        if (HandOnGwItem(run, status, Trash ? kTrashHandOn : kSentHandOn, nullptr) == GwItemEnd::StopFolder) break;
    }
    if (s.logUuid) com_Log("[UUID:END]");
}

// This always answers true, so a failed QueryInterface is logged but never ends the folder.
bool AsMessage(com::IDispatch* Item, Ref<gw::IGWMessage>* Out) {
    if (com::Failed(com::Query(Item, gw::IID_IGWMessage, &Out->p))) com_Log("VL Warning: QUERY queryinterface failed");
    return true;
}

}  // namespace

int Convert_GWSent(FolderRun& run, long* Listed) {
    const GwSettings& s = Settings();
    com_SLog("Converting GW Folder Sent");
    const std::string expression = s.query.empty() ? "(SENT)" : s.query;
    if (s.debug) com_Log("debug: Expression: %s|", expression.c_str());
    Ref<gw::IGWMessageList> list;
    if (!RunGwQuery(Session().account.p, expression, kSentQueryLimitMs, "VL Warning: sent query timeout", &list.p)) {
        com_Log("VL Warning: Unable to get Query Messages");
        return 0;
    }
    gw::LONG count = 0;
    // A failed get_Count leaves count at 0, so nothing is read.
    list->get_Count(&count);
    com_Log("Sent Items count: %ld", static_cast<long>(count));
    com_SLog("Message count: %ld", static_cast<long>(count));
    // The query's messages, not the folder's own, are what this folder reads.
    com_FolderListed(static_cast<int>(count));
    // Listed gets the query's full count, even though items may later be skipped.
    if (Listed) *Listed = count;
    run.DuplicateKey = "Sent";
    // A list item that cannot be fetched is skipped (true) rather than ending the read.
    ReadItems(run, count, false, [&](long i, Ref<gw::IGWMessage>* message) {
        Ref<com::IDispatch> item;
        if (com::Failed(list->Item(I4Arg(i).v, &item.p)) || !item) return true;
        return AsMessage(item.p, message);
    });
    com_SLog("Messages converted: %d", run.ItemCount);
    return 0;
}

int Convert_GWTrash(FolderRun& run) {
    GW_DEBUG("debug: in Convert_GWTrash");
    com_SLog("Converting GW Folder Trash");
    // With no trash in the session, which happens when OpenTrash gave up or was not run, nothing
    // is converted.
    gw::IGWTrash* trash = Session().trash.p;
    Ref<gw::IGWTrashEntries> entries;
    if (!trash || com::Failed(trash->Refresh()) ||
        com::Failed(OpenAs(gw::IID_IGWTrashEntries, &entries.p,
                           [&](com::IDispatch** o) { return trash->get_TrashEntries(o); }))) {
        com_Log("VL Warning: Unable to create trash query");
        return 0;
    }
    gw::LONG count = 0;
    entries->get_Count(&count);
    GW_DEBUG("debug: trash count: %ld", static_cast<long>(count));
    com_SLog("Message count: %ld", static_cast<long>(count));
    run.DuplicateKey = "Trash";
    // In the trash, an entry that cannot be fetched ends the folder, while an entry without a
    // message is skipped.
    ReadItems(run, count, true, [&](long i, Ref<gw::IGWMessage>* message) {
        Ref<gw::IGWTrashEntry> entry;
        if (com::Failed(ItemAs(entries.p, I4Arg(i).v, gw::IID_IGWTrashEntry, &entry.p))) {
            com_Log("VL Warning: Unable to obtain trash entry");
            return false;
        }
        Ref<com::IDispatch> item;
        if (com::Failed(entry->get_Message(&item.p)) || !item) return true;
        return AsMessage(item.p, message);
    });
    com_SLog("Messages converted: %d", run.ItemCount);
    return 0;
}
