#include "create_request.h"

#include "ews_clock.h"
#include "ews_session.h"
#include "item_keys.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "target_folders.h"
#include "workmail_settings.h"

#include "velcore.h"

#include <cstring>

bool WriteSavedItemFolder(FILE* Request) {
    return std::fprintf(Request, "<SavedItemFolderId>\n<t:FolderId Id=\"%s\"/>\n</SavedItemFolderId>\n<Items>\n",
                        XmlEscaped(gTargetFolderId).c_str()) > 0;
}

bool WriteStringList(FILE* Request, const char* Element, const char* Values) {
    std::vector<std::string> names;
    for (const char* p = Values; p && *p;) {
        const char* end = std::strchr(p, ';');
        std::string name(p, end ? end - p : std::strlen(p));
        const size_t start = name.find_first_not_of(" \t");
        if (start != std::string::npos) names.push_back(name.substr(start));
        p = end ? end + 1 : nullptr;
    }
    if (names.empty()) return true;
    bool ok = std::fprintf(Request, "<t:%s>\n", Element) > 0;
    for (const std::string& name : names)
        ok = ok && std::fprintf(Request, "<t:String>%s</t:String>\n", XmlEscaped(name).c_str()) > 0;
    return ok && std::fprintf(Request, "</t:%s>\n", Element) > 0;
}

bool WriteCategories(FILE* Request, const char* Categories) {
    return WriteStringList(Request, "Categories", Categories);
}

bool WriteTaggedProperty(FILE* Request, const char* Tag, const char* Type, const std::string& Value) {
    return std::fprintf(Request,
                        "<t:ExtendedProperty>\n<t:ExtendedFieldURI PropertyTag=\"%s\" PropertyType=\"%s\"/>\n"
                        "<t:Value>%s</t:Value>\n</t:ExtendedProperty>\n",
                        Tag, Type, XmlEscaped(Value).c_str()) > 0;
}

bool WriteCreatorProperty(FILE* Request) { return WriteTaggedProperty(Request, "0x3004", "String", "via VL"); }

CreateSent PostCreateItem(const std::string& Attributes, const std::string& BodyPath,
                          const std::string& AnswerPath, const std::string& Name,
                          std::vector<ResponseOutcome>* Outcomes) {
    if (gWm.curlDebug) com_Log("debug: AMZ: CreateItem");
    const int sent = SoapRequest("CreateItem", Attributes, nullptr, AnswerPath, BodyPath, 0, Name);
    if (gWm.curlDebug) com_Log("debug: AMZ: done CreateItem");
    if (sent) {
        // A whole transfer without a response message is a cut answer too.
        *Outcomes = ResponseOutcomes(AnswerPath);
        return Outcomes->empty() ? CreateSent::Lost : CreateSent::Answered;
    }
    // Status 200 (or none) without a whole answer: the transfer broke off.
    if (gHTTPResponse == 0 || gHTTPResponse == 100 || gHTTPResponse == 200) return CreateSent::Lost;
    return gHTTPResponse >= 500 ? CreateSent::ServerFailed : CreateSent::Refused;
}

namespace {

// After a post whose outcome is unknown: the item the folder holds with Key
// by now (its keys learned anew), answered as the server would have; an
// empty answer when it holds none, and Unknown when that cannot be learned.
KeyLookup LookUpCreatedItem(const std::string& ItemKey, const char* Kind, const std::string& Name,
                            ResponseOutcome* Created) {
    if (!RelearnFolderKeys(gTargetFolderId, gTargetFolderPath, gWorkDir)) return KeyLookup::Unknown;
    const KeyLookup found =
        FindItemKey(gTargetFolderId, gTargetFolderPath, gWorkDir, ItemKey, &Created->id, &Created->changeKey);
    if (found == KeyLookup::Held) RemovePartialCopies(gTargetFolderId, ItemKey, gWorkDir);
    if (found == KeyLookup::Held || found == KeyLookup::Partial) {
        com_Log("VL Info: the server created the %s (%s) although its answer did not say so; it is not sent again",
                Kind, Name.c_str());
        Created->success = true;
        Created->code = "NoError";
    }
    return found;
}

}  // namespace

std::vector<ResponseOutcome> SendCreateItem(const std::string& Attributes, const std::string& BodyPath,
                                            const std::string& AnswerPath, const char* Kind,
                                            const std::string& Name, const std::string& ItemKey,
                                            const std::function<bool()>& BeforeResend) {
    for (int resend = 0;; ++resend) {
        std::vector<ResponseOutcome> outcomes;
        const CreateSent sent = PostCreateItem(Attributes, BodyPath, AnswerPath, Name, &outcomes);
        if (sent == CreateSent::Answered) return outcomes;
        if (sent == CreateSent::Refused) return {};
        // The server may have created the item: only the folder tells (a
        // busy server did not). An item without a key cannot be looked for;
        // it goes again only after a server failure.
        if (!ItemKey.empty() && !LastAnswerBusy()) {
            ResponseOutcome created;
            const KeyLookup found = LookUpCreatedItem(ItemKey, Kind, Name, &created);
            if (found == KeyLookup::Unknown) return {};
            if (found != KeyLookup::Absent) return {created};
        } else if (sent == CreateSent::Lost) {
            return {};
        }
        if (resend >= gWm.resends) return {};
        com_Log("VL Info: retrying %s (%s)", Kind, Name.c_str());
        Clock().Wait(2 + resend);
        if (BeforeResend && !BeforeResend()) return {};
    }
}

bool CloseRequest(FILE* Request) {
    const bool written = !std::ferror(Request);
    return (std::fclose(Request) == 0) && written;
}
