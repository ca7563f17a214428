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
