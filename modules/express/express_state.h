// What Logon sets and the other entry points read: one job per process, one
// thread, so the module keeps it in one place.
#pragma once

#include "express_folders.h"
#include "express_settings.h"
#include "file_targets.h"
#include "oe_writer.h"
#include "zimbra_folders.h"

#include "oeapi/oeapi.h"

#include <string>
#include <vector>

struct ExpressState {
    ExpressSettings settings;
    int sourceKind = ADRTYPE_MAIL;  // AdrType of the logon; "CSVZ" forces 2
    std::string sourceText;         // Database of a reading logon: path, pattern or URL
    std::string countPath;          // where the folder list counts entries: the source or its download
    std::string kerioRoot;          // Tag "VCSK": the store scanned at logon
    std::string oedDir;             // /OED: the store directory, ending in '/'
    std::string workDir;
    std::string outputPath;         // Database of a writing logon: the contact, calendar or task file
    oeapi::IStore* store = nullptr; // the store API's store, from Logon to Logoff
    bool comStarted = false;
    std::vector<ZimbraFolder> zimbra;
    ExpressFolderTable folders;
    OeMailWriter mailWriter;        // the target folders of a mail target
    FileTargets files;              // the output files a writing job has open
};

ExpressState& Express();

// Releases the store object and the folder tables.
void ReleaseExpressState();
