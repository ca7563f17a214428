/*
 * Moves file attachments between EWS items and a record's parts. When reading, GetItemAttachments
 * walks the FileAttachment elements of an item answer, fetches each one with GetAttachment and
 * decodes its Content into the next part file. When writing, AddItemAttachments posts each
 * PART_FILE part with CreateAttachment and carries the parent's change key from one attachment to
 * the next. When a CreateAttachment outcome cannot be told from its answer, AttachmentArrived asks
 * for the item with GetItem to see whether a same-named attachment appeared, so an attachment is
 * not posted twice.
 */
#include "item_attachments.h"

#include "answer_readers.h"
#include "create_request.h"
#include "ews_session.h"
#include "soap_envelope.h"
#include "soap_request.h"

#include "base64.h"
#include "codec_options.h"
#include "reader_text.h"
#include "velcore.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

constexpr size_t kNameMax = 250;

// The content type of an inline image by the name's extension; "" otherwise.
const char* InlineContentType(const char* Name) {
    // Later tests win: a name matching both ".png" and ".jpg" gets image/png.
    const char* type = "";
    if (com_FindNoCase(Name, ".jpg", 0) || com_FindNoCase(Name, ".jpeg", 0)) type = "image/jpeg";
    if (com_FindNoCase(Name, ".gif", 0)) type = "image/gif";
    if (com_FindNoCase(Name, ".png", 0)) type = "image/png";
    if (com_FindNoCase(Name, ".bmp", 0)) type = "image/bmp";
    return type;
}

// The next "<t:AttachmentId Id=" of a file attachment at or after `from`;
// its id and the attachment's name.
const char* NextAttachment(const char* from, std::string* id, std::string* name) {
    for (const char* at = com_FindNoCase(from, "<t:FileAttachment>", 0); at;
         at = com_FindNoCase(at + 1, "<t:FileAttachment>", 0)) {
        const char* idAt = com_FindNoCase(at, "<t:AttachmentId Id=\"", 0);
        const char* end = com_FindNoCase(at, "</t:FileAttachment>", 0);
        // An AttachmentId past this element's closing tag belongs to a later attachment, so this
        // element is skipped.
        if (!idAt || (end && idAt > end)) continue;
        idAt += std::strlen("<t:AttachmentId Id=\"");
        // The id ends at a quote or '>' and is unescaped before use.
        std::string raw(idAt, std::strcspn(idAt, "\">"));
        std::vector<char> buffer(raw.begin(), raw.end());
        buffer.push_back('\0');
        com_Unescape(buffer.data());
        *id = buffer.data();
        char text[kNameMax * 4 + 1];
        GetElementText(idAt, "Name", text, sizeof text, nullptr);
        *name = text;
        // Returning the closing tag makes the next search start after this attachment; without a
        // closing tag the search resumes from the id.
        return end ? end : idAt;
    }
    return nullptr;
}

// After a CreateAttachment whose outcome is unknown: whether the item
// ParentId holds more attachments named Name than Before, those it held
// already; ParentChangeKey then gets the item's change key.
bool AttachmentArrived(const std::string& ParentId, const char* Name, int Before, std::string& ParentChangeKey) {
    const std::string body = "<ItemShape>\n<t:BaseShape>IdOnly</t:BaseShape>\n<t:AdditionalProperties>\n"
                             "<t:FieldURI FieldURI=\"item:Attachments\"/>\n</t:AdditionalProperties>\n</ItemShape>\n"
                             "<ItemIds>\n<t:ItemId Id=\"" + XmlEscaped(ParentId) + "\"/>\n</ItemIds>\n";
    const std::string answer = gWorkDir + "attcheck.xml";
    const bool sent = SoapRequest("GetItem", "", body.c_str(), answer, "", 0, "");
    std::ifstream in(answer, std::ios::binary);
    const std::string text = sent ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                                  : std::string();
    in.close();
    std::remove(answer.c_str());
    // A failed or unreadable GetItem counts as not arrived.
    if (text.find("ResponseClass=\"Success\"") == std::string::npos) return false;
    int held = 0;
    std::string id, name;
    for (const char* at = NextAttachment(text.c_str(), &id, &name); at; at = NextAttachment(at, &id, &name))
        held += name == Name;
    // Example: with Before 1 and two attachments now named Name, the new one arrived.
    if (held <= Before) return false;
    if (const size_t at = text.find("<t:ItemId "); at != std::string::npos) {
        std::string itemId, changeKey;
        // The parent's change key is taken from the first ItemId line, so the next attachment
        // names the item's current version.
        if (ItemIdOfLine(text.substr(at, text.find_first_of("\r\n", at) - at).c_str(), &itemId, &changeKey))
            ParentChangeKey = changeKey;
    }
    com_Log("VL Info: the server added attachment %s although its answer did not say so; it is not sent again", Name);
    return true;
}

}  // namespace

