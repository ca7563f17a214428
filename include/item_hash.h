// ItemHash as text: 32 lower-case hexadecimal digits, as calendar UIDs,
// generated Message-IDs and the store of migrated items carry it.
#pragma once

#include "mdat.h"
#include "velcore.h"

#include <cstring>
#include <string>

inline std::string ItemHashText(const mdat& record) {
    char text[2 * sizeof record.ItemHash + 1];
    com_HexString(record.ItemHash, text, sizeof text, sizeof record.ItemHash, 0);
    return text;
}

// The hash of the record as it stands now, as text, for a writer that makes
// the UID of what it writes from it; the record keeps the hash it had.
inline std::string CurrentItemHashText(mdat& record, const char* workDir) {
    unsigned char kept[sizeof record.ItemHash];
    std::memcpy(kept, record.ItemHash, sizeof kept);
    com_MsgIsDuplicate(&record, workDir, DUP_HASH_ONLY, "");
    std::string text = ItemHashText(record);
    std::memcpy(record.ItemHash, kept, sizeof kept);
    return text;
}
