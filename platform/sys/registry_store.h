// The registry store: keys of named string and number values, kept in one
// text file per root (HKCU.ini, HKLM.ini and HKU.ini in the settings directory, see
// config_paths.h). The console and velcore share it; several processes may
// read and write it at once, so every change is made under a file lock and
// replaces the file whole.
//
// File layout, one section per key:
//   [Software\Velmora Corp.\Velmora Migrator 12]
//   "LastConfigFile_v12"="/home/ann/jobs/a.vld;0"
//   "Retries"=dword:00000005
// Names and texts are quoted, with \\, \", \n, \r, \t and \xHH escapes.
// Key paths take '\' between levels; keys and value names match without
// regard to case, as registry keys do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

enum class RegistryRoot { CurrentUser, LocalMachine, Users };

struct RegistryValue {
    enum class Kind { String, Dword };
    Kind kind = Kind::String;
    std::string text;     // Kind::String
    uint32_t number = 0;  // Kind::Dword
};

// The file that holds a root's keys.
std::string RegistryFilePath(RegistryRoot root);

std::optional<RegistryValue> RegistryRead(RegistryRoot root, std::string_view key,
                                          std::string_view name);

// Creates the key when missing. False when the store cannot be written.
bool RegistryWrite(RegistryRoot root, std::string_view key, std::string_view name,
                   const RegistryValue& value);

// Removes the key with its values and every key below it. True when the store
// no longer holds the key.
bool RegistryDeleteKey(RegistryRoot root, std::string_view key);

}  // namespace sys
