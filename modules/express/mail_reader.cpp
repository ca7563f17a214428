#include "mail_reader.h"

#include "dbx_scanner.h"
#include "mbx_splitter.h"
#include "rfc822_reader.h"
#include "velcore.h"
#include "velcore_intl.h"

#include "oeapi/oeapi_source.h"

#include <cstdio>

namespace {

constexpr char kStoreFileMessage[] = "temprfc.tmp";
constexpr char kStoreApiMessage[] = "oemsg.tmp";
constexpr com::LONG kSourceChunk = 64000;

bool ReportItem(FolderRun& run, int status) {
    int countA = 0, countB = 0, stop = 0;
    run.StatusMsg(run.Record, "", status, &countA, &countB, &stop);
    ReleaseItem(run);
    return stop == 0;
}

int ItemStatus(FolderRun& run, int parsed) {
    if (parsed == PARSE_FAILED) return ITEM_FAILED;  // the codec logged the part it could not write
    if (parsed == PARSE_SKIPPED) return ITEM_SKIPPED;
    if (!com_Check_MaxMsgDate(run.DateFilter)) return ITEM_OUT_OF_RANGE;
    if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1], run.SearchArgs[2]))
        return ITEM_SKIPPED;
    if (com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_ASK, run.DuplicateKey)) return ITEM_DUPLICATE;
    // A message with an attachment over the job's limit is passed over
    // (velcore logs which one); the folder goes on with the next.
    if (com_AttachSize(run.Record, run.WorkDir, run.ItemCount, run.MaxAttachSize) == -1) return ITEM_SKIPPED;
    return ITEM_CONVERTED;
}

// Parses the message in messageFile and hands it on; false when the folder
// ends. unread: the store's read state, or -1 when the store keeps none. A
// damaged message (its reader logged what was lost) is handed on as far as
// it was read, and reported failed whatever else became of it: the job does
// not end as complete while part of it is lost.
bool HandOnMessage(const std::string& messageFile, FolderRun& run, int unread, StoreItem item) {
    if (item == StoreItem::kUnreadable) {
        com_ResetObject(run.Record);
        return ReportItem(run, ITEM_FAILED);
    }
    FILE* in = std::fopen(messageFile.c_str(), "rb");
    if (!in) {
        com_Log("VL Warning: unable to open %s", messageFile.c_str());
        return false;
    }
    com_ResetObject(run.Record);
    const int parsed = Parse_RFC822_Msg(in, run.Record, run.WorkDir, "", 1);
    std::fclose(in);
    if (unread >= 0) run.Record->MsgUnRead = unread;
    int status = ItemStatus(run, parsed);
    if (parsed == PARSE_SKIPPED)
        com_Log("VL Warning: message %d of the folder is empty or was passed over by a header rule; it is skipped",
                run.ItemCount + 1);
    if (status != ITEM_CONVERTED) return ReportItem(run, item == StoreItem::kDamaged ? ITEM_FAILED : status);
    int size = 0, attachments = 0;
    com_CalcMdatSize(run.Record, &size, &attachments);
    run.AttachCount += attachments;
    run.Record->ObjectType = OBJ_MAIL;
    com_AddressTranslate(run.Record);
    const int output = run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, run.ItemCount);
    // Neither answer wrote the item: it stays unrecorded for a later run.
    if (output == OUTPUT_NOT_WRITTEN || output == OUTPUT_STOP_JOB) status = ITEM_SKIPPED;
    else com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_RECORD, run.DuplicateKey);
    if (item == StoreItem::kDamaged) status = ITEM_FAILED;
    const bool goOn = ReportItem(run, status);
    ++run.ItemCount;
    return goOn && output != OUTPUT_STOP_JOB;
}

bool HandOnLogged(const std::string& messageFile, FolderRun& run, int unread, StoreItem item,
                  const MailReadOptions& options) {
    if (options.logUuid) com_Log("[UUID:START]");
    const bool goOn = HandOnMessage(messageFile, run, unread, item);
    if (options.logUuid) com_Log("[UUID:END]");
    return goOn;
}

