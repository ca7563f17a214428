// The items of a record's head and tail blocks, and the forwarders' names at
// the start of its tail block.
#pragma once

#include "cc_settings.h"
#include "mdat.h"

#include <cstddef>

// Subject, sender, priority and the names of parts by their archive number.
void ReadCcHeadItems(const unsigned char* Items, size_t Size, mdat* Record);
// The forwarders' names of Record's forward entries, from the stored
// forwarded blocks at the start of the tail block.
void ReadCcForwarders(const unsigned char* Tail, size_t Size, mdat* Record);
// Recipients, sender, subject, priority and part names in list order.
void ReadCcTailItems(const unsigned char* Items, size_t Size, mdat* Record,
                     const CcReadContext& Context);
