/*
 * Reads a mail folder over EWS. It lists the folder's item ids, restricted by the job's sent-date
 * range when there is one, then fetches each item with GetItem. The MIME content is decoded to a
 * file and parsed into the run's shared record, and the item is handed to the target through the
 * run's OutputMsg. ReadMailFolder drives ListItemIds and then ReadItem for each id in listing
 * order. After every status, ReportItem releases the record, and ReadItem resets it before the
 * next item. The GetItem retry, the error classification and the hand-on are exported for readers
 * that build their own request bodies.
 */
#include "mail_reader.h"

#include "answer_readers.h"
#include "debug_copies.h"
#include "ews_clock.h"
#include "ews_dates.h"
#include "ews_session.h"
#include "find_item_pages.h"
#include "impersonation_token.h"
#include "invite_response.h"
#include "rfc822_reader.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "workmail_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// One strict comparison of item:DateTimeSent against a constant; for example, IsGreaterThan with
// the range start leaves out an item sent exactly at that instant.
std::string SentCompare(const char* Operator, const FILETIME& Date) {
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return std::string("<t:") + Operator + ">\n<t:FieldURI FieldURI=\"item:DateTimeSent\"/>\n"
           "<t:FieldURIOrConstant>\n<t:Constant Value=\"" + text + "\"/>\n</t:FieldURIOrConstant>\n</t:" +
           Operator + ">\n";
}

// The restriction of the job's mail date range; empty without one. An open
// end of the range is left out of it.
std::string DateRestriction() {
    FILETIME from{}, to{};
    // Without a date range from velcore there is no restriction, and the whole folder is listed.
    if (!com_GetDateRange(0, &from, &to)) return {};
    const bool hasFrom = !com_DateIsNull(&from), hasTo = !com_DateIsNull(&to);
    if (!hasFrom && !hasTo) return {};
    std::string test = (hasFrom ? SentCompare("IsGreaterThan", from) : "") + (hasTo ? SentCompare("IsLessThan", to) : "");
    // With both ends there are two comparisons, and t:And joins them into the single test the
    // restriction holds.
    if (hasFrom && hasTo) test = "<t:And>\n" + test + "</t:And>\n";
    return "<Restriction>\n" + test + "</Restriction>\n";
}

}  // namespace

bool ListItemIds(const EwsFolder& Folder, const std::string& WorkDir, const std::string& restriction,
                 std::vector<ItemId>* Ids) {
    // An id met again on a later page is neither added twice nor counted among the page's new
    // items.
    std::set<std::string> seen;
    const auto readPage = [&](FILE* in) {
        char id[1024], changeKey[1024];
        size_t added = 0;
        while (NextItemId(in, id, sizeof id, changeKey, sizeof changeKey))
            if (seen.insert(id).second) {
                Ids->push_back({id, changeKey});
                ++added;
            }
        return added;
    };
    const FindItemOutcome outcome =
        FindItemPages(Folder.id, Folder.displayPath, WorkDir, "messages.xml",
                      "<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n</ItemShape>\n", restriction, readPage);
    // On failure Ids keeps what was listed so far, and ReadMailFolder still reads those items.
    if (outcome == FindItemOutcome::Listed) return true;
    com_Log("VL Error: unable to obtain message list of folder %s; %zu items were listed",
            Folder.displayPath.c_str(), Ids->size());
    return false;
}