bool IsDbxFile(const std::string& name) {
    char ext[16];
    com_ExtractFileExt(name.c_str(), ext, sizeof ext);
    return com_FindNoCase(ext, "DBX", 0) == ext && ext[3] == '\0';
}

enum class SourceCopy { kCopied, kUnreadable, kCannotWrite };

// The message's whole source into messageFile: kUnreadable (with the
// store's answer in *error) when the store does not give it, kCannotWrite
// (logged) when the file could not be written.
SourceCopy WriteStoreMessage(oeapi::IMessage* message, const std::string& messageFile, com::HRESULT* error) {
    MessageFileWriter out(messageFile);
    if (!out.Open()) return SourceCopy::kCannotWrite;
    std::string bytes;
    for (;;) {
        com::BSTR chunk = nullptr;
        const com::HRESULT hr = message->GetSource(kSourceChunk, &chunk);
        if (com::Failed(hr)) {
            *error = hr;
            return out.Close() ? SourceCopy::kUnreadable : SourceCopy::kCannotWrite;
        }
        if (!chunk) break;
        bytes.clear();
        const bool isBytes = oeapi::AppendSourceBytes(chunk, &bytes);
        com::SysFreeString(chunk);
        if (!isBytes) com_Log("VL Warning: a message of the store holds characters beyond one byte");
        if (bytes.empty()) break;
        if (!out.Write(bytes.data(), bytes.size())) break;
    }
    return out.Close() ? SourceCopy::kCopied : SourceCopy::kCannotWrite;
}

}  // namespace

int ReadStoreFileFolder(const std::string& oedDir, const ExpressFolder& folder, FolderRun& run,
                        const MailReadOptions& options) {
    com_Log("Converting file %s", folder.source.c_str());
    const std::string path = oedDir + folder.source;
    const std::string messageFile = std::string(run.WorkDir) + kStoreFileMessage;
    const auto take = [&](const std::string& file, StoreItem item) {
        return HandOnLogged(file, run, -1, item, options);
    };
    const StoreRead read = IsDbxFile(folder.source) ? ReadDbxMessages(path, messageFile, take)
                                                    : ReadMbxMessages(path, messageFile, take);
    std::remove(messageFile.c_str());
    if (read == StoreRead::kCannotOpen) return 1;
    if (options.debug) com_Log("debug: closed %s", path.c_str());
    return 0;
}

int ReadStoreApiFolder(oeapi::IStore* store, const ExpressFolder& folder, FolderRun& run,
                       const MailReadOptions& options) {
    com::Ref<oeapi::IFolder> source;
    if (!store || com::Failed(store->GetFolder(folder.storeId, &source.p)) || !source) return 0;
    const std::string messageFile = std::string(run.WorkDir) + kStoreApiMessage;
    com::Ref<oeapi::IMessage> message;
    com::HRESULT hr = source->GetFirstMessage(&message.p);
    for (int place = 1; !com::Failed(hr) && message; ++place) {
        com::HRESULT error = 0;
        const SourceCopy copy = WriteStoreMessage(message.p, messageFile, &error);
        if (copy == SourceCopy::kCannotWrite) break;
        if (copy == SourceCopy::kUnreadable) {
            com_Log("VL Error: message %d of folder %s cannot be read from the store (error 0x%08X); it is not "
                    "converted",
                    place, folder.name.c_str(), static_cast<unsigned>(error));
            if (!HandOnLogged(messageFile, run, -1, StoreItem::kUnreadable, options)) break;
        } else {
            com::LONG flags = 0;
            message->GetState(&flags);
            const int unread = (flags & oeapi::OE_MSG_UNREAD) ? 1 : 0;
            const bool goOn = HandOnLogged(messageFile, run, unread, StoreItem::kWhole, options);
            std::remove(messageFile.c_str());
            if (!goOn) break;
        }
        com::SafeRelease(message.p);
        hr = source->GetNextMessage(&message.p);
    }
    std::remove(messageFile.c_str());
    return 0;
}
