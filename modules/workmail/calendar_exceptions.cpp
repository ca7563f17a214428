#include "calendar_exceptions.h"

#include "answer_readers.h"
#include "calendar_recurrence.h"
#include "ews_clock.h"
#include "ews_dates.h"
#include "soap_envelope.h"
#include "soap_request.h"

#include "filetime_ticks.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int kOpenEndedBatch = 5;
constexpr int kTransientRetries = 3;

// The last start worth fetching: a year ahead (more for the sparser
// patterns), and at least the latest breakout, however far that lies.
uint64_t Horizon(const mdat* Record) {
    const int minutes = Record->Recur_Type == RECUR_YEARLY || Record->Recur_Type == RECUR_YEARLY_NTH ? 1576800
                        : Record->Recur_Type == RECUR_MONTHLY || Record->Recur_Type == RECUR_MONTHLY_NTH
                            ? 1051200
                            : 525600;
    uint64_t horizon = static_cast<uint64_t>(std::time(nullptr) + kUnixEpochSeconds) * kTicksPerSecond +
                       static_cast<uint64_t>(minutes) * kTicksPerMinute;
    for (int i = 0; i < Record->breakouts; ++i)
        if (Record->BreakoutList[i]) horizon = std::max(horizon, FileTimeTicks(Record->BreakoutList[i]->BoOrig));
    return horizon;
}

// Occurrences asked for per request.
int BatchSize(mdat* Record, const std::string& WorkDir) {
    if (Record->EndType == RECUR_END_AFTER) return WrittenOccurrences(Record);
    if (Record->EndType == RECUR_END_NEVER) return kOpenEndedBatch;
    if (Record->Occurrences > 0) return std::min(Record->Occurrences, OccurrenceCap(Record->Recur_Type));
    // The weekday of the start on the series' own clock (velcore's choice).
    int count = 0;
    com_ExpandRecur(Record, nullptr, 0, &count, -1, WorkDir.c_str());
    return std::clamp(count, 1, OccurrenceCap(Record->Recur_Type));
}

struct Occurrence {
    std::string id, changeKey;
    FILETIME start{};
};

// How the occurrences asked for by index were answered.
struct FetchState {
    bool ended = false;      // the server says an index ran past the series
    bool transient = false;  // it answered an index busy: asking again may give it
    bool failed = false;     // it failed an index otherwise, or left its answer out
    std::string reason;      // the response code of the failure, for the log
};

// Response codes of a server that could not answer for the moment.
bool IsTransient(const std::string& Code) {
    return Code == "ErrorServerBusy" || Code == "ErrorInternalServerTransientError" || Code == "ErrorTimeoutExpired";
}

// Takes in the response code of an error message (empty: it had none).
void NoteError(const std::string& Code, FetchState* State) {
    if (Code == "ErrorCalendarOccurrenceIndexIsOutOfRecurrenceRange") {
        State->ended = true;
    } else if (IsTransient(Code)) {
        State->transient = true;
        State->reason = Code;
    } else if (!State->ended) {
        State->failed = true;
        State->reason = Code.empty() ? "an error without a response code" : Code;
    }
}

// The occurrences of a laid-out GetItem answer to Asked indexes, in order.
// Every index has its response message: one with an error other than the
// end of the series, a success without an occurrence, and a message left
// out before the series' end each mean an occurrence the series may have
// that is not among them.
std::vector<Occurrence> ReadOccurrences(const char* Answer, int Asked, FetchState* State) {
    std::vector<Occurrence> out;
    const char* cursor = Answer;
    char line[1024];
    bool startNext = false, codeNext = false, inError = false, codeSeen = false, occurrenceSeen = true;
    int messages = 0;
    const auto endMessage = [&] {
        if (inError && !codeSeen) NoteError("", State);
        if (!inError && !occurrenceSeen && !State->ended) {
            State->failed = true;
            State->reason = "a success without the occurrence";
        }
    };
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) {
        if (codeNext) {
            if (inError) NoteError(line[0] == '<' ? "" : line, State);
            codeSeen = true;
            codeNext = false;
        } else if (startNext) {
            if (!out.empty()) ParseEwsDate(line, &out.back().start);
            startNext = false;
        } else if (strncasecmp(line, "<m:", 3) == 0 && std::strstr(line, "ResponseMessage ")) {
            if (messages++ > 0) endMessage();
            inError = !std::strstr(line, "ResponseClass=\"Success\"");
            codeSeen = false;
            occurrenceSeen = inError;
        } else if (strcasecmp(line, "<m:ResponseCode>") == 0) {
            codeNext = true;
        } else if (std::strncmp(line, "<t:ItemId ", 10) == 0) {
            Occurrence o;
            if (!inError && ItemIdOfLine(line, &o.id, &o.changeKey)) {
                out.push_back(o);
                occurrenceSeen = true;
            }
        } else if (std::strcmp(line, "<t:Start>") == 0) {
            startNext = true;
        }
    }
    if (messages > 0) endMessage();
    if (messages < Asked && !State->ended) {
        State->failed = true;
        State->reason = "the answers of " + std::to_string(Asked - messages) + " occurrences left out";
    }
    return out;
}

