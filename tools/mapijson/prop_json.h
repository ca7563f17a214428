// The JSON form of MAPI property values shared by mapiseed and mapidump.
//
// A property is a key and a value. Keys are a tag in hexadecimal
// ("0x0037001F"), or a named property with its set, its name and its type:
// "{00062008-0000-0000-C000-000000000046}/id:0x8530/0x001F" or
// "{00020329-0000-0000-C000-000000000046}/name:Keywords/0x101F".
// Values follow the type: numbers, true/false, texts (8-bit texts are written
// as Unicode in the file), times as "2024-01-31T12:00:00Z" (with up to seven
// decimals of seconds), binaries as hexadecimal, GUIDs in braces, and arrays
// for the multi-valued types. A binary may instead be {"folder": "A/B"}: the
// entry id of that folder of the same store, given by its path below the top
// of the information store.
#pragma once

#include <cjson/cJSON.h>

#include <functional>
#include <string>

#include "mapi/mapi.h"

namespace mapijson {

struct PropKey {
    mapi::ULONG tag = 0;  // the whole tag of an ordinary property; the type alone for a named one
    bool named = false;
    mapi::GUID guid{};
    mapi::ULONG kind = mapi::MNID_ID;
    mapi::LONG id = 0;
    std::string name;
};

bool ParseKey(const std::string& text, PropKey* key, std::string* error);
std::string FormatKey(const PropKey& key);
std::string FormatGuid(const mapi::GUID& g);
bool ParseGuid(const std::string& text, mapi::GUID* g);

// Folder paths to entry ids and back, for {"folder": ...} binaries.
using FolderLookup = std::function<bool(const std::string& path, std::string* entryId)>;
using FolderNaming = std::function<bool(const std::string& entryId, std::string* path)>;

// Fills a value of the key's type from JSON, with storage from buffer base.
bool ValueFromJson(const cJSON* json, mapi::ULONG tag, const FolderLookup& folders, void* base,
                   mapi::SPropValue* out, std::string* error);
cJSON* ValueToJson(const mapi::SPropValue& value, const FolderNaming& folders);

}  // namespace mapijson