namespace {

// WithIsRead false leaves message:IsRead out of the shape. The two extended tags are the values
// ParseItemFlags reads.
std::string GetMessageRequest(const ItemId& Item, bool WithIsRead) {
    return std::string("<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n<t:IncludeMimeContent>true</t:IncludeMimeContent>\n"
                       "<t:AdditionalProperties>\n") +
           (WithIsRead ? "<t:FieldURI FieldURI=\"message:IsRead\"/>\n" : "") +
           "<t:FieldURI FieldURI=\"item:Categories\"/>\n"
           "<t:ExtendedFieldURI PropertyTag=\"0x1090\" PropertyType=\"Integer\"/>"
           "<t:ExtendedFieldURI PropertyTag=\"0x1080\" PropertyType=\"Integer\"/>\n"
           "</t:AdditionalProperties>\n</ItemShape>\n<ItemIds>\n<t:ItemId Id=\"" +
           XmlEscaped(Item.id) + "\" ChangeKey=\"" + XmlEscaped(Item.changeKey) + "\"/>\n</ItemIds>\n";
}

// The answer without its MIME content: what the property readers look at.
// The content is skipped in pieces, so a large message never sits in memory.
std::string AnswerProperties(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return {};
    std::string out;
    char piece[4096];
    bool inMime = false, lineStart = true;
    // fgets can split a long line into several pieces. Only a piece that begins a line is tested
    // for the tags, so text inside a long content line is never taken for one. Setting inMime
    // before the append and clearing it after leaves both tag lines out.
    while (std::fgets(piece, sizeof piece, in)) {
        if (lineStart && std::strncmp(piece, "<t:MimeContent", 14) == 0) inMime = true;
        if (!inMime) out += piece;
        if (lineStart && std::strncmp(piece, "</t:MimeContent>", 16) == 0) inMime = false;
        lineStart = std::strchr(piece, '\n') != nullptr;
    }
    std::fclose(in);
    return out;
}

// Whether the laid-out GetItem answer is a meeting request: its item
// element, which opens before the item's id, is one.
bool IsMeetingRequest(const std::string& properties) {
    const size_t id = properties.find("\n<t:ItemId");
    const size_t request = properties.find("\n<t:MeetingRequest");
    // A request element that opens after the id belongs to something else. An answer with no id
    // still counts when the element is present.
    return request != std::string::npos && (id == std::string::npos || request < id);
}


// The status of an item read whole and handed to the target, by OutputMsg's
// answer: one the target did not take (velcore logged why) failed; one met by
// the job's stop was passed over, as "skipped" says.
int HandedOnStatus(int output) {
    // For example, OUTPUT_STOP_JOB gives ITEM_SKIPPED, and any answer other than the two named
    // ones gives ITEM_CONVERTED.
    if (output == OUTPUT_NOT_WRITTEN) return ITEM_FAILED;
    return output == OUTPUT_STOP_JOB ? ITEM_SKIPPED : ITEM_CONVERTED;
}

// One item; false when the folder ends.
bool ReadItem(FolderRun& run, const EwsFolder& Folder, const ItemId& Item, int Number) {
    // Checked before every item, so each GetItem goes out with a token that is still valid.
    CheckTokenExpiry();
    if (gWm.logUuid) com_Log("[UUID:START]");
    com_ResetObject(run.Record);
    const std::string answer = std::string(run.WorkDir) + "message.xml";
    const std::string eml = std::string(run.WorkDir) + "message.eml";
    // Major version 8 or lower on the notes folder is fetched without IsRead.
    const bool withIsRead = !(gEws.serverMajorVersion <= 8 && Folder.displayPath == gWm.notesFolder);
    if (!FetchItem(GetMessageRequest(Item, withIsRead), answer, "message")) return ReportItem(run, ITEM_FAILED);
    const std::string properties = AnswerProperties(answer);
    // Only the properties are searched, so the message's own text cannot produce a false Success.
    if (properties.find("ResponseClass=\"Success\"") == std::string::npos) {
        std::remove(answer.c_str());
        return ReportItem(run, ItemErrorStatus(properties, "message"));
    }
    int isRead = 0;
    // A failed decode counts as a non-message item and is skipped, not failed.
    if (!DecodeElementToFile(answer.c_str(), eml.c_str(), "MimeContent", &isRead)) {
        com_Log("VL Info: non-message found in folder - skipped");
        std::remove(answer.c_str());
        return ReportItem(run, ITEM_SKIPPED);
    }
    std::remove(answer.c_str());
    ParseCategories(properties.c_str(), run.Record);
    ParseItemFlags(properties.c_str(), run.Record);
    FILE* in = std::fopen(eml.c_str(), "rb");
    if (!in) {
        com_Log("VL Error: unable to open %s, message not read: %s", eml.c_str(), std::strerror(errno));
        return ReportItem(run, ITEM_FAILED);
    }
    const int parsed = Parse_RFC822_Msg(in, run.Record, run.WorkDir, "", 1);
    std::fclose(in);
    // The invite is answered from the parsed record before the parse status or the filters below
    // are looked at.
    if (gWm.meetingResponses) {
        // The mode answers meeting requests; other items stay where they are.
        if (!IsMeetingRequest(properties)) {
            com_Log("VL Info: not a meeting request, skipped in meeting-response mode");
            return ReportItem(run, ITEM_SKIPPED);
        }
        SendInviteResponse(run.Record, Item.id, run.WorkDir);
    }
    run.Record->MsgUnRead = isRead ? 0 : 1;
    // The checks run in order, and the first one that fails decides: a parse failure, then the
    // parser's skip, the date limit, the search and the duplicate question. The parser's skip and
    // a search miss keep ITEM_SKIPPED.
    int status = ITEM_SKIPPED;
    if (parsed == PARSE_FAILED)  // the codec logged the part it could not write
        status = ITEM_FAILED;
    else if (parsed == PARSE_SKIPPED)
        com_Log("VL Info: message skipped by the message parser");
    else if (!com_Check_MaxMsgDate(run.DateFilter))
        status = ITEM_OUT_OF_RANGE;
    else if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1], run.SearchArgs[2]))
        com_Log("VL Info: message not selected by the search, skipped");
    else
        status = com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_ASK, run.DuplicateKey) ? ITEM_DUPLICATE
                                                                                          : ITEM_CONVERTED;
    if (status != ITEM_CONVERTED) {
        return ReportItem(run, status);
    }
    int size = 0, count = 0;
    com_CalcMdatSize(run.Record, &size, &count);
    // Attachments are counted even when the size check below then skips the item.
    run.AttachCount += count;
    run.Record->ObjectType = OBJ_MAIL;
    if (com_AttachSize(run.Record, run.WorkDir, Number, run.MaxAttachSize) == -1) return ReportItem(run, ITEM_SKIPPED);
    com_AddressTranslate(run.Record);
    WM_DEBUG("debug: at OutputMsg, flagged=%d", run.Record->flagged);
    const int output = run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, Number);
    status = HandedOnStatus(output);
    // The record is noted as written only after the target took it, so a failed item is not
    // treated as a duplicate on the next run.
    if (status == ITEM_CONVERTED) com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_RECORD, run.DuplicateKey);
    const bool goOn = ReportItem(run, status);
    // Only items that reached OutputMsg are counted.
    ++run.ItemCount;
    if (gWm.logUuid) com_Log("[UUID:END]");
    // A stop from the target ends the folder even when StatusMsg asked to go on.
    return goOn && output != OUTPUT_STOP_JOB;
}

}  // namespace

