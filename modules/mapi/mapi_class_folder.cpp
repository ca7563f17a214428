#include "mapi_class_folder.h"

#include "mapi_item_content.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <cstdio>

using namespace mapi;

namespace {

}  // namespace

void ReadClassFolderRows(const FolderRecord& Folder, IMsgStore* Store, const SPropTagArray& Columns,
                         const char* What, const std::function<bool(const SRow&)>& ReadRow) {
    HRESULT hr = S_OK;
    const MapiRef<IMAPIFolder> folder = OpenFolderEntry(Store, Folder.entryId, &hr);
    if (!folder) {
        com_Log("VL Warning: unable to open folder %s: %lu", Folder.display.c_str(), static_cast<unsigned long>(hr));
        return;
    }
    IMAPITable* table = nullptr;
    if ((hr = folder->GetContentsTable(0, &table)) != S_OK) {
        com_Log("VL Warning: unable to open the contents of %s: %lu", Folder.display.c_str(),
                static_cast<unsigned long>(hr));
        return;
    }
    MapiRef<IMAPITable> contents(table);
    ULONG total = 0;
    contents->GetRowCount(0, &total);
    com_Log("Converting Outlook %s, entries=%lu", What, static_cast<unsigned long>(total));
    if ((hr = contents->SetColumns(&Columns, 0)) != S_OK) {
        com_Log("VL Warning: unable to set the columns of %s: %lu", Folder.display.c_str(),
                static_cast<unsigned long>(hr));
        return;
    }
    for (;;) {
        SRowSet* rawRows = nullptr;
        hr = contents->QueryRows(kBatchRows, 0, &rawRows);
        MapiRows rows(rawRows);
        if (hr != S_OK || !rows) {
            com_Log("VL Warning: unable to read the rows of %s: %lu", Folder.display.c_str(),
                    static_cast<unsigned long>(hr));
            return;
        }
        if (rows->cRows == 0) return;
        for (ULONG i = 0; i < rows->cRows; ++i)
            if (!ReadRow(rows->aRow[i])) return;
    }
}

MapiRef<IMessage> OpenRowMessage(IMsgStore* Store, const SBinary* EntryId) {
    HRESULT hr = S_OK;
    MapiRef<IMessage> message = OpenMessageEntry(Store, EntryId, &hr);
    if (!message) com_Log("VL Warning: OpenEntry failure: %lu", static_cast<unsigned long>(hr));
    return message;
}

NotesResult ReadNotesBody(mdat* Record, IMessage* Message, const char* WorkDir, const char* Which) {
    const int before = Record->nparts;
    const BodyResult body = ReadBodyPart(Record, Message, PR_BODY_W, "Message Text", PART_TEXT, WorkDir, Which);
    if (body == BodyResult::kPassOver) return NotesResult::kStreamFailed;
    if (body == BodyResult::kPartFailed) return NotesResult::kWriteFailed;
    // An empty body leaves no notes behind.
    if (Record->nparts == before + 1 && Record->PartList[before]->Len == 0) {
        char path[1024];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, Record->Gen, before);
        std::remove(path);
        --Record->nparts;
    }
    return NotesResult::kRead;
}

bool ReportItem(FolderRun& run, int Status) {
    int skipNext = 0, deleteThis = 0, stop = 0;
    run.StatusMsg(run.Record, "", Status, &skipNext, &deleteThis, &stop);
    ReleaseItem(run);
    return stop == 0;
}

const SPropValue* RowValue(const SRow& Row, ULONG Tag) {
    for (ULONG i = 0; i < Row.cValues; ++i)
        if (Row.lpProps[i].ulPropTag == Tag) return &Row.lpProps[i];
    return nullptr;
}

int MarkerStatus(bool Marked) {
    const int marker = Settings().markerFilter;
    if (marker == 1 && Marked) {
        com_Log("Skipping VL migrated entry");
        return ITEM_MARKER_FILTERED;
    }
    if (marker == 2 && !Marked) {
        com_Log("Skipping non-VL migrated entry");
        return ITEM_MARKER_FILTERED;
    }
    return ITEM_CONVERTED;
}

int HandOn(FolderRun& run, const char* DuplicateKey, int ItemIndex, bool* Stop) {
    if (com_AttachSize(run.Record, run.WorkDir, 0, Settings().maxAttachSize) == -1) return ITEM_SKIPPED;
    const int answer = run.OutputMsg(run.Record, "", run.WorkDir, ItemIndex);
    if (answer == OUTPUT_NOT_WRITTEN || answer == OUTPUT_STOP_JOB) {
        *Stop = answer == OUTPUT_STOP_JOB;
        return ITEM_SKIPPED;
    }
    com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_RECORD, DuplicateKey);
    return ITEM_CONVERTED;
}
