/*
 * Checks an EWS request with libxml2 and reports the first failure in a server's wording. The
 * checks run in a fixed order: well-formedness, namespaces of every element, element order within
 * contacts, lists and calendar items, reminder lead ranges, and finally the
 * Envelope/Body/operation shape. CompactAnswer reuses the same parser to flatten a pretty-printed
 * answer onto one line. Parsed documents are held in a unique_ptr that frees them with xmlFreeDoc.
 */
#include "soap_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace ewsmock {
namespace {

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocDeleter>;

// Network access and libxml's own error and warning output are always switched off, whatever
// options the caller passes. A null result means the text was not well-formed.
Doc Parse(const std::string& text, int options) {
    return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "request.xml", "utf-8",
                             options | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// An element with no namespace, such as an unprefixed element with no default namespace in scope,
// is refused.
bool Allowed(const xmlNs* ns) {
    if (!ns || !ns->href) return false;
    const char* href = reinterpret_cast<const char*>(ns->href);
    return !std::strcmp(href, kSoapNs) || !std::strcmp(href, kTypesNs) ||
           !std::strcmp(href, kMessagesNs);
}

// The first element outside the allowed namespaces, or null.
const xmlNode* Stranger(const xmlNode* node) {
    // Walks depth-first in document order, so the first stranger found is the earliest in the
    // text. Attributes are not checked.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!Allowed(node->ns)) return node;
        if (const xmlNode* inner = Stranger(node->children)) return inner;
    }
    return nullptr;
}

// The largest value a reminder lead may have (the schema's marker values
// above the largest lead included).
constexpr long long kMaxReminderMarker = 1525252321;

// The elements of an item in the order the EWS schema gives them (those of
// every item, then the kind's own); a server refuses a request that gives
// them in another order, or one the kind does not have.
constexpr const char* kItemElements[] = {
    "MimeContent", "ItemId", "ParentFolderId", "ItemClass", "Subject", "Sensitivity", "Body", "Attachments",
    "DateTimeReceived", "Size", "Categories", "Importance", "InReplyTo", "IsSubmitted", "IsDraft", "IsFromMe",
    "IsResend", "IsUnmodified", "InternetMessageHeaders", "DateTimeSent", "DateTimeCreated", "ResponseObjects",
    "ReminderDueBy", "ReminderIsSet", "ReminderNextTime", "ReminderMinutesBeforeStart", "DisplayCc", "DisplayTo",
    "HasAttachments", "ExtendedProperty", "Culture", "EffectiveRights", "LastModifiedName", "LastModifiedTime",
    "IsAssociated", "WebClientReadFormQueryString", "WebClientEditFormQueryString", "ConversationId", "UniqueBody"};
// Holds only the contact's own elements; Place numbers them after all of kItemElements.
constexpr const char* kContactElements[] = {
    "FileAs", "FileAsMapping", "DisplayName", "GivenName", "Initials", "MiddleName", "Nickname", "CompleteName",
    "CompanyName", "EmailAddresses", "PhysicalAddresses", "PhoneNumbers", "AssistantName", "Birthday",
    "BusinessHomePage", "Children", "Companies", "ContactSource", "Department", "Generation", "ImAddresses",
    "JobTitle", "Manager", "Mileage", "OfficeLocation", "PostalAddressIndex", "Profession", "SpouseName", "Surname",
    "WeddingAnniversary"};
constexpr const char* kDistributionListElements[] = {"DisplayName", "FileAs", "ContactSource", "Members"};
constexpr const char* kCalendarItemElements[] = {
    "UID", "RecurrenceId", "DateTimeStamp", "Start", "End", "OriginalStart", "IsAllDayEvent",
    "LegacyFreeBusyStatus", "Location", "When", "IsMeeting", "IsCancelled", "IsRecurring", "MeetingRequestWasSent",
    "IsResponseRequested", "CalendarItemType", "MyResponseType", "Organizer", "RequiredAttendees",
    "OptionalAttendees", "Resources", "ConflictingMeetingCount", "AdjacentMeetingCount", "ConflictingMeetings",
    "AdjacentMeetings", "Duration", "TimeZone", "AppointmentReplyTime", "AppointmentSequenceNumber",
    "AppointmentState", "Recurrence", "FirstOccurrence", "LastOccurrence", "ModifiedOccurrences",
    "DeletedOccurrences", "MeetingTimeZone", "StartTimeZone", "EndTimeZone", "ConferenceType",
    "AllowNewTimeProposal", "IsOnlineMeeting", "MeetingWorkspaceUrl", "NetShowUrl", "EnhancedLocation",
    "StartWallClock", "EndWallClock", "StartTimeZoneId", "EndTimeZoneId", "IntendedFreeBusyStatus",
    "JoinOnlineMeetingUrl", "OnlineMeetingSettings", "IsOrganizer"};

// The elements of the item kinds whose order is checked, by the kind's name;
// empty for another kind.
std::span<const char* const> OwnElements(const char* kind) {
    // Kinds are matched by local name only; Stranger has already confined elements to the EWS and
    // SOAP namespaces.
    if (!std::strcmp(kind, "Contact")) return kContactElements;
    if (!std::strcmp(kind, "DistributionList")) return kDistributionListElements;
    if (!std::strcmp(kind, "CalendarItem")) return kCalendarItemElements;
    return {};
}

// The place of an element of the kind in the schema's order, or -1.
int Place(const char* name, std::span<const char* const> own) {
    // Places run through kItemElements first, 0 to 38, then through the kind's own list from 39.
    // In a Contact, Subject is 4, FileAs 39 and DisplayName 41.
    int place = 0;
    for (std::span<const char* const> part : {std::span<const char* const>(kItemElements), own})
        for (const char* known : part) {
            if (!std::strcmp(name, known)) return place;
            ++place;
        }
    return -1;
}

// The first contact, distribution list or calendar item whose elements
// break the schema's order, as the problem text; empty when there is none.
std::string OutOfOrder(const xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const char* kind = reinterpret_cast<const char*>(node->name);
        if (const std::span<const char* const> own = OwnElements(kind); !own.empty()) {
            int last = -1;
            for (const xmlNode* child = node->children; child; child = child->next) {
                if (child->type != XML_ELEMENT_NODE) continue;
                const char* name = reinterpret_cast<const char*>(child->name);
                const int place = Place(name, own);
                // Equal places are allowed, so repeated elements such as several ExtendedProperty
                // children pass. Contact children DisplayName (41) then FileAs (39) fail because
                // 39 < 41.
                if (place < last || place < 0)
                    return std::string("The request failed schema validation: element ") + name + " of " + kind +
                           (place < 0 ? " is not one of its elements." : " is out of order.");
                last = place;
            }
        }
        // Descends into every element, including checked kinds, so nested items are checked too.
        if (std::string inner = OutOfOrder(node->children); !inner.empty()) return inner;
    }
    return {};
}