std::string FetchBody(const std::string& MasterId, int From, int Count) {
    std::string body = "<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n<t:AdditionalProperties>\n"
                       "<t:FieldURI FieldURI=\"calendar:Start\" />\n</t:AdditionalProperties>\n</ItemShape>\n"
                       "<ItemIds>\n";
    for (int i = From; i < From + Count; ++i)
        body += "<t:OccurrenceItemId RecurringMasterId=\"" + XmlEscaped(MasterId) + "\" InstanceIndex=\"" +
                std::to_string(i) + "\" />\n";
    return body + "</ItemIds>\n";
}

std::string ItemIdLine(const Occurrence& o) {
    return "<t:ItemId Id=\"" + XmlEscaped(o.id) + "\" ChangeKey=\"" + XmlEscaped(o.changeKey) + "\" />\n";
}

// One t:SetItemField of an occurrence: Field ("Start") of the FieldURI
// Uri ("calendar:Start") set to Value (escaped).
std::string SetField(const char* Uri, const char* Field, const std::string& Value) {
    return std::string("<t:SetItemField>\n<t:FieldURI FieldURI=\"") + Uri + "\" />\n<t:CalendarItem>\n<t:" + Field +
           ">" + XmlEscaped(Value) + "</t:" + Field + ">\n</t:CalendarItem>\n</t:SetItemField>\n";
}

std::string EwsDate(const FILETIME& Date) {
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return text;
}

// The changes of a changed occurrence: its times, and its title and place
// where they are its own.
std::string OccurrenceChange(const Occurrence& o, const mdat_breakout& b, const mdat* Series) {
    std::string updates = SetField("calendar:Start", "Start", EwsDate(b.BoStart)) +
                          SetField("calendar:End", "End", EwsDate(b.BoEnd));
    if (b.BoSubject[0] && std::strcmp(b.BoSubject, Series->ApptTitle) != 0)
        updates += SetField("item:Subject", "Subject", b.BoSubject);
    if (b.BoLocation[0] && std::strcmp(b.BoLocation, Series->Location) != 0)
        updates += SetField("calendar:Location", "Location", b.BoLocation);
    return "<t:ItemChange>\n" + ItemIdLine(o) + "<t:Updates>\n" + updates + "</t:Updates>\n</t:ItemChange>\n";
}

// The response messages of one request, one per item it names, in order;
// empty when it could not be sent or its answer read.
std::vector<ResponseOutcome> Outcomes(const char* Operation, const char* Attributes, const std::string& Body,
                                      const std::string& WorkDir) {
    const std::string answer = WorkDir + "exceptions-out.xml";
    std::vector<ResponseOutcome> outcomes;
    if (SoapRequest(Operation, Attributes, Body.c_str(), answer, "", 0, "")) outcomes = ResponseOutcomes(answer);
    std::remove(answer.c_str());
    return outcomes;
}

// Deletes the occurrences ItemIds (t:ItemId lines); false, logged, unless
// the server deleted each.
bool DeleteOccurrences(const std::string& ItemIds, const std::string& WorkDir) {
    const auto outcomes = Outcomes("DeleteItem", "DeleteType=\"HardDelete\" SendMeetingCancellations=\"SendToNone\"",
                                   "<ItemIds>\n" + ItemIds + "</ItemIds>\n", WorkDir);
    const bool deleted = !outcomes.empty() && std::all_of(outcomes.begin(), outcomes.end(),
                                                          [](const ResponseOutcome& o) { return o.success; });
    if (!deleted) com_Log("VL Error: cannot delete calendar instances");
    return deleted;
}

// Whether the server refused a change because the occurrence would start on
// or beyond the day of a neighbouring one, or overlap it.
bool RefusedForANeighbour(const ResponseOutcome& Outcome) {
    return Outcome.code == "ErrorOccurrenceCrossingBoundary" || Outcome.code == "ErrorOccurrenceTimeSpanTooBig";
}

// A changed breakout (its index) and the occurrence it changes.
struct OccurrenceUpdate {
    int breakout;
    Occurrence occurrence;
};

