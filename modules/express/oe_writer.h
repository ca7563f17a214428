// The Outlook Express writer: mail records stored as new messages in folders
// of the store API, under the group folder the source names.
#pragma once

#include "mdat.h"
#include "oe_item_keys.h"
#include "target_folder_claims.h"

#include "oeapi/oeapi.h"

#include <string>

struct OeWriteOptions {
    bool debug = false;       // /DEBUG
    bool singleCopy = false;  // /D133: the created message stays; no copy replaces it
};

class OeMailWriter {
public:
    // InitWrite of a mail folder: the group folder (once per job, none when
    // it is "root") and then the folder's '^' path under it. INITWRITE_READY,
    // or INITWRITE_FAILED when a folder could not be created.
    int InitFolder(oeapi::IStore* store, const char* groupFolder, const char* folderName,
                   const OeWriteOptions& options);

    // Creates or opens each level of the '^' path under the group folder and
    // makes the last one the target folder. False (logged) when a level could
    // not be created; there is no target folder then.
    bool CreateOEFolder(oeapi::IStore* store, const char* path, const OeWriteOptions& options);

    // Renders the record (its part files are removed) and stores it in the
    // target folder, marked with velcore's key of the item. WRITE_OK once the
    // store holds it (also when the folder held the item already), else
    // WRITE_ITEM_FAILED (logged).
    int Write(oeapi::IStore* store, mdat& record, const char* writeContext, const std::string& workDir,
              const OeWriteOptions& options);

    // The directory of the store written into, for the log.
    void SetStoreRoot(std::string root) { storeRoot_ = std::move(root); }

private:
    std::string storeRoot_;
    oeapi::LONG groupFolderId_ = oeapi::OE_ROOT_FOLDER;
    bool groupFolderCreated_ = false;
    oeapi::LONG targetFolderId_ = oeapi::OE_ROOT_FOLDER;
    bool hasTarget_ = false;
    FolderItemKeys keys_;  // of the target folder, read at its first write
    bool keysRead_ = false;
    // The store finds a folder by its name without regard to case: the
    // folder's id tells which source folders share one.
    TargetFolderClaims claims_{false};
};
