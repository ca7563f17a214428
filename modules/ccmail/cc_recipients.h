// Recipients of cc:Mail records and NAB distribution lists.
#pragma once

#include "mdat.h"

// Appends one recipient unless Record already holds Limit of them. A name
// that begins "MIME:" loses that prefix; the name, ISO 8859-1 here, is cut at
// 120 characters and converted to UTF-8. Nonzero when appended.
int AddCcRecipient(mdat* Record, int Limit, int Type, const char* Name, const char* Address);

// Appends one recipient whose name is UTF-8 already, unless Record already
// holds Limit of them. Nonzero when appended.
int AppendRecipient(mdat* Record, int Limit, int Type, const char* Name, const char* Address);
