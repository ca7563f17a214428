// The header fields of a mail item, taken from its row of the folder's
// contents table, and the columns that row is read with.
#pragma once

#include "mapi/mapi.h"
#include "mapi_report_text.h"
#include "module.h"

#include <string>

// The contents-table columns of a mail folder, in their fixed order.
const mapi::SPropTagArray& MailColumns();

// What the read loop needs of a row beyond the record's fields.
struct RowHeader {
    std::string cls;          // the class, upper-cased; IPM.NOTE for a row without one
    bool hasAttach = true;    // false only when the row says the item has none
    bool marked = false;      // carries the "via VL" migration marker
    int textCodePage = 0;     // of the 8-bit values; 0 when the row does not say
    const mapi::SBinary* entryId = nullptr;  // into the row
    bool meetingRequest = false;
    ReportFacts report;       // kind kNone for an item that is not a report
};

// Fills the record's identity, code page, flags, subject, sender, date and
// read state from one row.
RowHeader ReadRowHeader(const mapi::SRow& Row, mdat* Record);

// Upper-case hexadecimal text of an entry id; empty for none.
std::string EntryIdToHex(const mapi::SBinary* EntryId);