// Sends the changes of the series' occurrences in one request. A change
// refused for a neighbouring occurrence takes its occurrence out of the
// series and goes to Apart. False, logged, when a change failed otherwise
// or an occurrence could not be taken out.
bool UpdateOccurrences(const mdat* Record, const std::vector<OccurrenceUpdate>& Changes, const std::string& WorkDir,
                       std::vector<BreakoutApart>* Apart) {
    std::string body = "<ItemChanges>\n";
    for (const OccurrenceUpdate& c : Changes)
        body += OccurrenceChange(c.occurrence, *Record->BreakoutList[c.breakout], Record);
    const auto outcomes = Outcomes("UpdateItem",
                                   "ConflictResolution=\"AlwaysOverwrite\" MessageDisposition=\"SaveOnly\" "
                                   "SendMeetingInvitationsOrCancellations=\"SendToNone\"",
                                   body + "</ItemChanges>\n", WorkDir);
    if (outcomes.size() != Changes.size()) {
        com_Log("VL Error: cannot update calendar instances");
        return false;
    }
    // The change key of an occurrence is the series', which the changes
    // just made have moved on: the removal names the occurrence by its id.
    std::string refused;
    for (size_t i = 0; i < Changes.size(); ++i) {
        if (outcomes[i].success) continue;
        if (!RefusedForANeighbour(outcomes[i])) {
            com_Log("VL Error: cannot update calendar instances: %s", outcomes[i].code.c_str());
            return false;
        }
        refused += "<t:ItemId Id=\"" + XmlEscaped(Changes[i].occurrence.id) + "\" />\n";
        Apart->push_back({Changes[i].breakout, outcomes[i].code});
    }
    return refused.empty() || DeleteOccurrences(refused, WorkDir);
}

}  // namespace

bool WriteCalExceptions(const mdat* Record, const std::string& WorkDir, const std::string& MasterId,
                        const std::string& /*MasterChangeKey*/, std::vector<BreakoutApart>* Apart) {
    mdat copy = *Record;  // the expansion below may not touch the caller's record
    const uint64_t horizon = Horizon(Record);
    const int batch = BatchSize(&copy, WorkDir);
    std::string deletes;
    std::vector<OccurrenceUpdate> changes;
    std::vector<bool> applied(Record->breakouts, false);
    int left = Record->breakouts;
    FetchState state;
    uint64_t latest = 0;  // the latest start fetched
    const std::string answer = WorkDir + "getitem-out.xml";
    for (int from = 1; left > 0;) {
        std::vector<Occurrence> found;
        // A busy answer for an occurrence is asked again, after a wait.
        for (int retry = 0;; ++retry) {
            if (!SoapRequest("GetItem", "", FetchBody(MasterId, from, batch).c_str(), answer, "", 0, "")) {
                state.failed = true;
                state.reason = "the request failed";
                break;
            }
            std::ifstream in(answer, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            std::remove(answer.c_str());
            state.transient = false;
            found = ReadOccurrences(text.c_str(), batch, &state);
            if (!state.transient || state.failed || retry >= kTransientRetries) break;
            Clock().Wait(retry + 1);
        }
        if (state.transient) state.failed = true;
        if (state.failed)
            com_Log("VL Error: the occurrences of \"%s\" from number %d could not all be fetched: %s",
                    Record->ApptTitle, from, state.reason.c_str());
        for (const Occurrence& o : found) {
            latest = std::max(latest, FileTimeTicks(o.start));
            for (int i = 0; i < Record->breakouts; ++i) {
                const mdat_breakout* b = Record->BreakoutList[i];
                if (!b || applied[i] || FileTimeTicks(b->BoOrig) != FileTimeTicks(o.start)) continue;
                applied[i] = true;
                --left;
                if (b->BoType == BO_DELETED) deletes += ItemIdLine(o);
                else changes.push_back({i, o});
            }
        }
        // A numbered series is fetched whole at once.
        if (Record->EndType == RECUR_END_AFTER && !state.failed) state.ended = true;
        if (state.ended || state.failed || latest > horizon) break;
        if (found.empty()) {
            state.failed = true;
            break;
        }
        from += batch;
    }
    // An original start the occurrences have passed, or that lies past the
    // series' end, is no occurrence of the series: nothing there to change.
    // After a failure some occurrence may be missing from what was fetched.
    for (int i = 0; i < Record->breakouts && !state.failed; ++i) {
        const mdat_breakout* b = Record->BreakoutList[i];
        if (!b || applied[i] || !(state.ended || FileTimeTicks(b->BoOrig) < latest)) continue;
        applied[i] = true;
        --left;
        Apart->push_back({i, ""});
    }
    if (left > 0) {
        com_Log("VL Error: %d changed or deleted occurrences of \"%s\" not found in the written series", left,
                Record->ApptTitle);
        return false;
    }
    if (!deletes.empty() && !DeleteOccurrences(deletes, WorkDir)) return false;
    return changes.empty() || UpdateOccurrences(Record, changes, WorkDir, Apart);
}
