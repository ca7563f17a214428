// The mailbox the mock serves: a folder tree below the root folder and the
// messages in it. GetFolder, FindFolder, CreateFolder, FindItem and GetItem
// answer from it; the answers are whole SOAP envelopes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ewsmock {

struct MockFolder {
    std::string id;
    std::string parentId;  // empty: a child of the root folder
    std::string name;
    std::string folderClass = "IPF.Note";
};

struct MockAttachment {
    std::string id;
    std::string name;
    std::string content;  // decoded
    std::string contentId;
};

struct MockItem {
    std::string id;
    std::string folderId;
    std::string mime;  // the RFC 822 text, sent base64-encoded as MimeContent
    bool isRead = true;
    std::vector<std::string> categories;
    int flagStatus = 0;  // extended property 0x1090, 0 when unset
    int lastVerb = 0;    // extended property 0x1080, 0 when unset
    std::string sent;    // DateTimeSent, "YYYY-MM-DDTHH:MM:SSZ"
    bool meetingRequest = false;  // GetItem answers a t:MeetingRequest, not a t:Message
    // Items other than messages ("Task", "Contact", "DistributionList" ...):
    // the element name and its content as a CreateItem request gave it;
    // GetItem answers with them.
    std::string element{};
    std::string properties{};
    std::vector<MockAttachment> attachments{};
    // The named extended properties a CreateItem request gave the item, by
    // "PropertySetId/PropertyName"; FindItem answers those its shape asks for.
    std::map<std::string, std::string> named{};
};

struct MockMailbox {
    int majorVersion = 15;  // of ServerVersionInfo; 0 leaves the attribute out
    size_t pageCap = 0;     // the most entries a FindItem or FindFolder page holds; 0: as many as asked
    std::string rootId = "mock-root";
    std::vector<MockFolder> folders;
    std::vector<MockItem> items;
    unsigned long lastCreated = 0;  // the number of the last "w-N" id given, 0 before the first
};


// XML text escaped and unescaped as the answers and requests carry it.
std::string Escape(const std::string& text);
std::string Unescape(const std::string& text);

// The value of attribute `name` of the first element `element` at or after
// `from` in the request body, unescaped; empty when there is none.
std::string Attribute(const std::string& body, const std::string& element, const std::string& name,
                      size_t from = 0);

// The text of the first element `element` (with its prefix) of the body,
// unescaped; empty when there is none.
std::string ElementText(const std::string& body, const std::string& element);

// A whole answer envelope of `op` holding the response messages.
std::string MessagesEnvelope(const MockMailbox& mailbox, const std::string& op, const std::string& messages);

// A whole answer envelope of `op` with one response message holding
// `inner`, or an error response message with `errorCode`.
std::string Envelope(const MockMailbox& mailbox, const std::string& op, const std::string& inner,
                     bool error = false, const std::string& errorCode = "ErrorItemNotFound");

// Decodes base64 text (white space skipped); empty when it is not base64.
std::string DecodeBase64(const std::string& text);

// The items a CreateItem request holds that the server refuses: positions
// from 1, and the response code of their error messages.
struct ItemRefusal {
    std::vector<int> positions;
    std::string code = "ErrorQuotaExceeded";
};

// The answer to CreateItem: each t:Message of the request stored as an item
// of the saved-item folder (its MIME content decoded), a t:Task, t:Contact,
// t:DistributionList or t:Item with its content as sent; one response
// message per item. The refused positions are answered with an error and
// not stored.
std::string CreateItemAnswer(MockMailbox& mailbox, const std::string& body, const ItemRefusal& refusal);

// The answer of the mailbox to a request `body` of `operation`; empty when
// the mailbox does not serve that operation. A request naming an unknown
// folder or item is answered with an error response message. UpdateItem
// sets only the named extended properties it gives; DeleteItem removes the
// item. Occurrences of calendar series are answered as mock_calendar.h says.
std::string MailboxAnswer(MockMailbox& mailbox, const std::string& operation,
                          const std::string& body);

}  // namespace ewsmock
