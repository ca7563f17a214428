// Seeding store files and whole set-ups, for mapiseed.
#pragma once

#include <cjson/cJSON.h>

#include <string>

// Makes a new store file from its description; *created tells whether the
// file was made before a failure (a mapijson::ToolError).
void SeedStoreFile(const cJSON* description, const std::string& storePath, bool* created);

// Makes the servers (mailboxes, archives, address books) and profiles of a
// set-up description in $VELMORA_APPDATA and $VELMORA_CONFIG_DIR. On a
// failure the store files and profiles made so far are removed again.
void SeedSetup(const cJSON* setup);
