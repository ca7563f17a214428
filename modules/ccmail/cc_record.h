// One record of a cc:Mail archive decoded into a message record with its part
// files, recipients and forward entries.
#pragma once

#include "cc_record_header.h"
#include "cc_settings.h"
#include "mdat.h"

#include <cstdint>
#include <cstdio>

enum : int {
    CC_RECORD_DONE = 0,
    CC_RECORD_DAMAGED = -1,       // its parts or head block run past its end, or
                                  // its head holds parts its header does not count
    CC_RECORD_DESCRIPTORS_DAMAGED = -2,  // its part descriptors cannot be its own
    CC_RECORD_REFUSED = 4,        // velcore refused a part or forward entry
    CC_RECORD_NO_PART_FILE = 5,   // a part file could not be created
};

// Decodes the record whose header was just read from Archive. Nothing is read
// at or beyond RecordEnd, the end of the record or of the file, whichever
// comes first; the caller moves on to the next record from there. A damaged
// record is read no further; *Damage (when given) tells why where the
// result alone does not.
int DecodeCcRecord(std::FILE* Archive, int64_t RecordEnd, const CcRecordHeader& Header,
                   mdat* Record, const CcReadContext& Context, const char** Damage = nullptr);
