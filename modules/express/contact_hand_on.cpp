/*
 * Runs the shared last steps on run.record: sizes attachments against the switches' limit,
 * translates addresses and marks it a contact, then checks for a duplicate under kContactsKey
 * before output.
 */
#include "contact_hand_on.h"

#include "velcore.h"
#include "velcore_intl.h"

void HandOnContact(CalendarRun& run, const ContactSwitches& switches) {
    mdat& record = *run.record;
    com_AttachSize(&record, run.workDir.c_str(), 0, switches.maxAttachKb);
    com_AddressTranslate(&record);
    record.ObjectType = OBJ_CONTACT;
    if (CalendarIsDuplicate(record, run.workDir, DUP_ASK, kContactsKey)) {
        run.Report(ITEM_DUPLICATE);
    } else {
        run.Settle(run.outputMsg(&record, "", run.workDir.c_str(), run.itemCount), kContactsKey);
    }
    if (switches.pauseMilliseconds > 0) com_Pause(switches.pauseMilliseconds);
}