bool ReportItem(FolderRun& run, int status) {
    int skipNext = 0, deleteThis = 0, abortEx = 0;
    // skipNext and deleteThis are filled but not acted on; only abortEx ends the folder.
    run.StatusMsg(run.Record, "", status, &skipNext, &deleteThis, &abortEx);
    ReleaseItem(run);
    return abortEx == 0;
}

std::string AllPropertiesBody(const ItemId& Item) {
    return "<ItemShape>\n<t:BaseShape>AllProperties</t:BaseShape>\n<t:BodyType>Text</t:BodyType>\n</ItemShape>\n"
           "<ItemIds>\n<t:ItemId Id=\"" + XmlEscaped(Item.id) + "\" ChangeKey=\"" + XmlEscaped(Item.changeKey) +
           "\"/>\n</ItemIds>\n";
}

int FetchItem(const std::string& Body, const std::string& AnswerPath, const char* Kind) {
    // SoapRequest success only means an answer arrived; callers check its ResponseClass. The wait
    // grows with each failure. With three attempts there are two waits, of one and then two times
    // postWaitSeconds, before the third failure is logged and 0 is returned.
    for (int failures = 0;;) {
        if (SoapRequest("GetItem", "", Body.c_str(), AnswerPath, "", 0, "")) return 1;
        if (++failures >= gWm.getItemAttempts) {
            com_Log("VL Error: EWS server is unavailable (http error %ld), %s not read", gHTTPResponse, Kind);
            return 0;
        }
        com_Log("VL Warning: unable to GetItem in folder loop, retrying");
        Clock().Wait(gWm.postWaitSeconds * failures);
    }
}

int ItemErrorStatus(const std::string& Answer, const char* Kind) {
    // Without an Error class the answer is neither success nor an EWS error, for example an HTML
    // error page.
    if (Answer.find("ResponseClass=\"Error\"") == std::string::npos) {
        com_Log("VL Error: the GetItem answer is not an EWS answer, %s not read", Kind);
        return ITEM_FAILED;
    }
    std::string code = ResponseCodeOf(Answer.c_str());
    // Trailing blanks and line ends are cut so that the code compares exactly.
    code.erase(code.find_last_not_of(" \r\n") + 1);
    // The item vanished between listing and fetching, which is reported as a source deletion
    // rather than a failure.
    if (code == "ErrorItemNotFound") {
        com_Log("VL Info: the %s was deleted from the mailbox after the folder was listed", Kind);
        return ITEM_DELETED_IN_SOURCE;
    }
    com_Log("VL Error: GetItem failed: %s, %s not read", code.c_str(), Kind);
    return ITEM_FAILED;
}

