#include "mapi_read_loop.h"

#include "mapi_attachments.h"
#include "mapi_class_folder.h"
#include "mapi_entry_ids.h"
#include "mapi_handles.h"
#include "mapi_item_content.h"
#include "mapi_item_header.h"
#include "mapi_msg_copy.h"
#include "mapi_named_fields.h"
#include "mapi_recipients.h"
#include "mapi_reply_reader.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <string>

using namespace mapi;

namespace {

constexpr int kNetworkRetries = 3;
constexpr ULONG kNetworkWaitMs = 30000;

// End codes of a folder, logged when it ends early.
enum EndCode : int {
    kEndNone = 0, kEndOpenFolder = 2, kEndContentsTable = 3, kEndColumns = 4, kEndRows = 5,
    kEndNetwork = 6, kEndBodyPart = 9, kEndHeaders = 11, kEndMsgCopy = 13,
};

struct LoopState {
    FolderRun& run;
    IMAPIFolder* folder;
    IMsgStore* store;
    std::string key;  // the folder's display text: the duplicate key
    int deleted = 0;
    bool msgCopied = false;  // the item carries a .msg copy, which is not counted as an attachment
    int endCode = kEndNone;
    HRESULT lastResult = S_OK;
};

// Opens the row's message, waiting through network failures; null when it
// did not open (the end code set when the network failures ran out).
MapiRef<IMessage> OpenMessage(LoopState& s, const SBinary* entryId) {
    for (int retries = 0;; ++retries) {
        ULONG type = 0;
        IUnknown* raw = nullptr;
        s.lastResult = entryId ? s.store->OpenEntry(entryId->cb, entryId->lpb, nullptr, MAPI_BEST_ACCESS, &type, &raw)
                               : MAPI_E_NOT_FOUND;
        if (s.lastResult == S_OK) {
            if (type == MAPI_MESSAGE) return MapiRef<IMessage>(static_cast<IMessage*>(raw));
            UlRelease(raw);
            return nullptr;
        }
        com_Log("VL Warning: unable to open message, error %lu", static_cast<unsigned long>(s.lastResult));
        if (s.lastResult != MAPI_E_NETWORK_ERROR) return nullptr;
        if (retries == kNetworkRetries) {
            s.endCode = kEndNetwork;
            return nullptr;
        }
        Sleep(kNetworkWaitMs);
    }
}

bool DeleteMarked(LoopState& s, const RowHeader& h) {
    SBinary id = *h.entryId;
    ENTRYLIST list{1, &id};
    const HRESULT hr = s.folder->DeleteMessages(&list, 0, nullptr, 0);
    if (hr != S_OK) {
        com_Log("VL Warning: DeleteMessages: %lu", static_cast<unsigned long>(hr));
        return false;
    }
    ++s.deleted;
    if (Settings().logSubjects) com_Log("Deleted: %s", s.run.Record->Subject);
    return true;
}

// What follows the body parts: the meeting notice, the named fields, the
// attachments, the Internet headers and the .msg copy. Answers the folder's
// end code when a part could not be added or written, else 0.
int ReadContent(LoopState& s, const RowHeader& h, IMessage* message) {
    FolderRun& run = s.run;
    const MapiSettings& settings = Settings();
    if (h.meetingRequest) WriteMeetingNotice(message, run.Record, run.Record->nparts - 1, run.WorkDir);
    ReadNamedFields(message, run.Record);
    if (h.hasAttach) ReadAttachments(run.Record, message, run.WorkDir, settings.nestedMessages, false);
    if (settings.internetHeaders && ReadInternetHeaders(run.Record, message, run.WorkDir) != BodyResult::kRead)
        return kEndHeaders;
    // Where replies go, when the store holds it apart from the headers.
    if (!ReadReplyRecipients(run.Record, message, run.WorkDir)) return kEndHeaders;
    s.msgCopied = false;
    if (settings.msgCopies && !AddMsgCopyPart(message, run.Record, run.WorkDir, &s.msgCopied)) return kEndMsgCopy;
    return kEndNone;
}

// /D294: the addresses of the item's recipients in the listed domains go to
// the users file.
void WriteDomainRecipients(const mdat* record) {
    std::FILE* users = Session().usersFile;
    if (!users) return;
    for (int i = 0; i < record->nrecip; ++i) {
        const char* address = record->RecipList[i]->RecipEmail;
        for (const std::string& domain : Session().domains) {
            if (!com_FindNoCase(address, domain.c_str(), 0)) continue;
            if (std::fprintf(users, "%s\n", address) < 0 || std::fflush(users) != 0)
                com_Log("VL Warning: unable to write %s to the users file", address);
            break;
        }
    }
}

// The status the filters give a read item.
int MessageFilterStatus(LoopState& s, const RowHeader& h) {
    FolderRun& run = s.run;
    int status = ITEM_CONVERTED;
    if (!com_Check_MaxMsgDate(run.DateFilter)) status = ITEM_OUT_OF_RANGE;
    else if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1], run.SearchArgs[2]))
        status = ITEM_SKIPPED;
    else if (com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_ASK, s.key.c_str()))
        status = ITEM_DUPLICATE;
    const int marker = Settings().markerFilter;
    if (marker == 1 && h.marked) {
        com_Log("Skipping VL migrated entry");
        status = ITEM_MARKER_FILTERED;
    } else if (marker == 2 && !h.marked) {
        com_Log("Skipping non-VL migrated entry");
        status = ITEM_MARKER_FILTERED;
    }
    int size = 0, count = 0;
    com_CalcMdatSize(run.Record, &size, &count);
    run.AttachCount += count - (s.msgCopied ? 1 : 0);
    if (Settings().minMessageKb > 0 && size < Settings().minMessageKb * 1024) status = ITEM_SKIPPED;
    return status;
}

