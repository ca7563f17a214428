// The meeting-response mode of the mail reader (/D207): a meeting request
// read from the source mailbox is answered there with the logon user's
// response, as the attendee summary of the item's text records it.
#pragma once

#include "mdat.h"

#include <string>

// Answers the meeting request itemId with the response the record's text
// gives for the logon user: its first text part holds a line
// "------ Attendee Responses ------" and below it lines "address (response)".
// 1 when a response was sent or its sending failed (logged), 0 when there
// is nothing to answer.
int SendInviteResponse(const mdat* record, const std::string& itemId, const std::string& workDir);

// Appends the attendee summary SendInviteResponse reads back to the record's
// first text part (made when there is none): the block's heading and one
// line "address (Accepted|Declined|Tentative|No response)" per recipient.
// 1 appended, 0 when the part could not be made or written (logged).
int AddResponseSummary(mdat* record, const std::string& workDir);
