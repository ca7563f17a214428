// Where per-user settings live, and private directories for them.
#pragma once

#include <string>

namespace sys {

// The settings directory: $VELMORA_CONFIG_DIR, else ~/.config/velmora/, ending
// in '/'. Empty when neither the variable nor a home directory is known.
std::string ConfigDir();

// The common application data directory of this system: $VELMORA_APPDATA,
// else ~/.local/share/, followed by "Velmora/". Empty when neither the
// variable nor a home directory is known.
std::string AppDataDir();

// The user's documents directory: $XDG_DOCUMENTS_DIR, else ~/Documents/,
// ending in '/'. Empty when neither is known.
std::string DocumentsDir();

// Creates a directory and its missing parents with mode 0700. True when the
// directory exists afterwards.
bool MakePrivateDirs(const std::string& path);

}  // namespace sys