// One row; false when the folder ends.
bool ReadItem(LoopState& s, const SRow& row) {
    FolderRun& run = s.run;
    const MapiSettings& settings = Settings();
    if (settings.logUuid) com_Log("[UUID:START]");
    com_ResetObject(run.Record);
    const RowHeader h = ReadRowHeader(row, run.Record);
    if (settings.logSubjects && !settings.deleteMarked) {
        char date[64] = "";
        com_FileTimeToText(&run.Record->MsgDate, date, sizeof date);
        const std::string line = std::string("Outlook Subject: ") + run.Record->Subject + ", sender=" +
                                 run.Record->SenderName + " <" + run.Record->SenderEmail + ">, date=" + date;
        com_Log("%s", line.c_str());
        if (com_ExcludeSubject(line.c_str())) {
            com_Log("VL Info: message skipped due to /SKIPSUBS");
            return ReportItem(run, ITEM_SUBJECT_FILTERED);
        }
    }
    if (settings.deleteMarked && h.marked && h.entryId) {
        DeleteMarked(s, h);
        return ReportItem(run, ITEM_SKIPPED);
    }
    MapiRef<IMessage> message = OpenMessage(s, h.entryId);
    if (!message) {
        if (s.endCode) {
            ReleaseItem(run);
            return false;
        }
        // A message the folder lists and the store cannot give (a damaged
        // file) is lost to the job: it fails, it is not passed over.
        com_Log("VL Error: a message of folder %s could not be read, error 0x%08lX", s.key.c_str(),
                static_cast<unsigned long>(static_cast<ULONG>(s.lastResult)));
        return ReportItem(run, ITEM_FAILED);
    }
    if (h.report.kind == ReportKind::kNone) ReadRecipients(run.Record, message.get(), run.WriteContext);
    const BodyResult body = ReadBodyParts(run.Record, message.get(), run.WorkDir, h.report);
    if (body == BodyResult::kPassOver) return ReportItem(run, ITEM_SKIPPED);
    const int contentEnd = body == BodyResult::kRead ? ReadContent(s, h, message.get()) : kEndBodyPart;
    message.reset();
    if (contentEnd) {
        s.endCode = contentEnd;
        ReleaseItem(run);
        return false;
    }
    run.Record->ObjectType = OBJ_MAIL;

    int status = MessageFilterStatus(s, h);
    // A message with an attachment over the job's limit is passed over
    // (velcore logs which one); the folder goes on with the next.
    if (status == ITEM_CONVERTED &&
        com_AttachSize(run.Record, run.WorkDir, run.ItemNumber + 1, settings.maxAttachSize) == -1)
        status = ITEM_SKIPPED;
    if (status != ITEM_CONVERTED) return ReportItem(run, status);
    ++run.ItemNumber;
    com_AddressTranslate(run.Record);
    if (settings.domainList) WriteDomainRecipients(run.Record);
    const int output = run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, run.ItemNumber);
    if (output == OUTPUT_NOT_WRITTEN || output == OUTPUT_STOP_JOB) status = ITEM_SKIPPED;
    else com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_RECORD, s.key.c_str());
    const bool goOn = ReportItem(run, status);
    return goOn && output != OUTPUT_STOP_JOB;
}

