#include "calendar_occurrence_titles.h"

#include "answer_readers.h"
#include "soap_envelope.h"
#include "soap_request.h"

#include "reader_text.h"
#include "velcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kIdsPerRequest = 100;

struct ChangedOccurrence {
    std::string id, changeKey;  // empty when its entry names none
    mdat_breakout* breakout = nullptr;
};

// The ids of the t:Occurrence entries, each with its changed breakout.
std::vector<ChangedOccurrence> ChangedOccurrences(const char* Answer, mdat* Record) {
    std::vector<ChangedOccurrence> out;
    bool inside = false;
    const char* cursor = Answer;
    char line[1024];
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) {
        if (strcasecmp(line, "<t:Occurrence>") == 0) {
            inside = true;
            out.push_back({});
        } else if (strcasecmp(line, "</t:Occurrence>") == 0) {
            inside = false;
        } else if (inside && out.back().id.empty() && strncasecmp(line, "<t:ItemId ", 10) == 0) {
            ItemIdOfLine(line, &out.back().id, &out.back().changeKey);
        }
    }
    auto entry = out.begin();
    for (int i = 0; i < Record->breakouts && entry != out.end(); ++i)
        if (Record->BreakoutList[i] && Record->BreakoutList[i]->BoType == BO_CHANGED)
            (entry++)->breakout = Record->BreakoutList[i];
    std::erase_if(out, [](const ChangedOccurrence& o) { return !o.breakout || o.id.empty(); });
    return out;
}

std::string GetOccurrencesRequest(const std::vector<ChangedOccurrence>& Occurrences, size_t From, size_t To) {
    std::string body = "<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n<t:AdditionalProperties>\n"
                       "<t:FieldURI FieldURI=\"item:Subject\" />\n<t:FieldURI FieldURI=\"calendar:Location\" />\n"
                       "</t:AdditionalProperties>\n</ItemShape>\n<ItemIds>\n";
    for (size_t i = From; i < To; ++i) {
        body += "<t:ItemId Id=\"" + XmlEscaped(Occurrences[i].id) + "\"";
        if (!Occurrences[i].changeKey.empty()) body += " ChangeKey=\"" + XmlEscaped(Occurrences[i].changeKey) + "\"";
        body += "/>\n";
    }
    return body + "</ItemIds>\n";
}

// The laid-out answer cut into its response messages, in order.
std::vector<std::string> ResponseMessages(const std::string& Answer) {
    std::vector<std::string> out;
    const char* const marker = "ResponseMessage ResponseClass=";
    for (size_t at = Answer.find(marker); at != std::string::npos;) {
        const size_t next = Answer.find(marker, at + 1);
        out.push_back(Answer.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return out;
}

// The text of Element in the answer into Out where it differs from the
// series' own text Series (both as the record holds them).
void TakeIfOwn(const std::string& Message, const char* Element, const char* Series, char* Out, size_t OutCap) {
    char text[kTextMax * 4 + 1];
    if (!GetElementText(Message.c_str(), Element, text, sizeof text, nullptr)) return;
    std::string held(OutCap, '\0');
    CopyField(held.data(), held.size(), text, kTextMax);
    if (std::strcmp(held.c_str(), Series) != 0) std::memcpy(Out, held.data(), OutCap);
}

}  // namespace

bool ReadOccurrenceTitles(const char* Answer, mdat* Record, const std::string& WorkDir) {
    const std::vector<ChangedOccurrence> occurrences = ChangedOccurrences(Answer, Record);
    const std::string answer = WorkDir + "occurrences.xml";
    for (size_t from = 0; from < occurrences.size(); from += kIdsPerRequest) {
        const size_t to = std::min(occurrences.size(), from + kIdsPerRequest);
        const bool sent = SoapRequest("GetItem", "", GetOccurrencesRequest(occurrences, from, to).c_str(), answer, "", 0, "");
        std::ifstream in(answer, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::remove(answer.c_str());
        const std::vector<std::string> messages = ResponseMessages(text);
        if (!sent || messages.size() != to - from) {
            com_Log("VL Error: cannot read the changed occurrences of \"%s\"", Record->ApptTitle);
            return false;
        }
        for (size_t i = from; i < to; ++i) {
            const std::string& message = messages[i - from];
            mdat_breakout* breakout = occurrences[i].breakout;
            if (message.rfind("ResponseMessage ResponseClass=\"Success\"", 0) != 0) {
                com_Log("VL Warning: a changed occurrence of \"%s\" cannot be read (%s); it keeps the series' "
                        "title and place",
                        Record->ApptTitle, ResponseCodeOf(message.c_str()).c_str());
                continue;
            }
            TakeIfOwn(message, "Subject", Record->ApptTitle, breakout->BoSubject, sizeof breakout->BoSubject);
            TakeIfOwn(message, "Location", Record->Location, breakout->BoLocation, sizeof breakout->BoLocation);
        }
    }
    return true;
}
