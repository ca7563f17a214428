/*
 * Writes an attendee summary into a record's first text part and later reads it back.
 * AddResponseSummary appends a heading and one "address (status)" line per recipient, then grows
 * the part's length. SendInviteResponse finds the logon user's line under that heading and turns
 * its status into an EWS response item. The response is written as a request file and posted with
 * CreateItem in SendOnly mode, and both temporary files are removed whatever the outcome.
 */
#include "invite_response.h"

#include "ews_session.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "velcore.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// The part file of the record's first text part; empty when it has none.
std::string FirstTextPartFile(const mdat* record, const std::string& workDir) {
    // The file name comes from PART_FILE_FORMAT with the part's index, so the path depends on
    // where the text part sits in PartList.
    for (int i = 0; i < record->nparts && i < MAX_PARTS; ++i) {
        if (!record->PartList[i] || record->PartList[i]->PartType != PART_TEXT) continue;
        char name[64];
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", record->Gen, i);
        return workDir + name;
    }
    return {};
}

// The logon user's response in the attendee summary of the text: the text
// in parentheses of the first summary line that begins with the address.
std::string UserResponse(const std::string& textFile) {
    std::ifstream in(textFile, std::ios::binary);
    std::string line;
    bool inSummary = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inSummary) {
            // The heading matched here by prefix is the one AddResponseSummary writes; changing
            // either text breaks the other.
            inSummary = line.rfind("------ Attendee Responses", 0) == 0;
            continue;
        }
        if (gOrigEWSUser.empty() || line.rfind(gOrigEWSUser, 0) != 0) continue;
        const size_t open = line.find('(');
        const size_t close = line.find(')', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || close == std::string::npos) return {};
        // Example: the user's line "address (Accepted)" gives "Accepted". A line without
        // parentheses gives an empty response, which ResponseElement maps to null.
        return line.substr(open + 1, close - open - 1);
    }
    return {};
}

const char* ResponseElement(const std::string& response) {
    if (response == "Accepted") return "AcceptItem";
    if (response == "Declined") return "DeclineItem";
    if (response == "Tentative") return "TentativelyAcceptItem";
    return nullptr;
}

const char* ResponseName(int Status) {
    switch (Status) {
        case RESP_ACCEPTED: return "Accepted";
        case RESP_DECLINED: return "Declined";
        case RESP_TENTATIVE: return "Tentative";
        default: return "No response";
    }
}

}  // namespace

int AddResponseSummary(mdat* record, const std::string& workDir) {
    std::string file = FirstTextPartFile(record, workDir);
    if (file.empty()) {
        mdat_part* part = com_AllocPart(record);
        if (!part) return 0;
        std::snprintf(part->PartName, sizeof part->PartName, "Message Text");
        part->PartType = PART_TEXT;
        part->Len = 0;
        ++record->nparts;
        // Looked up again, so that the new part's file name comes from its index the same way as
        // an existing part's.
        file = FirstTextPartFile(record, workDir);
    }
    // The leading blank line sets the summary apart from text already in the part.
    std::string summary = "\n\n------ Attendee Responses ------\n";
    for (int i = 0; i < record->nrecip; ++i)
        summary += std::string(record->RecipList[i]->RecipEmail) + " (" +
                   ResponseName(record->RecipList[i]->RecipStatus) + ")\n";
    FILE* out = std::fopen(file.c_str(), "ab");
    const bool written = out && std::fwrite(summary.data(), 1, summary.size(), out) == summary.size();
    const bool closed = out && std::fclose(out) == 0;
    if (!written || !closed) {
        com_Log("VL Warning: cannot add the attendee responses to %s", file.c_str());
        return 0;
    }
    // The length goes to the first text part, the same one FirstTextPartFile chose, so Len matches
    // the file that grew.
    for (int i = 0; i < record->nparts; ++i)
        if (record->PartList[i] && record->PartList[i]->PartType == PART_TEXT) {
            record->PartList[i]->Len += static_cast<int>(summary.size());
            break;
        }
    return 1;
}

int SendInviteResponse(const mdat* record, const std::string& itemId, const std::string& workDir) {
    const std::string textFile = FirstTextPartFile(record, workDir);
    if (textFile.empty()) return 0;
    const char* element = ResponseElement(UserResponse(textFile));
    if (!element) return 0;
    const std::string request = workDir + "invres.xml";
    const std::string answer = workDir + "resres.xml";
    const std::string body = std::string("<Items>\n<t:") + element + ">\n<t:ReferenceItemId Id=\"" +
                             XmlEscaped(itemId) + "\" />\n</t:" + element + ">\n</Items>\n";
    std::FILE* out = std::fopen(request.c_str(), "wb");
    const bool written = out && std::fwrite(body.data(), 1, body.size(), out) == body.size();
    const bool closed = out && std::fclose(out) == 0;
    if (!written || !closed || !SoapRequest("CreateItem", "MessageDisposition=\"SendOnly\"", nullptr, answer,
                                            request, 0, ""))
        com_Log("VL Warning: unable to send invite response");
    std::remove(request.c_str());
    std::remove(answer.c_str());
    // Returns 1 even when writing or sending failed, since only a missing response counts as
    // nothing to answer.
    return 1;
}