int FetchItemText(const ItemId& Item, const std::string& AnswerPath, const char* Kind, std::string* Text) {
    return FetchItemText(AllPropertiesBody(Item), AnswerPath, Kind, Text, "");
}

int FetchItemText(const std::string& Body, const std::string& AnswerPath, const char* Kind, std::string* Text,
                  const std::string& DebugKind) {
    if (!FetchItem(Body, AnswerPath, Kind)) return ITEM_FAILED;
    // The debug copy is taken before the answer file is removed below.
    if (!DebugKind.empty()) {
        const std::string copy =
            KeepDebugCopy(AnswerPath, DebugKind + std::to_string(NextDebugNumber(DebugKind)) + ".xml");
        if (!copy.empty()) com_Log("Copied calendar output to %s", copy.c_str());
    }
    std::ifstream in(AnswerPath, std::ios::binary);
    // Unlike AnswerProperties, the whole answer is read into memory.
    Text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::remove(AnswerPath.c_str());
    if (Text->find("ResponseClass=\"Success\"") != std::string::npos) return ITEM_CONVERTED;
    return ItemErrorStatus(*Text, Kind);
}

bool HandOnItem(FolderRun& run, int ObjectType, int Number, const char* DuplicateKey) {
    run.Record->ObjectType = ObjectType;
    // velcore logs which attachment is over the limit.
    if (com_AttachSize(run.Record, run.WorkDir, Number, gWm.maxAttachSize) == -1) return ReportItem(run, ITEM_SKIPPED);
    com_AddressTranslate(run.Record);
    // The duplicate is only asked about here; nothing records it after the hand-on.
    if (com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_ASK, DuplicateKey)) return ReportItem(run, ITEM_DUPLICATE);
    const int output = run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, Number);
    const int status = HandedOnStatus(output);
    ++run.ItemCount;
    return ReportItem(run, status) && output != OUTPUT_STOP_JOB;
}

void ParseItemFlags(const char* Answer, mdat* Record) {
    char value[256];
    // Each extended property's value follows its field URI.
    for (const char* at = std::strstr(Answer, "PropertyTag=\""); at; at = std::strstr(at + 1, "PropertyTag=\"")) {
            const bool flag = std::strncmp(at + 13, "0x1090\"", 7) == 0;
            const bool verb = std::strncmp(at + 13, "0x1080\"", 7) == 0;
            if (!flag && !verb) continue;
            if (!GetElementText(at, "Value", value, sizeof value, nullptr)) continue;
            // The flag status as it stands: 2 flagged, 1 completed.
            if (flag && (std::strcmp(value, "1") == 0 || std::strcmp(value, "2") == 0)) Record->flagged = value[0] - '0';
            // Verb 261 sets Replied and 262 sets Forwarded; any other value changes nothing.
            if (verb && std::strcmp(value, "261") == 0) Record->Replied = 1;
            if (verb && std::strcmp(value, "262") == 0) Record->Forwarded = 1;
        }
}

void ReadMailFolder(FolderRun& run, const EwsFolder& Folder) {
    std::vector<ItemId> items;
    const std::string restriction = DateRestriction();
    const bool listed = ListItemIds(Folder, run.WorkDir, restriction, &items);
    for (size_t i = 0; i < items.size(); ++i)
        if (!ReadItem(run, Folder, items[i], static_cast<int>(i) + 1)) break;
    if (gWm.logUuid) com_Log("[UUID:END]");
    // Each item overwrites the same file, so it is removed once after the loop.
    std::remove((std::string(run.WorkDir) + "message.eml").c_str());
    // The items the date restriction left out of a whole listing. After a
    // failed one nobody knows which items they are: velcore finds them
    // missing.
    if (listed && !restriction.empty())
        for (int left = Folder.itemCount - static_cast<int>(items.size()); left > 0; --left) {
            int skipNext = 0, deleteThis = 0, abortEx = 0;
            // The abort flags of these reports are not looked at.
            run.StatusMsg(nullptr, "", ITEM_OUT_OF_RANGE, &skipNext, &deleteThis, &abortEx);
        }
}
