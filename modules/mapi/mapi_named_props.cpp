/*
 * Sets single named properties on items being written. Each public setter picks a property set,
 * either by index through SetOf or AddrSetOf or as a fixed set. Resolve then turns the numeric or
 * string name into the store's tag, calling GetIDsFromNames with MAPI_CREATE by default. The
 * setter builds one SPropValue of the wanted type and hands it to SetProps through SetOne. Resolve
 * returns the tag with its type bits cleared so that callers can OR in their type. UTF-8 text is
 * converted here to UTF-16 or to hex-decoded bytes, held in locals that live until SetOne returns.
 */
#include "mapi_named_props.h"

#include "mapi_handles.h"
#include "mapi/mapi_text.h"
#include "mapi_settings.h"
#include "mapi_write_text.h"
#include "velcore.h"

#include <vector>

using namespace mapi;

namespace {

// These are this file's own copies of the property sets; SetOf and AddrSetOf give them their index
// order.
constexpr GUID kAppointment = {0x00062002, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kCommon = {0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kTask = {0x00062003, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kMeeting = {0x6ED8DA90, 0x450B, 0x101B, {0x98, 0xDA, 0x00, 0xAA, 0x00, 0x3F, 0x13, 0x05}};
constexpr GUID kNote = {0x0006200E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kAddress = {0x00062004, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kInternetHeaders = {0x00020386, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPublicStrings = {0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kArchive = {0xD0F41A15, 0x9E91, 0xD111, {0x84, 0xE6, 0x00, 0x00, 0xF8, 0x77, 0xD4, 0x28}};

// SetCategories keeps at most 100 pieces and passes 255 as the character limit of each Unicode
// piece.
constexpr int kMaxCategories = 100;
constexpr size_t kCategoryChars = 255;

// The store's tag of one name (type bits cleared), or 0 when it does not
// resolve.
ULONG Resolve(IMAPIProp* message, GUID set, MAPINAMEID name, ULONG flags = MAPI_CREATE) {
    name.lpguid = &set;
    MAPINAMEID* names[] = {&name};
    SPropTagArray* tags = nullptr;
    const HRESULT hr = message->GetIDsFromNames(1, names, flags, &tags);
    ULONG tag = 0;
    if (!Failed(hr) && tags && tags->cValues == 1 && PROP_TYPE(tags->aulPropTag[0]) != PT_ERROR)
        tag = tags->aulPropTag[0] & 0xFFFF0000u;
    // The array is freed once the tag has been copied out.
    MAPIFreeBuffer(tags);
    return tag;
}

ULONG ResolveId(IMAPIProp* message, GUID set, int id) {
    MAPINAMEID name{nullptr, MNID_ID, {}};
    name.Kind.lID = id;
    return Resolve(message, set, name);
}

ULONG ResolveName(IMAPIProp* message, GUID set, const std::string& text, ULONG flags = MAPI_CREATE) {
    // wide must live until Resolve returns, because the name points into it.
    std::u16string wide = Utf8ToUtf16(text);
    MAPINAMEID name{nullptr, MNID_STRING, {}};
    name.Kind.lpwstrName = wide.data();
    return Resolve(message, set, name, flags);
}

HRESULT SetOne(IMAPIProp* message, const SPropValue& value) {
    return message->SetProps(1, &value, nullptr);
}

// Sets the value of a kind on a resolved tag; MAPI_E_INVALID_PARAMETER for
// a kind the setter does not take.
HRESULT SetKind(IMAPIProp* message, ULONG tag, int kind, const std::string& text, int value,
                const FILETIME* time, bool addressSet) {
    // bytes, wide and one are declared before the switch because v points into them until SetOne
    // returns.
    SPropValue v{};
    std::string bytes;
    std::u16string wide;
    LONG one = value;
    switch (kind) {
    case NPK_STRING8:
        v.ulPropTag = tag | PT_STRING8;
        v.Value.lpszA = const_cast<char*>(text.c_str());
        break;
    case NPK_LONG:
        v.ulPropTag = tag | PT_LONG;
        v.Value.l = value;
        break;
    case NPK_BINARY:
        // For example, the text "0aFF" gives the two bytes 0x0A and 0xFF.
        bytes = HexTextToBytes(text);
        v.ulPropTag = tag | PT_BINARY;
        v.Value.bin = {static_cast<ULONG>(bytes.size()),
                       reinterpret_cast<BYTE*>(bytes.data())};
        break;
    case NPK_MV_LONG:
        v.ulPropTag = tag | PT_MV_LONG;
        // A multi-valued long with a single element, Value.
        v.Value.MVl = {1, &one};
        break;
    case NPK_SYSTIME:
        // Address-set callers pass no time, and a null time is refused rather than read.
        if (addressSet || !time) return MAPI_E_INVALID_PARAMETER;
        v.ulPropTag = tag | PT_SYSTIME;
        v.Value.ft = *time;
        break;
    case NPK_BOOLEAN:
        v.ulPropTag = tag | PT_BOOLEAN;
        v.Value.b = value != 0;
        break;
    case NPK_DOUBLE:
        // For the ordinary sets, Value holds hundredths: 250 is set as 2.5. For address sets,
        // NPK_DOUBLE falls through and stores Text as Unicode.
        if (!addressSet) {
            v.ulPropTag = tag | PT_DOUBLE;
            v.Value.dbl = value / 100.0;
            break;
        }
        [[fallthrough]];
    case NPK_UNICODE:
        // Only NPK_UNICODE itself is refused for address sets; an NPK_DOUBLE that fell through
        // passes.
        if (kind == NPK_UNICODE && addressSet) return MAPI_E_INVALID_PARAMETER;
        wide = Utf8ToUtf16(text);
        v.ulPropTag = tag | PT_UNICODE;
        v.Value.lpszW = wide.data();
        break;
    default:
        return MAPI_E_INVALID_PARAMETER;
    }
    return SetOne(message, v);
}

// Any character that is not a hex digit counts as 0, so "zz" decodes to a zero byte rather than
// failing.
int HexDigitOrZero(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The index order matches NamedPropSet: appointment, common, task, meeting, note. Out of range
// gives null, which SetNumbered logs as unresolved.
const GUID* SetOf(int set) {
    static const GUID sets[] = {kAppointment, kCommon, kTask, kMeeting, kNote};
    return set >= 0 && set < 5 ? &sets[set] : nullptr;
}

// The index order matches NamedPropAddrSet: address, appointment, common, task.
const GUID* AddrSetOf(int set) {
    static const GUID sets[] = {kAddress, kAppointment, kCommon, kTask};
    return set >= 0 && set < 4 ? &sets[set] : nullptr;
}

}  // namespace

// Without Create, a name the store has never mapped gives 0 rather than a new mapping.
ULONG NamedStringTag(IMAPIProp* Object, const GUID& Set, const std::string& Name, bool Create) {
    return ResolveName(Object, Set, Name, Create ? MAPI_CREATE : 0);
}

std::string HexTextToBytes(const std::string& Hex, bool KeepOddLast) {
    std::string bytes;
    bytes.reserve(Hex.size() / 2 + 1);
    size_t i = 0;
    // Pairs are read from the left. With "abc", the pair gives 0xAB; the lone "c" adds 0x0C with
    // KeepOddLast and is dropped without it.
    for (; i + 1 < Hex.size(); i += 2)
        bytes.push_back(static_cast<char>(HexDigitOrZero(Hex[i]) * 16 + HexDigitOrZero(Hex[i + 1])));
    if (KeepOddLast && i < Hex.size()) bytes.push_back(static_cast<char>(HexDigitOrZero(Hex[i])));
    return bytes;
}

namespace {

// A numeric name of a set resolved and its value set; the log names the
// setter by its number.
void SetNumbered(const GUID* set, IMAPIProp* message, int id, const std::string& text, int value,
                 const FILETIME* time, int kind, bool addressSet) {
    // A null set, from an out-of-range index, is handled like a name that did not resolve.
    const ULONG tag = set ? ResolveId(message, *set, id) : 0;
    if (!tag) {
        com_Log("VL Warning: Cannot resolve GetIDsFromNames for propID %lu", static_cast<unsigned long>(id));
        return;
    }
    const HRESULT hr = SetKind(message, tag, kind, text, value, time, addressSet);
    // The number in the log tells the setters apart: 1 for the address setter, 2 for the other.
    if (Failed(hr))
        com_Log("VL Warning: SetProps (%d) failed for propID %lu, error=%lu", addressSet ? 1 : 2,
                static_cast<unsigned long>(id), HresultCode(hr));
}

}  // namespace

int SetNamedProp(int Set, IMAPIProp* Message, int Id, const std::string& Text, int Value,
                 const FILETIME* Time, int Kind) {
    // The result is 0 whatever happens; failures appear only in the log.
    SetNumbered(SetOf(Set), Message, Id, Text, Value, Time, Kind, false);
    return 0;
}

int SetNamedPropAddr(int Set, IMAPIProp* Message, int Id, const std::string& Text, int Value,
                     int Kind) {
    SetNumbered(AddrSetOf(Set), Message, Id, Text, Value, nullptr, Kind, true);
    return 0;
}

int wsSetCustomMessageProp(IMAPIProp* Message, int LogId, const std::string& Name,
                           const std::string& Value) {
    // The name is created in the Internet-headers set when the store lacks it, and the value is
    // stored unchanged as 8-bit text.
    const ULONG tag = ResolveName(Message, kInternetHeaders, Name);
    if (!tag) {
        com_Log("VL Warning: Cannot resolve GetIDsFromNames for propID %lu", static_cast<unsigned long>(LogId));
        return 0;
    }
    SPropValue v{tag | PT_STRING8, 0, {}};
    v.Value.lpszA = const_cast<char*>(Value.c_str());
    const HRESULT hr = SetOne(Message, v);
    if (Failed(hr))
        com_Log("VL Warning: SetProps failed for propID %lu, error=%lu", static_cast<unsigned long>(LogId), HresultCode(hr));
    return 0;
}

// Unlike the other setters, this one reports its outcome: 1 only after SetProps succeeded, 0
// otherwise.
int SetArchiveProp(IMAPIProp* Message, const std::string& Name, const std::string& Value) {
    const ULONG tag = ResolveName(Message, kArchive, Name);
    if (!tag) {
        com_Log("VL Warning: Cannot resolve GetIDsFromNames for prop name %s", Name.c_str());
        return 0;
    }
    SPropValue v{tag | PT_STRING8, 0, {}};
    v.Value.lpszA = const_cast<char*>(Value.c_str());
    if (Failed(SetOne(Message, v))) {
        com_Log("VL Warning: Unable to set property %s", Name.c_str());
        return 0;
    }
    return 1;
}

int SetCategories(IMAPIProp* Message, const std::string& Text) {
    // Empty text sets nothing, so any Keywords value already on the item stays.
    if (Text.empty()) return 0;
    const ULONG tag = ResolveName(Message, kPublicStrings, "Keywords");
    if (!tag) {
        com_Log("VL Warning: Cannot resolve GetIDsFromNames for categories");
        return 0;
    }
    // noUnicode selects PT_MV_STRING8 with the UTF-8 bytes as given. Otherwise each piece goes
    // through WideText with kCategoryChars.
    const bool narrow = Settings().noUnicode;
    std::vector<std::string> pieces;
    size_t from = 0;
    // Splits at ';', skipping empty pieces and cutting each piece to 511 bytes: "a;;b;" gives
    // {"a","b"}. After the last piece, from reaches Text.size() + 1, which ends the loop.
    while (from <= Text.size() && static_cast<int>(pieces.size()) < kMaxCategories) {
        size_t end = Text.find(';', from);
        if (end == std::string::npos) end = Text.size();
        if (end > from) pieces.push_back(Text.substr(from, std::min<size_t>(end - from, 511)));
        from = end + 1;
    }
    std::vector<std::u16string> wide;
    std::vector<char16_t*> wideValues;
    std::vector<char*> narrowValues;
    SPropValue v{};
    if (narrow) {
        // pieces owns the 8-bit strings these pointers refer to, and it does not change
        // afterwards.
        for (std::string& p : pieces) narrowValues.push_back(p.data());
        v.ulPropTag = tag | PT_MV_STRING8;
        v.Value.MVszA = {static_cast<ULONG>(narrowValues.size()), narrowValues.data()};
    } else {
        wide.reserve(pieces.size());
        for (const std::string& p : pieces) {
            wide.push_back(WideText(p, kCategoryChars));
        }
        // Pointers are taken only once wide is complete, so later growth cannot move them.
        for (std::u16string& w : wide) wideValues.push_back(w.data());
        v.ulPropTag = tag | PT_MV_UNICODE;
        v.Value.MVszW = {static_cast<ULONG>(wideValues.size()), wideValues.data()};
    }
    if (Failed(SetOne(Message, v))) com_Log("VL Warning: SetProps failed for categories");
    return 0;
}

// Unlike SetCategories, this keeps inner empty values and sets no limit on their number. For
// example, "a; b;;c;" gives {"a","b","","c"}: the blank after the first ';' is skipped, and the
// empty value after the last ';' is popped.
int SetMultiValue(IMAPIProp* Message, ULONG Tag, const std::string& Text) {
    if (Text.empty()) return 0;
    std::vector<std::string> values;
    size_t from = 0;
    for (;;) {
        const size_t end = Text.find(';', from);
        values.push_back(Text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
        if (from < Text.size() && Text[from] == ' ') ++from;
    }
    if (values.back().empty()) values.pop_back();  // a closing ';' ends the last value
    SPropValue v{Tag, 0, {}};
    std::vector<char*> pointers;
    std::vector<std::u16string> wide;
    std::vector<char16_t*> widePointers;
    // Any tag type other than PT_MV_UNICODE is filled with 8-bit strings.
    if (PROP_TYPE(Tag) == PT_MV_UNICODE) {
        for (const std::string& s : values) wide.push_back(WideText(s, s.size()));
        for (std::u16string& w : wide) widePointers.push_back(w.data());
        v.Value.MVszW = {static_cast<ULONG>(widePointers.size()), widePointers.data()};
    } else {
        for (std::string& s : values) pointers.push_back(s.data());
        v.Value.MVszA = {static_cast<ULONG>(pointers.size()), pointers.data()};
    }
    if (Failed(SetOne(Message, v))) com_Log("VL Warning: SetProps failed for multivalue");
    return 0;
}

std::string BytesToHexText(const std::string& Bytes) {
    // The buffer holds two characters per byte plus one for a terminator, and is then cut to the
    // length com_HexString returns.
    std::string hex(Bytes.size() * 2 + 1, '\0');
    hex.resize(com_HexString(Bytes.data(), hex.data(), hex.size(), Bytes.size(), 0));
    return hex;
}