// The first reminder lead outside the schema's range (whole minutes from 0),
// as the problem text; empty when there is none.
std::string OutOfRange(const xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!std::strcmp(reinterpret_cast<const char*>(node->name), "ReminderMinutesBeforeStart")) {
            xmlChar* text = xmlNodeGetContent(node);
            const std::string value = text ? reinterpret_cast<const char*>(text) : "";
            xmlFree(text);
            char* end = nullptr;
            // strtoll skips leading white space but leaves end at any trailing character. "15"
            // passes, while "15 ", "1.5" and "-1" fail. An overflowing value clamps above
            // kMaxReminderMarker and fails.
            const long long minutes = std::strtoll(value.c_str(), &end, 10);
            // The empty test is needed because strtoll on "" returns 0 with end at the terminator,
            // which would otherwise pass.
            if (value.empty() || *end || minutes < 0 || minutes > kMaxReminderMarker)
                return "The request failed schema validation: the value '" + value +
                       "' of ReminderMinutesBeforeStart is not valid.";
        }
        if (std::string inner = OutOfRange(node->children); !inner.empty()) return inner;
    }
    return {};
}

// Skips text, comment and other non-element nodes. These remain between elements because requests
// are parsed without XML_PARSE_NOBLANKS.
const xmlNode* FirstElement(const xmlNode* node) {
    for (; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE) return node;
    return nullptr;
}

}  // namespace

SoapRequestInfo CheckSoapRequest(const std::string& body) {
    SoapRequestInfo info;
    // Options 0 keep white-space text nodes, which is why FirstElement is used below.
    const Doc doc = Parse(body, 0);
    if (!doc) {
        info.problem = "The request failed schema validation: the XML is not well-formed.";
        return info;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (const xmlNode* bad = Stranger(root)) {
        info.problem = std::string("The request failed schema validation: element ") +
                       reinterpret_cast<const char*>(bad->name) + " is outside the EWS namespaces.";
        return info;
    }
    // The order check wins over the range check when both fail. Both are computed before either is
    // looked at.
    for (std::string problem : {OutOfOrder(root), OutOfRange(root)})
        if (!problem.empty()) {
            info.problem = problem;
            return info;
        }
    const xmlNode* bodyElement = nullptr;
    // Only direct children of the root are scanned, so item Body elements deeper down are never
    // taken. If several Body children exist, the last one wins.
    for (const xmlNode* n = FirstElement(root ? root->children : nullptr); n; n = FirstElement(n->next))
        if (!std::strcmp(reinterpret_cast<const char*>(n->name), "Body")) bodyElement = n;
    const xmlNode* operation = bodyElement ? FirstElement(bodyElement->children) : nullptr;
    // The root is matched by local name only; its namespace was already restricted by Stranger.
    if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "Envelope") || !operation) {
        info.problem = "The request failed schema validation: no SOAP envelope with an operation.";
        return info;
    }
    // The operation is the local name without its prefix, e.g. "FindItem" for m:FindItem.
    info.operation = reinterpret_cast<const char*>(operation->name);
    return info;
}

std::string CompactAnswer(const std::string& xml) {
    std::string fixed = xml;
    // Every https form of the SOAP namespace is replaced before parsing, so the answer's elements
    // end up in kSoapNs.
    const std::string wrong = "https://schemas.xmlsoap.org/soap/envelope/";
    for (size_t at; (at = fixed.find(wrong)) != std::string::npos;)
        fixed.replace(at, wrong.size(), kSoapNs);
    // XML_PARSE_NOBLANKS drops the white-space-only text between elements that pretty-printing
    // added.
    const Doc doc = Parse(fixed, XML_PARSE_NOBLANKS);
    if (!doc) return {};
    xmlChar* text = nullptr;
    int size = 0;
    // Format 0 writes no indentation. libxml still puts a newline after the declaration and at the
    // end, and the next lines remove both.
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "utf-8", 0);
    std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    xmlFree(text);
    // The whole answer on one line, as servers send it.
    if (const size_t at = out.find("?>\n"); at != std::string::npos) out.erase(at + 2, 1);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace ewsmock
