// The last steps every contact reader takes with a filled contact record.
#pragma once

#include "calendar_run.h"
#include "contact_switches.h"

// The key under which contacts are recorded as converted.
inline constexpr char kContactsKey[] = "AddressBook";

// Sizes and translates the record's addresses, then hands it to OutputMsg
// unless an earlier run converted it (reported as a duplicate); an unwritten
// contact is reported skipped and stays unrecorded. Waits the switches'
// pause after each contact.
void HandOnContact(CalendarRun& run, const ContactSwitches& switches);
