// WriteAppointment: one calendar record as a new "IPM.Appointment" with its
// Global Object ID, attendees, body, attachments, reminder, recurrence and
// time-zone definition.
#pragma once

#include "mapi/mapi.h"
#include "mdat.h"

#include <string>

// WriteAppointment results.
enum : int {
    APPT_WRITTEN = 0,        // written, or a meeting the calendar already holds
    APPT_CREATE_FAILED = 5,  // no message could be made in the folder
    APPT_SET_FAILED = 6,     // SetProps failed
    APPT_SAVE_FAILED = 7,    // SaveChanges failed: the store does not hold it
};

// Writes the record into Folder; ItemKey (when not empty) is stamped on the
// message before it is saved. Changes the record as the writer needs
// (all-day dates, default reminder, the recurrence writer's changes).
int WriteAppointment(mdat* Record, const char* WorkDir, mapi::IMAPIFolder* Folder, const std::string& ItemKey);

// The identifier text the record is written with, from its UNID (its UID)
// and the meeting database of /D226; Skip is set when the database says the
// target calendar already holds it.
std::string AppointmentObjectId(const mdat& Record, bool& Skip);
