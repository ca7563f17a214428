/*
 * Appends recipients to a message record: AddCcRecipient strips a "MIME:" prefix and converts the
 * name to UTF-8, then AppendRecipient allocates, fills and counts the slot.
 */
#include "cc_recipients.h"

#include "velcore.h"
#include "velcore_intl.h"

#include <cstring>

namespace {

constexpr size_t kRecipNameChars = 120;

}  // namespace

int AppendRecipient(mdat* Record, int Limit, int Type, const char* Name, const char* Address) {
    // A full record allocates nothing, and the count grows only after a slot exists.
    if (Record->nrecip >= Limit) return 0;
    mdat_recip* r = com_AllocRecip(Record);
    if (!r) return 0;
    com_strncpy(r->RecipName, Name, sizeof r->RecipName - 1);
    com_strncpy(r->RecipEmail, Address, sizeof r->RecipEmail - 1);
    r->RecipType = Type;
    ++Record->nrecip;
    return 1;
}

int AddCcRecipient(mdat* Record, int Limit, int Type, const char* Name, const char* Address) {
    if (!std::strncmp(Name, "MIME:", 5)) Name += 5;
    char name[sizeof(mdat_recip::RecipName)];
    com_strncpy(name, Name, kRecipNameChars);
    com_CodepageToWindows(name, CP_ISO_8859_1, CP_UTF8, sizeof name);
    return AppendRecipient(Record, Limit, Type, name, Address);
}
