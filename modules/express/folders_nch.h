// "folders.nch", the folder list of an Outlook Express store directory: a
// 1712-byte header, then 624-byte records, each holding the folder's display
// name as a NUL-terminated text in its first 259 bytes and the name of the
// folder's message file as a NUL-terminated text in the rest.
#pragma once

#include <string>
#include <vector>

struct NchFolder {
    std::string name;  // "Inbox" (any case) is listed as "OE Inbox"
    std::string file;  // a bare file name inside the store directory
};

// The folders of "folders.nch" in storeDir (which ends with a separator), in
// record order. A record whose message file is not a bare name (empty, "."
// or "..", or holding '/' or '\') is skipped with a warning. false, with
// folders empty, when the file does not open, or (logged) when it is
// damaged: no whole record after the header, a cut last record, a read
// failure. A damaged index may have lost any folder, so its caller lists the
// store's files instead.
bool ReadFoldersNch(const std::string& storeDir, std::vector<NchFolder>& folders);
