// Dumping store files and whole set-ups as JSON, in the forms mapiseed reads.
#pragma once

#include <cjson/cJSON.h>

#include <string>

// A store file's description; failures throw mapijson::ToolError.
cJSON* DumpStoreFile(const std::string& storePath);

// The message of a .msg file, as {"message": {...}} in the form of a
// store's messages; failures throw mapijson::ToolError.
cJSON* DumpMsgFile(const std::string& msgPath);

// The servers (mailboxes, archives, address books) and profiles under
// $VELMORA_APPDATA and $VELMORA_CONFIG_DIR.
cJSON* DumpSetup();
