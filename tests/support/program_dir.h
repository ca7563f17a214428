// The directory the build writes its programs and modules to, alone and as
// the prefix of the paths in it.
#pragma once

#include <string>

inline const std::string kProgramDir = VELMORA_PROGRAM_DIR;
inline const std::string kProgramPrefix = VELMORA_PROGRAM_DIR "/";
