/*
 * Turns velcore recipient records into MAPI recipient rows on a message and builds the one-off
 * entry IDs those rows carry. WriteRecipients and WriteAttendees shape each name and address, then
 * build a NameValue for the display name and an entry ID with OneOffEntryId, and add the row
 * through AddRow. The property values only point into these locals, so each local lives until its
 * row is added. ReplyRecipientsOf packs one-off IDs for reply addresses into a single counted byte
 * block. Settings().noUnicode decides throughout whether names go as UTF-16 or as 8-bit text.
 */
#include "mapi_recipient_writer.h"

#include "mapi/mapi_text.h"
#include "mapi_attendee_codes.h"
#include "mapi_prop_values.h"
#include "mapi_settings.h"
#include "mapi_write_tags.h"
#include "mapi_write_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>

using namespace mapi;
using namespace write_tags;

namespace {

constexpr BYTE kOneOffProvider[16] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                      0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
constexpr size_t kRecipientNameChars = 511;

// Example: "Ab" goes in as 41 62 00 when narrow and as 41 00 62 00 00 00 when wide, that is UTF-16
// code units low byte first, then a two-byte terminator.
void Append(std::vector<BYTE>& id, const std::string& text, bool narrow) {
    if (narrow) {
        id.insert(id.end(), text.begin(), text.end());
        id.push_back(0);
        return;
    }
    for (char16_t c : Utf8ToUtf16(text)) {
        id.push_back(static_cast<BYTE>(c & 0xFF));
        id.push_back(static_cast<BYTE>(c >> 8));
    }
    id.push_back(0);
    id.push_back(0);
}

// The address velcore's name conversion builds for a name without one.
std::string ConvertedAddress(const std::string& name, const char* writeContext) {
    // address starts empty, so the result is empty when the conversion writes nothing to it; first
    // and last are not used.
    char first[256], last[256], address[256] = "";
    com_NameConvert(name.c_str(), writeContext, first, sizeof first, last, sizeof last, address,
                    sizeof address, nullptr);
    return address;
}

// The display-name value: UTF-16 in its own buffer, or the 8-bit text.
struct NameValue {
    std::u16string wide;
    std::string narrow;
    // The value points into this object's buffers, so the NameValue must outlive the
    // ModifyRecipients call.
    SPropValue Value(ULONG wideTag, ULONG narrowTag) {
        SPropValue v{};
        if (Settings().noUnicode) {
            v.ulPropTag = narrowTag;
            v.Value.lpszA = narrow.data();
        } else {
            v.ulPropTag = wideTag;
            v.Value.lpszW = wide.data();
        }
        return v;
    }
    explicit NameValue(const std::string& text)
        : wide(Settings().noUnicode ? std::u16string() : WideText(text, kRecipientNameChars)), narrow(text) {}
};




void AddRow(IMessage* message, std::vector<SPropValue>& values) {
    // One row holds all the values; they must stay alive and unchanged until ModifyRecipients
    // returns.
    ADRENTRY entry{0, static_cast<ULONG>(values.size()), values.data()};
    ADRLIST list{1, &entry};
    message->ModifyRecipients(MODRECIP_ADD, &list);
}

}  // namespace

std::vector<BYTE> OneOffEntryId(const std::string& Name, const std::string& AddressType,
                                const std::string& Address) {
    // 0x80 in Flags makes the strings UTF-16; with noUnicode they are written as 8-bit text.
    return OneOffEntryIdWithFlags(Name, AddressType, Address, Settings().noUnicode ? 0x00 : 0x80);
}

std::vector<BYTE> OneOffEntryIdWithFlags(const std::string& Name, const std::string& AddressType,
                                         const std::string& Address, BYTE Flags) {
    // The layout: four zero bytes, the 16 provider bytes, two zero bytes, 0x01 and Flags, then
    // name, address type and address, each followed by a zero terminator of its width.
    const bool narrow = (Flags & 0x80) == 0;
    // Four zero flag bytes, then the provider; sized at once, since g++ 12
    // with optimisation warns falsely on inserting into a 4-byte vector.
    std::vector<BYTE> id(4 + sizeof kOneOffProvider, 0);
    std::memcpy(id.data() + 4, kOneOffProvider, sizeof kOneOffProvider);
    id.push_back(0);
    id.push_back(0);
    id.push_back(0x01);
    id.push_back(Flags);
    Append(id, Name, narrow);
    Append(id, AddressType, narrow);
    Append(id, Address, narrow);
    return id;
}