void ReadRows(LoopState& s, IMAPITable* contents) {
    for (;;) {
        SRowSet* raw = nullptr;
        s.lastResult = contents->QueryRows(kBatchRows, 0, &raw);
        MapiRows rows(raw);
        if (s.lastResult != S_OK || !rows) {
            s.endCode = kEndRows;
            return;
        }
        if (rows->cRows == 0) return;
        for (ULONG i = 0; i < rows->cRows; ++i)
            if (!ReadItem(s, rows->aRow[i])) return;
        if (Settings().logUuid) com_Log("[UUID:END]");
    }
}

// Opens the folder's contents table with the mail columns and the job's
// date range; null with the end code set when it did not open.
MapiRef<IMAPITable> OpenContents(LoopState& s) {
    IMAPITable* raw = nullptr;
    if ((s.lastResult = s.folder->GetContentsTable(0, &raw)) != S_OK) {
        s.endCode = kEndContentsTable;
        return nullptr;
    }
    MapiRef<IMAPITable> contents(raw);
    if ((s.lastResult = contents->SetColumns(&MailColumns(), 0)) != S_OK) {
        s.endCode = kEndColumns;
        return nullptr;
    }
    FILETIME from{}, to{};
    if (com_GetDateRange(0, &from, &to) && !com_DateIsNull(&from)) {
        char fromText[64] = "", toText[64] = "";
        com_FileTimeToText(&from, fromText, sizeof fromText);
        com_FileTimeToText(&to, toText, sizeof toText);
        com_Log("Setting message date selection range: %s to %s", fromText, toText);
        if (const HRESULT hr = RestrictToJobDates(contents.get()); hr != S_OK)
            com_Log("VL Warning: unabled to apply date restriction, error=%lu", static_cast<unsigned long>(hr));
    }
    return contents;
}

void ReadOpenFolder(LoopState& s, const FolderRecord& folder) {
    const MapiSettings& settings = Settings();
    if (settings.emptyFolder) {
        const HRESULT hr = s.folder->EmptyFolder(0, nullptr, 0);
        if (hr != S_OK) com_Log("VL Warning: Unable to empty folder: %lu", static_cast<unsigned long>(hr));
        else com_Log("Folder %s emptied", folder.display.c_str());
        return;
    }
    MapiRef<IMAPITable> contents = OpenContents(s);
    if (!contents) return;
    ULONG total = 0;
    contents->GetRowCount(0, &total);
    com_Log("Exporting folder %s, total messages=%lu", folder.display.c_str(), static_cast<unsigned long>(total));
    if (settings.countOnly) com_Log("VL Warning: messages will not be converted, only folder structure");
    else ReadRows(s, contents.get());
}

}  // namespace

void ReadMailFolder(FolderRun& run, const FolderRecord& Folder, IMsgStore* Store, int FolderNumber) {
    const MapiSettings& settings = Settings();
    if (settings.entryIdMode && !settings.entryId.empty()) {
        ReadByEntryIds(run, Store, settings.entryId);
        return;
    }
    LoopState s{run, nullptr, Store, Folder.display};
    // What the listing found lost (damaged blocks, folders that do not open)
    // fails here, and what can be read is read still.
    for (const std::string& fault : Folder.faults) {
        com_ResetObject(run.Record);
        com_Log("VL Error: %s", fault.c_str());
        if (!ReportItem(run, ITEM_FAILED)) return;
    }
    if (settings.debug) com_Log("debug: at OpenEntry, snum=%d", Folder.store);
    const MapiRef<IMAPIFolder> folder = OpenFolderEntry(Store, Folder.entryId, &s.lastResult);
    if (!folder) {
        com_Log("VL Warning: OpenEntry failure: %lu, snum=%d, fnum=%d", static_cast<unsigned long>(s.lastResult),
                Folder.store, FolderNumber);
        s.endCode = kEndOpenFolder;
    } else {
        s.folder = folder.get();
        ReadOpenFolder(s, Folder);
        if (settings.emptyFolder) return;
    }
    if (settings.deleteMarked) {
        com_Log("Entries Deleted: %d", s.deleted);
        run.ItemCount = s.deleted;
        run.AttachCount = 0;
    } else {
        run.ItemCount = run.ItemNumber;
    }
    run.Record->FolderTotal = Folder.items;
    if (settings.debug) com_Log("debug: at quitex, rval=%d", s.endCode);
    if (s.endCode)
        com_Log("VL Warning: return from ConvertFolder: %d, hret=%lu", s.endCode,
                static_cast<unsigned long>(s.lastResult));
    com_Log("Messages converted: %d", run.ItemNumber);
}
