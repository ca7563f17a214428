#include "oe_writer.h"

#include "module.h"
#include "oe_message_text.h"
#include "velcore.h"

#include "oeapi/oeapi_source.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr char kMessageFile[] = "oemsg.tmp";

using com::HRESULT;
using oeapi::LONG;

// A folder level as the store takes it; a level that is not UTF-8 is named
// "N/A".
std::u16string LevelName(std::string_view level) {
    std::u16string wide = com::Utf8ToUtf16(level);
    if (com::Utf16ToUtf8(wide) != level) wide = u"N/A";
    return wide;
}

// After the first commit the store holds the message; its copy is then
// stored and the first one deleted. A copy that could not be stored leaves
// the first message alone in the folder; a first message that could not be
// deleted is kept and its copy deleted instead. False (logged) when both
// stay: the store holds the item twice, which the item's next write (a
// re-run) mends when it learns the folder's keys.
bool ReplaceByCopy(oeapi::IMessage* message, LONG folderId) {
    com::Ref<oeapi::IMessage> copy;
    if (com::Failed(message->CopyTo(folderId, &copy.p)) || !copy) {
        com_Log("VL Warning: Error Clone");
        return true;
    }
    LONG done = 0;
    if (com::Failed(copy->Commit(&done)) || !done) {
        com_Log("VL Warning: Error Commit (2)");
        return true;
    }
    done = 0;
    if (!com::Failed(message->Delete(1, &done)) && done) return true;
    com_Log("VL Warning: Error Delete");
    done = 0;
    if (!com::Failed(copy->Delete(1, &done)) && done) return true;
    com_Log("VL Error: the message is in the target folder twice (neither it nor its copy could be deleted); the "
            "item is not counted as migrated");
    return false;
}

// The store, the folder and the system's error of a message the store could
// not commit (a full disk, a quota, a file-size limit).
void LogCommitFailure(oeapi::IFolder* folder, const std::string& storeRoot, HRESULT result, int systemError) {
    com::BSTR name = nullptr;
    std::string folderName = "?";
    if (!com::Failed(folder->GetName(&name)) && name) folderName = com::Utf16ToUtf8(std::u16string(name));
    com::SysFreeString(name);
    com_Log("VL Error: the message could not be stored in folder %s of the Outlook Express store %s: %s "
            "(0x%08X)",
            folderName.c_str(), storeRoot.c_str(),
            systemError ? std::strerror(systemError) : "no system error was given",
            static_cast<unsigned>(static_cast<uint32_t>(result)));
}

}  // namespace

int OeMailWriter::InitFolder(oeapi::IStore* store, const char* groupFolder, const char* folderName,
                             const OeWriteOptions& options) {
    if (options.debug)
        com_Log("debug: at InitWrite, FolderName=%s, gRootFolderCreated=%d, GroupFolder=%s", folderName,
                groupFolderCreated_ ? 1 : 0, groupFolder);
    hasTarget_ = false;
    if (!groupFolderCreated_ && strcasecmp(groupFolder, "root") != 0) {
        if (!CreateOEFolder(store, groupFolder, options)) return INITWRITE_FAILED;
        groupFolderId_ = targetFolderId_;
        groupFolderCreated_ = true;
    }
    if (!CreateOEFolder(store, folderName, options)) return INITWRITE_FAILED;
    claims_.Claim(std::to_string(targetFolderId_), folderName, folderName);
    return INITWRITE_READY;
}

bool OeMailWriter::CreateOEFolder(oeapi::IStore* store, const char* path, const OeWriteOptions& options) {
    if (options.debug) com_Log("debug: at CreateOEFolder: %s", path);
    hasTarget_ = false;
    if (!store) {
        // An /OED logon reads the store's files and opens no store to write.
        com_Log("VL Error: no Outlook Express store is open to write into");
        return false;
    }
    LONG parent = groupFolderId_;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t end = rest.find('^');
        const std::string_view level = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (level.empty()) continue;
        const std::u16string wide = LevelName(level);
        com::Bstr name(com::SysAllocStringLen(wide.data(), static_cast<unsigned>(wide.size())));
        if (!name.p) {
            com_Log("VL Warning: Cannot allocate string");
            return false;
        }
        if (options.debug) com_Log("debug: at FolderManager CreateFolder");
        LONG id = 0;
        if (com::Failed(store->CreateFolder(parent, name.p, &id))) {
            com_Log("VL Warning: CreateFolder");
            return false;
        }
        parent = id;
    }
    targetFolderId_ = parent;
    hasTarget_ = true;
    keysRead_ = false;
    if (options.debug) com_Log("debug: end, CreateOEFolder");
    return true;
}

int OeMailWriter::Write(oeapi::IStore* store, mdat& record, const char* writeContext, const std::string& workDir,
                        const OeWriteOptions& options) {
    com::Ref<oeapi::IFolder> folder;
    if (!store || !hasTarget_ || com::Failed(store->GetFolder(targetFolderId_, &folder.p)) || !folder) {
        com_Log("VL Warning: Error GetFolder");
        return WRITE_ITEM_FAILED;
    }
    char key[64] = "";
    const bool keyed = com_CurrentItemKey(key, sizeof key) != 0;
    if (keyed && !keysRead_) {
        if (!keys_.Load(folder.p)) {
            com_Log("VL Error: the messages of the target folder cannot be read");
            return WRITE_ITEM_FAILED;
        }
        keysRead_ = true;
    }
    // Stored by a run that ended before the item was recorded.
    if (keyed && keys_.Holds(key)) {
        if (keys_.Twice(key)) {
            com_Log("VL Error: item %s is in the target folder twice and one cannot be deleted; it is not counted "
                    "as migrated",
                    key);
            return WRITE_ITEM_FAILED;
        }
        if (options.debug) com_Log("debug: the target folder holds item %s already", key);
        return WRITE_OK;
    }
    const std::string path = workDir + kMessageFile;
    std::string text;
    if (!RenderMessageFile(record, writeContext, workDir, keyed ? ItemKeyHeader(key) : "", path) ||
        !TakeMessageFile(path, &text))
        return WRITE_ITEM_FAILED;
    com::Bstr source(oeapi::SourceFromBytes(text));
    if (!source.p) {
        com_Log("VL Warning: Error Cannot allocate string");
        return WRITE_ITEM_FAILED;
    }
    text = std::string();
    com::Ref<oeapi::IMessage> message;
    const HRESULT created = folder->CreateMessage(source.p, record.MsgUnRead ? 1 : 0, &message.p);
    if (com::Failed(created) || !message) {
        com_Log("VL Warning: Error CreateMessage: %lu", static_cast<unsigned long>(static_cast<uint32_t>(created)));
        return WRITE_ITEM_FAILED;
    }
    LONG done = 0;
    errno = 0;
    const HRESULT committed = message->Commit(&done);
    const int commitErrno = errno;
    if (com::Failed(committed) || !done) {
        com_Log("VL Warning: Error Commit (1)");
        LogCommitFailure(folder.p, storeRoot_, committed, commitErrno);
        return WRITE_ITEM_FAILED;
    }
    if (keyed) keys_.Add(key);
    if (!options.singleCopy && !ReplaceByCopy(message.p, targetFolderId_)) {
        if (keyed) keys_.AddTwice(key);
        return WRITE_ITEM_FAILED;
    }
    return WRITE_OK;
}
