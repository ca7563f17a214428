// The fields a mail item keeps in named properties: its categories, its
// follow-up flag, reminder and task dates, and for a meeting request the
// notice that takes the place of its body.
#pragma once

#include "mapi/mapi.h"
#include "mapi_handles.h"
#include "module.h"

#include <vector>

// Categories ("Keywords"), follow-up text and date, reminder time and the
// task's start and end. Missing properties leave the fields as they are
// (the follow-up text and date are cleared first).
void ReadNamedFields(mapi::IMessage* Message, mdat* Record);

// A meeting request cannot be migrated as one: its start, end and location
// go into the record, its text body (the part BodyPart) begins with a
// notice saying so, and its HTML parts become the file part
// "Original Message.htm".
void WriteMeetingNotice(mapi::IMessage* Message, mdat* Record, int BodyPart, const char* WorkDir);

// The property sets named fields are read from.
extern mapi::GUID PsetidAppointment, PsetidCommon, PsetidTask, PsetidMeeting;
extern const mapi::GUID PsetidAddress;

// A named property asked by id; `type` replaces the type the store answers
// (PT_UNSPECIFIED: as stored).
struct NamedId {
    const mapi::GUID* set;
    mapi::LONG id;
    mapi::ULONG type;
};
// The values of named properties, in the order asked, with their count;
// null when the names did not resolve or the values could not be read
// (*result then tells why).
MapiProps ReadById(mapi::IMessage* message, const std::vector<NamedId>& wanted, mapi::ULONG* count,
                   mapi::HRESULT* result);

// The categories ("Keywords") into the record's Categories, joined by ';'.
void ReadCategories(mapi::IMessage* message, mdat* record);
