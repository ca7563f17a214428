// The module's switch settings and the limits a folder is read with.
#pragma once

#include <string>

inline constexpr int kDefaultAttachLimit = 9999999;

struct CcSettings {
    bool cutDate = false;      // /CUTDATE: part names end at their first blank
    bool undelete = false;     // /UNDELETE: deleted messages are read too
    bool includeCcPo = false;  // /INCLUDECCPO: recipients get " at <post office>"
    bool logSubjects = false;  // /LSUB
    int attachLimit = kDefaultAttachLimit;  // /MAXATTACHSIZE
    std::string rootName = "root";          // /GN
};

// Parses the job's switch string.
CcSettings ParseCcSwitches();

// What decoding one record needs besides the archive.
struct CcReadContext {
    const CcSettings& settings;
    int recipientLimit;   // the folder's, at most 5000
    const char* workDir;  // ends in '/'
};
