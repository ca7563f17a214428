// The mail folders of an Outlook Express store: read from the store's own
// files (/OED: DBX and MBX) or through the store API, each message parsed
// from its message file and handed to OutputMsg.
#pragma once

#include "express_folders.h"
#include "folder_run.h"

#include "oeapi/oeapi.h"

#include <string>

struct MailReadOptions {
    bool logUuid = false;  // /LOGUUID
    bool debug = false;    // /DEBUG
};

// The folder's message file in the /OED directory: 0, or 1 when it does not
// open. Every message read before a damaged part of the file is handed on.
int ReadStoreFileFolder(const std::string& oedDir, const ExpressFolder& folder, FolderRun& run,
                        const MailReadOptions& options);

// The folder through the store API; a folder the store does not give, or
// no store, reads nothing. Always 0.
int ReadStoreApiFolder(oeapi::IStore* store, const ExpressFolder& folder, FolderRun& run,
                       const MailReadOptions& options);