int GetItemAttachments(const char* Answer, mdat* Record, const std::string& WorkDir) {
    int added = 0;
    std::string id, name;
    // One answer file is reused for every GetAttachment and removed after each one.
    const std::string answer = WorkDir + "attach.xml";
    for (const char* at = Answer ? NextAttachment(Answer, &id, &name) : nullptr; at;
         at = NextAttachment(at, &id, &name)) {
        // At MAX_PARTS the remaining attachments are left out.
        if (Record->nparts >= MAX_PARTS) {
            com_Log("VL Warning: attachment %s left out: the item holds the most parts it can", name.c_str());
            break;
        }
        const std::string body = "<AttachmentShape/>\n<AttachmentIds>\n<t:AttachmentId Id=\"" + XmlEscaped(id) +
                                 "\"/>\n</AttachmentIds>\n";
        char path[1200];
        // The part file is written at index nparts, the index the part takes when it is added
        // below.
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir.c_str(), Record->Gen, Record->nparts);
        struct stat st {};
        const bool fetched = SoapRequest("GetAttachment", "", body.c_str(), answer, "", 0, "") &&
                             DecodeElementToFile(answer.c_str(), path, "Content", nullptr) &&
                             stat(path, &st) == 0 && st.st_size > 0;
        std::remove(answer.c_str());
        if (!fetched) {
            com_Log("VL Warning: attachment %s has no content, left out", name.c_str());
            // A failed fetch removes any partial part file and goes on with the next attachment.
            std::remove(path);
            continue;
        }
        mdat_part* part = com_AllocPart(Record);
        if (!part) {
            std::remove(path);
            break;
        }
        part->PartType = PART_FILE;
        CopyField(part->PartName, sizeof part->PartName, name.c_str(), kNameMax);
        part->Len = static_cast<int>(st.st_size);
        ++Record->nparts;
        ++added;
    }
    return added;
}

