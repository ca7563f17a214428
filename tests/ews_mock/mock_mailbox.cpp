/*
 * Answers EWS SOAP requests against an in-memory mailbox of folders and items, building every
 * response as a string. MailboxAnswer dispatches on the operation name: it first offers each
 * request to OccurrenceAnswer for calendar occurrences, then passes it to one handler per
 * operation, and returns an empty string for operations it does not handle. Requests are read by
 * plain string search (Attribute, ElementText, NamedProperties), so the first match at or after a
 * given position is the one used. Handlers change the mailbox's folders and items vectors in
 * place. Created items get "w-N" ids from a counter kept on the mailbox.
 */
#include "mock_mailbox.h"

#include "mock_calendar.h"
#include "soap_check.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ewsmock {
namespace {

// Page size used when the indexed view gives no MaxEntriesReturned.
constexpr size_t kDefaultPage = 1000;

}  // namespace

// Escapes the four characters that would break element text or a double-quoted attribute;
// apostrophes pass through unchanged, since the attributes built here are all double-quoted.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    return out;
}

// Decodes the five predefined XML entities by trying each one at every position; numeric
// references and any other '&' are copied unchanged. Example: "&amp;lt;" becomes "&lt;", not "<",
// because the scan moves past each entity it replaces.
std::string Unescape(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& [name, c] : kEntities)
            if (text.compare(i, std::char_traits<char>::length(name), name) == 0) {
                out += c;
                i += std::char_traits<char>::length(name);
                matched = true;
                break;
            }
        if (!matched) out += text[i++];
    }
    return out;
}

