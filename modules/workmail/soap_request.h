// One EWS operation: envelope, POST, busy-server retries, fault logging.
#pragma once

#include <string>

// Sends `operation` (with `attributes` in its start tag, empty for none) whose
// content is `body` or, when `body` is null, the file `bodyPath`; the answer
// goes to `answerPath` laid out one tag a line. `subject` only names the item
// in retry lines. A busy server (its fault, or status 429) is asked again up
// to three times, after the wait it asks for (BackOffMilliseconds,
// Retry-After), at least 1, 2 and 3 seconds and at most five minutes. 1 when
// the transfer succeeded with status 200, else 0.
int SoapRequest(const std::string& operation, const std::string& attributes, const char* body,
                const std::string& answerPath, const std::string& bodyPath, int unused,
                const std::string& subject);

// Whether the last SoapRequest ended on a busy server's answer (its fault,
// or status 429) after its retries: the server did not carry it out.
bool LastAnswerBusy();

// The text of the first faultstring element of a laid-out answer file; empty
// when there is none or the file cannot be read.
std::string FaultText(const std::string& answerPath);
