// The recipients a writer puts on a new GroupWise item.
#pragma once

#include "gw_com.h"
#include "mdat.h"

// How the record's recipients reach the item: an appointment invites every
// one as To and leaves out the placeholder named "Unknown"; mail keeps To,
// Cc and Bcc apart.
enum class GwRecipientRoles { InviteAllAsTo, MailByType };

// Adds the record's recipients to Item; false, logged, when the item's
// recipient list cannot be used or refuses one.
bool AddGwRecipients(gw::IGWMessage* Item, const mdat* Record, GwRecipientRoles Roles);