namespace {

// The buffer holds four characters for each started three-byte group plus the NUL that
// EVP_EncodeBlock writes; the resize drops that NUL. Example: 4 bytes give a 9-character buffer
// and n = 8.
std::string Base64(const std::string& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

// Finds the first tag starting with "<element" at or after `from`, then the first ` name="` before
// that tag's '>'. It returns the unescaped value up to the next quote, or empty when the tag or
// the attribute is missing. The tag is matched by name prefix only.
std::string Attribute(const std::string& body, const std::string& element, const std::string& name,
                      size_t from) {
    const size_t at = body.find("<" + element, from);
    if (at == std::string::npos) return {};
    const size_t end = body.find('>', at);
    const size_t attr = body.find(" " + name + "=\"", at);
    if (attr == std::string::npos || attr > end) return {};
    // Skips the leading space, the name, the '=' and the opening quote.
    const size_t start = attr + name.size() + 3;
    return Unescape(body.substr(start, body.find('"', start) - start));
}

// Returns the text of the first "<element>" up to the next '<', so an element with children yields
// only the text before its first child. A caller can put an attribute into `element` to match an
// exact opening tag, as MessageOf does for MimeContent.
std::string ElementText(const std::string& body, const std::string& element) {
    const size_t at = body.find("<" + element + ">");
    if (at == std::string::npos) return {};
    const size_t start = at + element.size() + 2;
    return Unescape(body.substr(start, body.find('<', start) - start));
}

// Wraps response messages in the SOAP envelope and the m:<op>Response element. The
// ServerVersionInfo header, with fixed minor and build numbers, is added only when majorVersion is
// positive.
std::string MessagesEnvelope(const MockMailbox& mailbox, const std::string& op, const std::string& messages) {
    std::string header;
    if (mailbox.majorVersion > 0)
        header = "<s:Header><h:ServerVersionInfo MajorVersion=\"" + std::to_string(mailbox.majorVersion) +
                 "\" MinorVersion=\"1\" MajorBuildNumber=\"2507\" MinorBuildNumber=\"6\" "
                 "xmlns:h=\"" + kTypesNs + "\"/></s:Header>";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + kSoapNs +
           "\">" + header + "<s:Body><m:" + op + "Response xmlns:m=\"" + kMessagesNs + "\" xmlns:t=\"" +
           kTypesNs + "\"><m:ResponseMessages>" + messages + "</m:ResponseMessages></m:" + op +
           "Response></s:Body></s:Envelope>";
}

// Builds a single response message. On error the inner content is dropped and errorCode is
// reported with ResponseClass "Error".
std::string Envelope(const MockMailbox& mailbox, const std::string& op, const std::string& inner, bool error,
                     const std::string& errorCode) {
    const std::string status = error ? "<m:MessageText>The request failed.</m:MessageText><m:ResponseCode>" +
                                           errorCode + "</m:ResponseCode>"
                                     : "<m:ResponseCode>NoError</m:ResponseCode>";
    return MessagesEnvelope(mailbox, op,
                            "<m:" + op + "ResponseMessage ResponseClass=\"" + (error ? "Error" : "Success") + "\">" +
                                status + (error ? "" : inner) + "</m:" + op + "ResponseMessage>");
}

namespace {

// Any other folder class, including an empty one, is answered as a plain t:Folder.
std::string FolderElement(const std::string& folderClass) {
    if (folderClass == "IPF.Appointment") return "t:CalendarFolder";
    if (folderClass == "IPF.Contact") return "t:ContactsFolder";
    if (folderClass == "IPF.Task") return "t:TasksFolder";
    return "t:Folder";
}

// TotalCount counts only the items directly in this folder, and ChildFolderCount only its direct
// children. A folder with an empty parentId is reported with the root id as its parent.
std::string FolderXml(const MockMailbox& mailbox, const MockFolder& folder) {
    const auto children = std::count_if(mailbox.folders.begin(), mailbox.folders.end(),
                                        [&](const MockFolder& f) { return f.parentId == folder.id; });
    const auto items = std::count_if(mailbox.items.begin(), mailbox.items.end(),
                                     [&](const MockItem& i) { return i.folderId == folder.id; });
    const std::string element = FolderElement(folder.folderClass);
    return "<" + element + "><t:FolderId Id=\"" + Escape(folder.id) + "\" ChangeKey=\"AQ\"/>" +
           "<t:ParentFolderId Id=\"" + Escape(folder.parentId.empty() ? mailbox.rootId : folder.parentId) +
           "\" ChangeKey=\"AQ\"/><t:FolderClass>" + Escape(folder.folderClass) +
           "</t:FolderClass><t:DisplayName>" + Escape(folder.name) + "</t:DisplayName><t:TotalCount>" +
           std::to_string(items) + "</t:TotalCount><t:ChildFolderCount>" + std::to_string(children) +
           "</t:ChildFolderCount><t:UnreadCount>0</t:UnreadCount></" + element + ">";
}

// The page of `total` entries the request's indexed view asks for.
struct Page {
    // Index of the first entry on the page.
    size_t offset = 0;
    // One past the last entry on the page.
    size_t end = 0;
    // Whether the page reaches the end of the entries, answered as IncludesLastItemInRange.
    bool last = true;
};

// A missing Offset parses as 0. The offset is clamped to total, so an offset past the end gives an
// empty page marked last. Example: total 2500, Offset 1000, no MaxEntriesReturned and cap 0 give
// end 2000 with last false; a cap of 300 gives end 1300 instead.
Page PageOf(const std::string& body, const std::string& view, size_t total, size_t cap) {
    Page page;
    page.offset = std::min<size_t>(std::strtoul(Attribute(body, view, "Offset").c_str(), nullptr, 10), total);
    const std::string max = Attribute(body, view, "MaxEntriesReturned");
    size_t size = max.empty() ? kDefaultPage : std::strtoul(max.c_str(), nullptr, 10);
    if (cap > 0) size = std::min(size, cap);
    page.end = std::min(total, page.offset + size);
    page.last = page.end == total;
    return page;
}

// IndexedPagingOffset is this page's end, which is the offset the next request should use.
std::string RootFolderOpen(const Page& page, size_t total) {
    return "<m:RootFolder IndexedPagingOffset=\"" + std::to_string(page.end) + "\" TotalItemsInView=\"" +
           std::to_string(total) + "\" IncludesLastItemInRange=\"" + (page.last ? "true" : "false") + "\">";
}

// Answers with the root folder whatever folder the request names.
std::string GetFolder(const MockMailbox& mailbox) {
    return Envelope(mailbox, "GetFolder",
                    "<m:Folders><t:Folder><t:FolderId Id=\"" + Escape(mailbox.rootId) +
                        "\" ChangeKey=\"AQ\"/><t:DisplayName>Top of Information Store</t:DisplayName>"
                        "</t:Folder></m:Folders>");
}

// Pages over all of the mailbox's folders in stored order, whatever parent or traversal the
// request asks for.
std::string FindFolder(const MockMailbox& mailbox, const std::string& body) {
    const Page page = PageOf(body, "IndexedPageFolderView", mailbox.folders.size(), mailbox.pageCap);
    std::string inner = RootFolderOpen(page, mailbox.folders.size()) + "<t:Folders>";
    for (size_t i = page.offset; i < page.end; ++i) inner += FolderXml(mailbox, mailbox.folders[i]);
    return Envelope(mailbox, "FindFolder", inner + "</t:Folders></m:RootFolder>");
}

// An empty parent id and the root id are both accepted as parents; any other id must name an
// existing folder.
std::string CreateFolder(MockMailbox& mailbox, const std::string& body) {
    std::string parent = Attribute(body, "t:FolderId", "Id");
    if (!parent.empty() && parent != mailbox.rootId &&
        std::none_of(mailbox.folders.begin(), mailbox.folders.end(),
                     [&](const MockFolder& f) { return f.id == parent; }))
        return Envelope(mailbox, "CreateFolder", "", true, "ErrorParentFolderNotFound");
    // Top-level folders are stored with an empty parentId, which FolderXml turns back into the
    // root id.
    if (parent == mailbox.rootId) parent.clear();
    // The id comes from the folder count. Example: with 3 folders the new one is "created-4".
    MockFolder folder{"created-" + std::to_string(mailbox.folders.size() + 1), parent,
                      ElementText(body, "t:DisplayName"), ElementText(body, "t:FolderClass")};
    mailbox.folders.push_back(folder);
    return Envelope(mailbox, "CreateFolder",
                    "<m:Folders><" + FolderElement(folder.folderClass) + "><t:FolderId Id=\"" +
                        Escape(folder.id) + "\" ChangeKey=\"AQ\"/></" + FolderElement(folder.folderClass) +
                        "></m:Folders>");
}

// The named extended properties of the ExtendedFieldURI elements of the
// text from `from` to `to`, by "PropertySetId/PropertyName", each with the
// t:Value that follows it (empty when `withValues` is false).
std::map<std::string, std::string> NamedProperties(const std::string& text, size_t from, size_t to,
                                                   bool withValues) {
    std::map<std::string, std::string> out;
    // A search that returns npos also ends the loop, since npos is greater than any `to`.
    for (size_t at = text.find("<t:ExtendedFieldURI ", from); at < to; at = text.find("<t:ExtendedFieldURI ", at + 1)) {
        const std::string name = Attribute(text, "t:ExtendedFieldURI", "PropertyName", at);
        // Entries with a PropertyTag and no PropertyName are skipped.
        if (name.empty()) continue;
        // Example key: PropertySetId "S" with PropertyName "N" gives "S/N".
        const std::string key = Attribute(text, "t:ExtendedFieldURI", "PropertySetId", at) + "/" + name;
        // Takes the first t:Value after this field URI.
        const size_t value = text.find("<t:Value>", at);
        if (withValues && value != std::string::npos)
            out[key] = Unescape(text.substr(value + 9, text.find('<', value + 9) - value - 9));
        else out[key] = "";
    }
    return out;
}

// The named properties the section `element` of a request names, e.g. the
// AdditionalProperties of its ItemShape.
std::map<std::string, std::string> NamedIn(const std::string& body, const std::string& element) {
    const size_t at = body.find("<" + element);
    if (at == std::string::npos) return {};
    // Collects keys only, with values left empty; when the closing tag is missing, the scan runs
    // to the end of the body.
    return NamedProperties(body, at, body.find("</" + element, at), false);
}

// The items of the requested folder that pass the DateTimeSent restriction
// and carry the named properties of a t:Exists restriction.
std::vector<const MockItem*> FolderItems(const MockMailbox& mailbox, const std::string& body) {
    // The folder is the first t:FolderId after ParentFolderIds. A missing ParentFolderIds makes
    // the search start at npos, giving an empty id.
    const std::string folderId = Attribute(body, "t:FolderId", "Id", body.find("ParentFolderIds"));
    const size_t greater = body.find("<t:IsGreaterThan");
    const size_t less = body.find("<t:IsLessThan");
    // Both bounds are exclusive, and the item's sent text is compared with them as strings,
    // lexically.
    const std::string from = greater == std::string::npos ? "" : Attribute(body, "t:Constant", "Value", greater);
    const std::string to = less == std::string::npos ? "" : Attribute(body, "t:Constant", "Value", less);
    // An item passes only when it carries every key the t:Exists restriction names; the values are
    // ignored.
    const auto required = NamedIn(body, "t:Exists");
    const auto carries = [&](const MockItem& item) {
        return std::all_of(required.begin(), required.end(), [&](const auto& p) { return item.named.count(p.first); });
    };
    std::vector<const MockItem*> out;
    for (const MockItem& item : mailbox.items)
        if (item.folderId == folderId && (from.empty() || item.sent > from) && (to.empty() || item.sent < to) &&
            carries(item))
            out.push_back(&item);
    return out;
}

std::string AnswerFindItem(const MockMailbox& mailbox, const std::string& body) {
    const std::string folderId = Attribute(body, "t:FolderId", "Id", body.find("ParentFolderIds"));
    // Unlike CreateFolder, only ids in the folders vector are accepted here.
    if (std::none_of(mailbox.folders.begin(), mailbox.folders.end(),
                     [&](const MockFolder& f) { return f.id == folderId; }))
        return Envelope(mailbox, "FindItem", "", true, "ErrorFolderNotFound");
    const auto items = FolderItems(mailbox, body);
    const Page page = PageOf(body, "IndexedPageItemView", items.size(), mailbox.pageCap);
    const auto asked = NamedIn(body, "t:AdditionalProperties");
    std::string inner = RootFolderOpen(page, items.size()) + "<t:Items>";
    // Each item is answered as a t:Message whatever its element, with only the named properties
    // the request's AdditionalProperties asks for.
    for (size_t i = page.offset; i < page.end; ++i) {
        inner += "<t:Message><t:ItemId Id=\"" + Escape(items[i]->id) + "\" ChangeKey=\"CQ\"/>";
        for (const auto& [key, value] : items[i]->named) {
            if (!asked.count(key)) continue;
            // The key splits at its first slash back into PropertySetId and PropertyName.
            const size_t slash = key.find('/');
            inner += "<t:ExtendedProperty><t:ExtendedFieldURI PropertySetId=\"" + Escape(key.substr(0, slash)) +
                     "\" PropertyName=\"" + Escape(key.substr(slash + 1)) + "\" PropertyType=\"String\"/><t:Value>" +
                     Escape(value) + "</t:Value></t:ExtendedProperty>";
        }
        inner += "</t:Message>";
    }
    return Envelope(mailbox, "FindItem", inner + "</t:Items></m:RootFolder>");
}

// Writes one integer extended property addressed by its property tag.
std::string ExtendedProperty(const char* tag, int value) {
    return std::string("<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"") + tag +
           "\" PropertyType=\"Integer\"/><t:Value>" + std::to_string(value) + "</t:Value></t:ExtendedProperty>";
}

// Items with an element name (non-Message items from CreateItem) are answered from their stored
// properties, and calendar items through CalendarItemAnswer. Messages are answered as base64 MIME
// plus categories, flag status, last verb and, when asked for, IsRead.
std::string GetItem(const MockMailbox& mailbox, const std::string& body) {
    const std::string id = Attribute(body, "t:ItemId", "Id");
    const auto item = std::find_if(mailbox.items.begin(), mailbox.items.end(),
                                   [&](const MockItem& i) { return i.id == id; });
    if (item == mailbox.items.end()) return Envelope(mailbox, "GetItem", "", true);
    if (!item->element.empty()) {
        std::string attachments;
        for (const MockAttachment& a : item->attachments)
            attachments += "<t:FileAttachment><t:AttachmentId Id=\"" + Escape(a.id) + "\"/><t:Name>" +
                           Escape(a.name) + "</t:Name></t:FileAttachment>";
        if (!attachments.empty()) attachments = "<t:Attachments>" + attachments + "</t:Attachments>";
        return Envelope(mailbox, "GetItem",
                        "<m:Items><t:" + item->element + "><t:ItemId Id=\"" + Escape(item->id) +
                            "\" ChangeKey=\"CQ\"/>" + attachments +
                            (item->element == "CalendarItem" ? CalendarItemAnswer(item->properties) : item->properties) +
                            "</t:" + item->element + "></m:Items>");
    }
    const std::string element = item->meetingRequest ? "t:MeetingRequest" : "t:Message";
    std::string inner = "<m:Items><" + element + "><t:MimeContent CharacterSet=\"UTF-8\">" + Base64(item->mime) +
                        "</t:MimeContent><t:ItemId Id=\"" + Escape(item->id) + "\" ChangeKey=\"CQ\"/>";
    if (!item->categories.empty()) {
        inner += "<t:Categories>";
        for (const std::string& c : item->categories) inner += "<t:String>" + Escape(c) + "</t:String>";
        inner += "</t:Categories>";
    }
    // A zero flag status or last verb is left out, the same as unset.
    if (item->flagStatus) inner += ExtendedProperty("0x1090", item->flagStatus);
    if (item->lastVerb) inner += ExtendedProperty("0x1080", item->lastVerb);
    // IsRead is answered only when the request names the message:IsRead field.
    if (body.find("message:IsRead") != std::string::npos)
        inner += std::string("<t:IsRead>") + (item->isRead ? "true" : "false") + "</t:IsRead>";
    return Envelope(mailbox, "GetItem", inner + "</" + element + "></m:Items>");
}

// The value of the extended property with `tag` inside `element`; empty when unset.
std::string TaggedValue(const std::string& element, const std::string& tag) {
    // Passes ElementText the text from the tag onward, so the value is the first t:Value after the
    // tag.
    const size_t at = element.find("PropertyTag=\"" + tag + "\"");
    return at == std::string::npos ? "" : ElementText(element.substr(at), "t:Value");
}

// The text with its CDATA sections as escaped text, as a server answers it.
std::string WithoutCData(const std::string& text) {
    // Example: "a<![CDATA[<b>]]>c" becomes "a&lt;b&gt;c". An unterminated section takes the rest
    // of the text.
    std::string out;
    size_t from = 0;
    for (size_t at = text.find("<![CDATA["); at != std::string::npos; at = text.find("<![CDATA[", from)) {
        out += text.substr(from, at - from);
        const size_t end = text.find("]]>", at);
        out += Escape(text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9));
        from = end == std::string::npos ? text.size() : end + 3;
    }
    return out + text.substr(std::min(from, text.size()));
}

// The start of the next item element of a CreateItem request at or after `from`.
size_t NextCreated(const std::string& body, size_t from) {
    // Takes the earliest of the six tags, or npos when none is found. Only opening tags with no
    // attributes match.
    size_t best = std::string::npos;
    for (const char* tag :
         {"<t:Message>", "<t:Task>", "<t:Contact>", "<t:DistributionList>", "<t:Item>", "<t:CalendarItem>"})
        best = std::min(best, body.find(tag, from));
    return best;
}

// "w-N", N one past the highest of the mailbox's ids of that form: an id
// is never given twice, also after items were deleted.
std::string NewItemId(MockMailbox& mailbox) {
    // The scan of existing ids runs only while the counter is zero. Example: with items w-3 and
    // w-7 the counter becomes 7 and "w-8" is returned; after w-8 is deleted the next id is still
    // "w-9".
    if (mailbox.lastCreated == 0)
        for (const MockItem& item : mailbox.items)
            if (item.id.rfind("w-", 0) == 0)
                mailbox.lastCreated = std::max(mailbox.lastCreated, std::strtoul(item.id.c_str() + 2, nullptr, 10));
    return "w-" + std::to_string(++mailbox.lastCreated);
}

// Builds a message from the request's element. The MIME is decoded, isRead is true only for a
// 0x0E07 value of "1", and every t:String in the element becomes a category. Flag status and last
// verb become 0 when absent, and sent keeps the raw text of 0x0039.
MockItem MessageOf(const std::string& element, const std::string& folderId, const std::string& id) {
    MockItem item;
    item.id = id;
    item.folderId = folderId;
    item.mime = DecodeBase64(ElementText(element, "t:MimeContent CharacterSet=\"UTF-8\""));
    item.isRead = TaggedValue(element, "0x0E07") == "1";
    for (size_t at = element.find("<t:String>"); at != std::string::npos; at = element.find("<t:String>", at + 1))
        item.categories.push_back(ElementText(element.substr(at), "t:String"));
    item.flagStatus = std::atoi(TaggedValue(element, "0x1090").c_str());
    item.lastVerb = std::atoi(TaggedValue(element, "0x1080").c_str());
    item.sent = TaggedValue(element, "0x0039");
    return item;
}

std::string CreateAttachment(MockMailbox& mailbox, const std::string& body) {
    const std::string parent = Attribute(body, "ParentItemId", "Id");
    const auto item = std::find_if(mailbox.items.begin(), mailbox.items.end(),
                                   [&](const MockItem& i) { return i.id == parent; });
    if (item == mailbox.items.end()) return Envelope(mailbox, "CreateAttachment", "", true);
    // Attachment ids count per item. Example: the second attachment of "w-5" gets "w-5-a2" and the
    // change key "CQ2".
    MockAttachment a{parent + "-a" + std::to_string(item->attachments.size() + 1), ElementText(body, "t:Name"),
                     DecodeBase64(ElementText(body, "t:Content")), ElementText(body, "t:ContentId")};
    item->attachments.push_back(a);
    return Envelope(mailbox, "CreateAttachment",
                    "<m:Attachments><t:FileAttachment><t:AttachmentId Id=\"" + Escape(a.id) + "\" RootItemId=\"" +
                        Escape(parent) + "\" RootItemChangeKey=\"CQ" + std::to_string(item->attachments.size()) +
                        "\"/></t:FileAttachment></m:Attachments>");
}

// Sets the named extended properties of the request's t:ExtendedProperty
// elements on the item, and a distribution list's members; other changes
// are answered without being made.
std::string UpdateItem(MockMailbox& mailbox, const std::string& body) {
    const std::string id = Attribute(body, "t:ItemId", "Id");
    const auto item = std::find_if(mailbox.items.begin(), mailbox.items.end(),
                                   [&](const MockItem& i) { return i.id == id; });
    if (item == mailbox.items.end()) return Envelope(mailbox, "UpdateItem", "", true);
    // Starts at the first t:ExtendedProperty; when there is none, the search gives npos and
    // nothing is set.
    for (const auto& [key, value] : NamedProperties(body, body.find("<t:ExtendedProperty>"), body.size(), true))
        item->named[key] = value;
    if (body.find("FieldURI=\"distributionlist:Members\"") != std::string::npos) {
        const size_t from = body.find("<t:Members>"), to = body.find("</t:Members>");
        const size_t at = item->properties.find("<t:Members>"), end = item->properties.find("</t:Members>");
        if (item->element != "DistributionList" || from == std::string::npos || to == std::string::npos)
            return Envelope(mailbox, "UpdateItem", "", true);
        // 12 is the length of "</t:Members>", so the copied span includes both tags.
        const std::string members = body.substr(from, to + 12 - from);
        // Appends the members when the item had none, otherwise replaces the old span together
        // with its tags.
        if (at == std::string::npos || end == std::string::npos) item->properties += members;
        else item->properties.replace(at, end + 12 - at, members);
    }
    return Envelope(mailbox, "UpdateItem",
                    "<m:Items><t:Item><t:ItemId Id=\"" + Escape(id) + "\" ChangeKey=\"CU\"/></t:Item></m:Items>");
}

std::string DeleteItem(MockMailbox& mailbox, const std::string& body) {
    const std::string id = Attribute(body, "t:ItemId", "Id");
    const auto item = std::find_if(mailbox.items.begin(), mailbox.items.end(),
                                   [&](const MockItem& i) { return i.id == id; });
    if (item == mailbox.items.end()) return Envelope(mailbox, "DeleteItem", "", true);
    // Removes only the first item with the first t:ItemId of the request.
    mailbox.items.erase(item);
    return Envelope(mailbox, "DeleteItem", "");
}

std::string GetAttachment(const MockMailbox& mailbox, const std::string& body) {
    const std::string id = Attribute(body, "t:AttachmentId", "Id");
    // Searches the attachments of every item for the id.
    for (const MockItem& item : mailbox.items)
        for (const MockAttachment& a : item.attachments)
            if (a.id == id)
                return Envelope(mailbox, "GetAttachment",
                                "<m:Attachments><t:FileAttachment><t:AttachmentId Id=\"" + Escape(a.id) +
                                    "\"/><t:Name>" + Escape(a.name) + "</t:Name><t:Content>" + Base64(a.content) +
                                    "</t:Content></t:FileAttachment></m:Attachments>");
    return Envelope(mailbox, "GetAttachment", "", true, "ErrorAttachmentNotFound");
}

}  // namespace

// Whitespace is removed first because line-wrapped base64 would otherwise fail EVP_DecodeBlock.
std::string DecodeBase64(const std::string& text) {
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    std::string out(clean.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    // Input that does not decode gives an empty string.
    if (n < 0) return {};
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as output bytes, so one byte is taken off for each trailing
    // '='. Example: a final group ending in "==" gives n = 3 and size 1.
    for (size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}

std::string CreateItemAnswer(MockMailbox& mailbox, const std::string& body, const ItemRefusal& refusal) {
    const std::string folderId = Attribute(body, "t:FolderId", "Id", body.find("SavedItemFolderId"));
    const bool known = std::any_of(mailbox.folders.begin(), mailbox.folders.end(),
                                   [&](const MockFolder& f) { return f.id == folderId; });
    std::string messages;
    int position = 0;
    // Each created element gets one response message in request order; positions count from 1,
    // matching refusal.positions.
    for (size_t at = NextCreated(body, 0); at != std::string::npos; at = NextCreated(body, at + 1)) {
        ++position;
        // The element name runs from after "<t:" to the first space or '>'.
        const std::string name = body.substr(at + 3, body.find_first_of(" >", at) - at - 3);
        const size_t end = body.find("</t:" + name + ">", at);
        // The element text runs from its opening tag to just before its closing tag, or to the end
        // of the body when the closing tag is missing.
        const std::string element = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const bool refused = std::count(refusal.positions.begin(), refusal.positions.end(), position) > 0;
        // An unknown folder refuses every element first, then the listed refusal positions, then
        // calendar items naming an unknown zone.
        const std::string code = !known                                                     ? "ErrorFolderNotFound"
                                 : refused                                                  ? refusal.code
                                 : name == "CalendarItem" && NamesUnknownZone(element) ? "ErrorTimeZone"
                                                                                            : "";
        if (!code.empty()) {
            messages += "<m:CreateItemResponseMessage ResponseClass=\"Error\"><m:MessageText>The item was not "
                        "saved.</m:MessageText><m:ResponseCode>" + code + "</m:ResponseCode>"
                        "<m:DescriptiveLinkKey>0</m:DescriptiveLinkKey><m:Items/></m:CreateItemResponseMessage>";
            // Refused elements take no id, so the counter advances only for stored items.
            continue;
        }
        const std::string id = NewItemId(mailbox);
        if (name == "Message") {
            mailbox.items.push_back(MessageOf(element, folderId, id));
            // A message keeps the named properties found anywhere in its element.
            mailbox.items.back().named = NamedProperties(element, 0, element.size(), true);
        } else {
            MockItem item;
            item.id = id;
            item.folderId = folderId;
            item.element = name;
            // Stores the content after the opening tag's '>', with CDATA turned into escaped text.
            item.properties = WithoutCData(element.substr(element.find('>') + 1));
            if (name == "CalendarItem") item.properties = StoredCalendarItem(item.properties);
            item.named = NamedProperties(element, 0, element.size(), true);
            mailbox.items.push_back(item);
        }
        messages += "<m:CreateItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
                    "</m:ResponseCode><m:Items><t:" + name + "><t:ItemId Id=\"" + id + "\" ChangeKey=\"CQ\"/>"
                    "</t:" + name + "></m:Items></m:CreateItemResponseMessage>";
    }
    // This header carries no build numbers, unlike the one MessagesEnvelope writes.
    std::string header;
    if (mailbox.majorVersion > 0)
        header = "<s:Header><h:ServerVersionInfo MajorVersion=\"" + std::to_string(mailbox.majorVersion) +
                 "\" MinorVersion=\"1\" xmlns:h=\"" + kTypesNs + "\"/></s:Header>";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + kSoapNs + "\">" +
           header + "<s:Body><m:CreateItemResponse xmlns:m=\"" + kMessagesNs + "\" xmlns:t=\"" + kTypesNs +
           "\"><m:ResponseMessages>" + messages + "</m:ResponseMessages></m:CreateItemResponse></s:Body></s:Envelope>";
}

std::string MailboxAnswer(MockMailbox& mailbox, const std::string& operation, const std::string& body) {
    // Every operation is offered to OccurrenceAnswer first, and a non-empty answer wins.
    if (std::string occurrences = OccurrenceAnswer(mailbox, operation, body); !occurrences.empty())
        return occurrences;
    if (operation == "GetFolder") return GetFolder(mailbox);
    if (operation == "FindFolder") return FindFolder(mailbox, body);
    if (operation == "CreateFolder") return CreateFolder(mailbox, body);
    if (operation == "FindItem") return AnswerFindItem(mailbox, body);
    if (operation == "GetItem") return GetItem(mailbox, body);
    // A CreateItem with none of the known item elements falls through and gets an empty answer.
    if (operation == "CreateItem" && NextCreated(body, 0) != std::string::npos)
        return CreateItemAnswer(mailbox, body, {});
    if (operation == "CreateAttachment") return CreateAttachment(mailbox, body);
    if (operation == "GetAttachment") return GetAttachment(mailbox, body);
    if (operation == "UpdateItem") return UpdateItem(mailbox, body);
    if (operation == "DeleteItem") return DeleteItem(mailbox, body);
    return {};
}

}  // namespace ewsmock
