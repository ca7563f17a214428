// Where the console keeps its files on this platform.
#pragma once

#include <string>

// $VELMORA_APPDATA, else ~/.local/share, ending in '/'; empty when neither
// is known. The console's work directory is this followed by "Velmora/".
std::string CommonAppDataDirectory();

// A private directory of this user under $TMPDIR (or /tmp): created 0700
// and checked to be ours and private, since job copies of the configuration
// land in it. Empty when no such directory can be had.
std::string PrivateTempDirectory();
