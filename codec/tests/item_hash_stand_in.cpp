// velcore's duplicate check lives with the conversion driver, which these
// tests do not load. With code -99 it only fills ItemHash; this stand-in does
// the same from the item's UNID, so each test record has a known UID.
#include "velcore.h"

#include <cstring>

VELCORE_API int com_MsgIsDuplicate(mdat* Record, const char* /*WorkDir*/, int /*Code*/, const char* /*Key*/) {
    if (!Record) return 0;
    memset(Record->ItemHash, 0, sizeof Record->ItemHash);
    memcpy(Record->ItemHash, Record->UNID, strnlen(Record->UNID, sizeof Record->ItemHash));
    return 0;
}
