// The switches the contact readers read. The delimiter and the UTF-8
// setting, once a file changes them, hold for the rest of the job.
#pragma once

#include "mdat.h"

#include <string>

struct ContactSwitches {
    bool utf8 = false;              // values are UTF-8 (/UTF8, or a file's byte-order mark)
    char delimiter = ',';           // ';' once a header holds one
    bool logNames = false;          // /LSUB
    bool debug = false;             // /DEBUG
    std::string labelFile;          // /D223: the label file; empty: "fieldlab.dat" beside the CSV file
    int maxAttachKb = 0;            // /MAXATTACHSIZE
    int maxRecipients = MAX_RECIPS; // list members kept per list
    // The wait after each contact handed on, which keeps a slow target from
    // being flooded; benchmarks set 0.
    int pauseMilliseconds = 20;
};