std::string SwapLastFirst(const std::string& Name) {
    // Example: "\"Smith, John\" <js@x>" has its comma at 6 and its '<' at 14, so last becomes
    // "Smith", first becomes "John", and the result is "John Smith <js@x>"; a name without both a
    // comma and a '<' comes back unchanged.
    const size_t comma = Name.find(',');
    const size_t angle = Name.find('<');
    if (comma == std::string::npos || angle == std::string::npos) return Name;
    const std::string tail = Name.substr(angle);
    std::string head = Name.substr(0, angle);
    if (!head.empty() && head.back() == ' ') head.pop_back();
    // min keeps the cut inside head when the comma lies in the address part; first is then empty.
    std::string last = head.substr(0, std::min(comma, head.size()));
    if (!last.empty() && last[0] == '"') last.erase(0, 1);
    std::string first = comma < head.size() ? head.substr(comma + 1) : std::string();
    if (!first.empty() && first[0] == ' ') first.erase(0, 1);
    if (const size_t quote = first.find('"'); quote != std::string::npos) first.resize(quote);
    return first + " " + last + " " + tail;
}

std::string StripAngleAddress(const std::string& Address) {
    const size_t open = Address.find('<');
    // Example: "John <j@x>" gives "j@x"; without a '<', or without a '>' after it, the text is
    // kept whole.
    if (open == std::string::npos) return Address;
    const size_t close = Address.find('>', open);
    if (close == std::string::npos) return Address;
    return Address.substr(open + 1, close - open - 1);
}

std::string AddressInName(const std::string& Name, const std::string& Address) {
    // An address that already carries angle brackets replaces the name as it stands.
    if (Address.find('<') != std::string::npos) return Address;
    if (Address.empty()) return Name;
    // A comma in the name is quoted, the form SwapLastFirst takes apart: "Smith, John" and j@x
    // give "\"Smith, John\" <j@x>".
    if (Name.find(',') != std::string::npos) return "\"" + Name + "\" <" + Address + ">";
    return Name + " <" + Address + ">";
}

int WriteRecipients(const mdat* Record, IMessage* Message, const char* AddressType,
                    const char* WriteContext, int CodePage) {
    const MapiSettings& s = Settings();
    // With d29 set, the first recipient in the list is not written.
    for (int i = s.d29 ? 1 : 0; i < Record->nrecip; ++i) {
        const mdat_recip* r = Record->RecipList[i];
        if (!r) continue;
        if (s.d171 && r->RecipType == RECIP_BCC) continue;
        std::string name = r->RecipName;
        std::string address = r->RecipEmail;
        // A recipient with no name is shown by its address.
        if (name.empty()) name = address;
        // Only an address without '@' is replaced, and only when a write context is given; the
        // conversion may answer an empty address.
        if (address.find('@') == std::string::npos && WriteContext && *WriteContext)
            address = ConvertedAddress(name, WriteContext);
        if (s.d1) name = AddressInName(name, address);
        if (s.d88) name = SwapLastFirst(name);
        // Falls back to a name that holds an address; StripAngleAddress then keeps the part inside
        // the brackets, so "John <j@x>" gives "j@x".
        if (address.empty() && name.find('@') != std::string::npos) address = name;
        address = StripAngleAddress(address);
        // Converted after the name has its final form, so the entry ID and the display name carry
        // the same text.
        if (s.keepCodePage && CodePage) name = CodePageText(name, CodePage);
        std::vector<BYTE> entryId = OneOffEntryId(name, AddressType, address);
        NameValue display(name);
        std::string type = AddressType;
        // Any type other than To or Cc goes in as Bcc.
        const LONG role = r->RecipType == RECIP_TO ? MAPI_TO : r->RecipType == RECIP_CC ? MAPI_CC : MAPI_BCC;
        std::vector<SPropValue> values = {
            display.Value(PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A), PropLong(PR_RECIPIENT_TYPE, role),
            PropText(PR_ADDRTYPE_A, type),         PropText(PR_EMAIL_ADDRESS_A, address),
            PropLong(PR_DISPLAY_TYPE, DT_MAILUSER), PropLong(PR_OBJECT_TYPE, MAPI_MAILUSER)};
        // entryId is declared before values, so the bytes PropBinary points at live until AddRow.
        if (!s.d125) values.push_back(PropBinary(PR_ENTRYID, entryId));
        AddRow(Message, values);
    }
    return 0;
}

