// The exception attachments of a series: each changed occurrence as a
// hidden attachment holding it as an embedded appointment ([MS-OXOCAL]
// Exception Attachment and Exception Embedded Message objects), beside its
// record in the recurrence pattern.
#pragma once

#include "mapi/mapi.h"
#include "mapi_recurrence.h"
#include "mdat.h"

// Attaches one exception to Series for each changed occurrence the pattern
// holds, in the pattern's order. A failure is logged and the occurrence
// still lives in the pattern; false when any attachment failed.
bool AttachExceptions(const mdat& Record, const RecurrenceBlobs& Pattern, mapi::IMessage* Series);