int AddItemAttachment(const std::string& PartPath, const char* Name, const char* ContentId,
                      const std::string& ParentId, std::string& ParentChangeKey, int SameNameBefore) {
    // The request is written to a file because the base64 content is streamed from the part file
    // into it.
    const std::string request = gWorkDir + "attreq.xml", answer = gWorkDir + "attres.xml";
    FILE* in = std::fopen(PartPath.c_str(), "rb");
    FILE* out = in ? std::fopen(request.c_str(), "wb") : nullptr;
    if (!out) {
        if (in) std::fclose(in);
        com_Log("VL Warning: unable to create attachment %s", Name);
        return 0;
    }
    bool ok = std::fprintf(out, "<ParentItemId Id=\"%s\" ChangeKey=\"%s\"/>\n<Attachments>\n<t:FileAttachment>\n"
                                "<t:Name>%s</t:Name>\n",
                           XmlEscaped(ParentId).c_str(), XmlEscaped(ParentChangeKey).c_str(),
                           XmlEscaped(Name).c_str()) > 0;
    if (ok && ContentId && *ContentId) {
        const char* type = InlineContentType(Name);
        if (*type) ok = std::fprintf(out, "<t:ContentType>%s</t:ContentType>\n", type) > 0;
        ok = ok && std::fprintf(out, "<t:ContentId>%s</t:ContentId>\n", XmlEscaped(ContentId).c_str()) > 0;
        // IsInline is written only for servers whose major version is above 13.
        if (ok && gEws.serverMajorVersion > 13) ok = std::fputs("<t:IsInline>true</t:IsInline>\n", out) >= 0;
    }
    ok = ok && std::fputs("<t:Content>", out) >= 0;
    const int lineBreaks = gBase64LineBreaks;
    // Line breaks are turned off so the content is one unbroken base64 run, and the global setting
    // is restored right after.
    gBase64LineBreaks = 0;
    if (ok) EncodeStreamBase64(in, out, nullptr);
    gBase64LineBreaks = lineBreaks;
    ok = ok && !std::ferror(in) && std::fputs("</t:Content>\n</t:FileAttachment>\n</Attachments>\n", out) >= 0;
    std::fclose(in);
    // CloseRequest is called even when writing failed, so the file is closed either way.
    ok = CloseRequest(out) && ok;
    bool attached = false, unknown = false;
    if (ok && SoapRequest("CreateAttachment", "", nullptr, answer, request, 0, Name)) {
        const auto outcomes = ResponseOutcomes(answer);
        // Only the first response message decides success.
        attached = !outcomes.empty() && outcomes[0].success;
        unknown = outcomes.empty();
    } else if (ok) {
        // A failed transfer with no status, a 200 or a server error may still have stored the
        // attachment; a busy answer counts as not stored.
        unknown = !LastAnswerBusy() && (gHTTPResponse == 0 || gHTTPResponse == 200 || gHTTPResponse >= 500);
    }
    // The server may have added it: only the item tells, and it is not sent again.
    if (unknown && AttachmentArrived(ParentId, Name, SameNameBefore, ParentChangeKey)) {
        std::remove(request.c_str());
        std::remove(answer.c_str());
        return 1;
    }
    if (!attached) {
        com_Log("VL Warning: unable to create attachment %s", Name);
        return 0;
    }
    // Each attachment changes the item: the next one names its new key.
    if (FILE* in2 = std::fopen(answer.c_str(), "rb")) {
        char line[4096];
        while (std::fgets(line, sizeof line, in2))
            if (const char* key = std::strstr(line, "RootItemChangeKey=\"")) {
                key += std::strlen("RootItemChangeKey=\"");
                ParentChangeKey.assign(key, std::strcspn(key, "\""));
                break;
            }
        std::fclose(in2);
    }
    std::remove(request.c_str());
    std::remove(answer.c_str());
    return 1;
}

// Returns true at the first PART_FILE part; null entries are skipped.
bool HasFileParts(const mdat* Record) {
    for (int i = 0; i < Record->nparts; ++i)
        if (Record->PartList[i] && Record->PartList[i]->PartType == PART_FILE) return true;
    return false;
}

int AddItemAttachments(const mdat* Record, const std::string& WorkDir, const std::string& ParentId,
                       std::string& ParentChangeKey) {
    int failed = 0;
    // Counts, per name, the attachments added in this call; AddItemAttachment compares this count
    // with the item's attachments of that name after an unknown outcome.
    std::map<std::string, int> added;  // by name
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part || part->PartType != PART_FILE) continue;
        char path[1200];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir.c_str(), Record->Gen, i);
        // operator[] starts a new name at 0.
        int& sameName = added[part->PartName];
        if (AddItemAttachment(path, part->PartName, part->ContentId, ParentId, ParentChangeKey, sameName)) ++sameName;
        else ++failed;
    }
    // The count of failed parts; 0 means every file part was attached or found on the item.
    return failed;
}