int WriteAttendees(const mdat* Record, IMessage* Item, std::string& Organizer) {
    const MapiSettings& s = Settings();
    int added = 0;
    bool onlyOrganizer = true;
    for (int i = 0; i < Record->nrecip; ++i) {
        const mdat_recip* r = Record->RecipList[i];
        if (!r) continue;
        std::string name = r->RecipName;
        std::string address = r->RecipEmail;
        const bool organizer = r->RecipType == RECIP_ORGANIZER;
        const LONG role = AttendeeRole(r->RecipType);
        const LONG track = organizer ? kTrackOrganized : TrackStatus(r->RecipStatus);
        // An attendee without an address uses the name as the address; with d121 set and an
        // address present, the address is added to the name.
        if (address.empty()) address = name;
        else if (s.d121) name = name + " <" + address + ">";
        // com_Remove_Quotes works on a writable NUL-terminated buffer, so the name is copied into
        // one and read back.
        std::vector<char> unquoted(name.begin(), name.end());
        unquoted.push_back('\0');
        com_Remove_Quotes(unquoted.data());
        name = unquoted.data();
        // When several rows are organizers, the name of the last one is kept.
        if (organizer) Organizer = name;
        std::vector<BYTE> entryId = OneOffEntryId(name, "SMTP", address);
        NameValue display(name);
        std::string type = "SMTP";
        SPropValue responsible{PR_RESPONSIBILITY, 0, {}};
        responsible.Value.b = 1;
        std::vector<SPropValue> values = {
            display.Value(PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A),
            PropLong(PR_RECIPIENT_TYPE, role),
            PropText(PR_ADDRTYPE_A, type),
            PropText(PR_EMAIL_ADDRESS_A, address),
            PropLong(PR_DISPLAY_TYPE, DT_MAILUSER),
            PropLong(PR_OBJECT_TYPE, MAPI_MAILUSER),
            PropLong(PR_RECIPIENT_RESOURCE_STATE, 0),
            PropLong(PR_RECIPIENT_ORDER, added),
            PropLong(PR_RECIPIENT_FLAGS, organizer ? 515 : 513),
            PropLong(PR_RECIPIENT_TRACK_STATUS, track),
            responsible,
            display.Value(PR_RECIPIENT_DISPLAY_NAME_W, PR_RECIPIENT_DISPLAY_NAME_A),
            PropText(PR_SMTP_ADDRESS_A, address),
            PropBinary(PR_ENTRYID, entryId)};
        AddRow(Item, values);
        // added is the PR_RECIPIENT_ORDER of the next row, so rows are numbered from 0 in list
        // order; null entries get no number.
        ++added;
        onlyOrganizer = onlyOrganizer && organizer;
    }
    // Example: an organizer alone gives 0, an organizer with one attendee gives 2, and an empty
    // list gives 0.
    return added == 1 && onlyOrganizer ? 0 : added;
}

ReplyRecipients ReplyRecipientsOf(const std::vector<ReplyAddress>& Addresses) {
    ReplyRecipients reply;
    std::vector<BYTE> flat;
    const auto putLong = [](std::vector<BYTE>& bytes, size_t at, ULONG value) {
        // Writes value low byte first into four bytes that already exist at the offset at.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
    };
    for (const ReplyAddress& a : Addresses) {
        // A reply address without a name is shown by the address.
        const std::string name = a.name.empty() ? a.address : a.name;
        const std::vector<BYTE> id = OneOffEntryId(name, "SMTP", a.address);
        const size_t at = flat.size();
        // Each ID is preceded by its 4-byte length and padded with zeros to a multiple of 4, so a
        // 45-byte ID takes 4 + 48 = 52 bytes.
        flat.resize(at + 4 + ((id.size() + 3) & ~size_t{3}), 0);
        putLong(flat, at, static_cast<ULONG>(id.size()));
        std::copy(id.begin(), id.end(), flat.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (!reply.names.empty()) reply.names += ';';
        reply.names += name;
    }
    // No addresses give empty names and no entries.
    if (Addresses.empty()) return reply;
    reply.entries.resize(8);
    // The block starts with the address count and the byte size of the IDs that follow, each a
    // 4-byte little-endian number.
    putLong(reply.entries, 0, static_cast<ULONG>(Addresses.size()));
    putLong(reply.entries, 4, static_cast<ULONG>(flat.size()));
    reply.entries.insert(reply.entries.end(), flat.begin(), flat.end());
    return reply;
}
