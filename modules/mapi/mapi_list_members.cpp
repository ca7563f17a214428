/*
 * Reads and writes the binary forms of list members. A one-off entry id has a 24-byte header
 * followed by a name, an address type and an address as terminated strings, 8-bit or UTF-16
 * according to a flag byte. The member stream has a 28-byte header, then for each member two
 * length-prefixed entry ids and a 4-byte value. ReadMemberStream walks the stream through the
 * caller's Read callback without exceeding the declared size and passes each parsed one-off member
 * to Add. BuildMemberStream writes the same layout, with two copies of a Unicode SMTP one-off id
 * per member.
 */
#include "mapi_list_members.h"

#include "little_endian.h"
#include "mapi/mapi_text.h"
#include "mapi_handles.h"
#include "mapi_recipient_writer.h"

#include <cstdio>
#include <cstring>

using namespace mapi;

namespace {

// The marker byte sits at offset 4 and the flag byte at offset 23.
constexpr size_t kOneOffHeader = 24;
constexpr BYTE kOneOffFirstByte = 0x81;
constexpr BYTE kUnicodeFlag = 0x80;
constexpr BYTE kStreamFlags = 0x90;       // Unicode, no rich information
constexpr BYTE kEmail1Flags = 0x10;       // 8-bit, no rich information
constexpr size_t kStreamTextUnits = 255;
constexpr size_t kStreamHeader = 28;
constexpr uint32_t kStreamMagic = 146025;
// No member entry id of a list comes near this; a larger length is a broken
// stream, not a reason to allocate.
constexpr uint32_t kMaxEntryId = 64 * 1024;
constexpr BYTE kWrappedProvider[16] = {0xC0, 0x91, 0xAD, 0xD3, 0x51, 0x9D, 0xCF, 0x11,
                                       0xA4, 0xA9, 0x00, 0xAA, 0x00, 0x47, 0xFA, 0xA4};
constexpr BYTE kWrappedListType = 0xB4;

void PutU32(std::vector<BYTE>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(value >> (8 * i));
}

void AppendU32(std::vector<BYTE>& out, uint32_t value) {
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, value);
}

}  // namespace

// Returns the bytes used, terminator included, or 0 when no terminator lies within Available. For
// example, 8-bit "A" uses 2 bytes and UTF-16 "A" uses 4, and a trailing odd byte is never read.
size_t ReadEntryIdString(int Unicode, std::string* Text, const BYTE* Bytes, size_t Available) {
    if (Unicode) {
        std::u16string wide;
        for (size_t at = 0; at + 1 < Available; at += 2) {
            const char16_t c = static_cast<char16_t>(Bytes[at] | Bytes[at + 1] << 8);
            if (c == 0) {
                *Text = Utf16ToUtf8(wide);
                return at + 2;
            }
            wide.push_back(c);
        }
        return 0;
    }
    if (Available == 0) return 0;
    const void* end = std::memchr(Bytes, 0, Available);
    if (!end) return 0;
    const size_t length = static_cast<size_t>(static_cast<const BYTE*>(end) - Bytes);
    Text->assign(reinterpret_cast<const char*>(Bytes), length);
    return length + 1;
}

bool IsOneOffEntryId(const BYTE* Id, size_t Size) {
    return Id && Size >= kOneOffHeader && Id[4] == kOneOffFirstByte;
}

bool ParseOneOffMember(const BYTE* Id, size_t Size, ListMember* Out, int CodePage) {
    if (!IsOneOffEntryId(Id, Size)) return false;
    const int unicode = (Id[23] & kUnicodeFlag) ? 1 : 0;
    size_t at = kOneOffHeader;
    // A field without a terminator ends the parse, and Out may then hold earlier fields.
    std::string* const fields[] = {&Out->name, &Out->addressType, &Out->address};
    for (std::string* field : fields) {
        const size_t used = ReadEntryIdString(unicode, field, Id + at, Size - at);
        if (used == 0) return false;
        at += used;
    }
    // Only the name and address are converted from CodePage; the address type is left as read.
    if (!unicode) {
        Out->name = CodePageToUtf8(Out->name, CodePage);
        Out->address = CodePageToUtf8(Out->address, CodePage);
    }
    return true;
}

std::string NameBeforeEmailTag(const std::string& Name) {
    const size_t tag = Name.find("(E-mail)");
    if (tag == std::string::npos) return Name;
    // Drops the tag and the character before it, so "Ann (E-mail)" gives "Ann". A tag at position
    // 0 gives an empty name.
    return Name.substr(0, tag > 0 ? tag - 1 : 0);
}

ListMember TypedAddress(const std::string& Name, const std::string& Address) {
    ListMember m{Name, "", Address};
    // A "NOTES:" prefix gives type NOTES with the prefix removed, an '@' gives SMTP, and anything
    // else leaves the type empty.
    if (Address.compare(0, 6, "NOTES:") == 0) {
        m.addressType = "NOTES";
        m.address.erase(0, 6);
    } else if (Address.find('@') != std::string::npos) {
        m.addressType = "SMTP";
    }
    return m;
}

uint32_t ReadMemberStream(const std::function<bool(void*, size_t)>& Read, uint64_t Size, int CodePage,
                          const std::function<void(const ListMember&)>& Add, std::string* Warning) {
    BYTE header[kStreamHeader];
    if (Size < kStreamHeader || !Read(header, sizeof header)) {
        *Warning = "the member stream is shorter than its header";
        return 0;
    }
    const uint32_t count = ReadLe32(header + 12);
    // left tracks the declared size, so no Read call asks for bytes beyond it.
    uint64_t left = Size - kStreamHeader;
    // The two id buffers are reused for every member.
    std::vector<BYTE> ids[2];
    for (uint32_t i = 0; i < count; ++i) {
        bool whole = true;
        for (std::vector<BYTE>& id : ids) {
            BYTE length[4];
            if (left < 4 || !Read(length, 4)) {
                whole = false;
                break;
            }
            left -= 4;
            const uint32_t n = ReadLe32(length);
            // A length beyond what is left, or over 64 KiB, ends reading as a broken stream.
            if (n > left || n > kMaxEntryId) {
                whole = false;
                break;
            }
            id.resize(n);
            if (n && !Read(id.data(), n)) {
                whole = false;
                break;
            }
            left -= n;
        }
        BYTE third[4];
        if (whole && (left < 4 || !Read(third, 4))) whole = false;
        if (!whole) {
            char text[128];
            std::snprintf(text, sizeof text, "member %u of %u runs past the end of the member stream", i + 1,
                          count);
            *Warning = text;
            // Returns the declared count, not the number of members added.
            return count;
        }
        left -= 4;
        ListMember member;
        // The first id that parses as a one-off is used. A member whose ids are both of another
        // kind is skipped without a warning.
        if (ParseOneOffMember(ids[0].data(), ids[0].size(), &member, CodePage) ||
            ParseOneOffMember(ids[1].data(), ids[1].size(), &member, CodePage))
            Add(member);
    }
    return count;
}

// Appends the id twice, each time after its length, and then a zero. For an id of n bytes this
// returns 2*(4+n)+4.
size_t AppendStreamMember(std::vector<BYTE>& Out, const std::string& Name, const std::string& Address) {
    const std::vector<BYTE> id = OneOffEntryIdWithFlags(CapUtf16(Name, kStreamTextUnits), "SMTP",
                                                        CapUtf16(Address, kStreamTextUnits), kStreamFlags);
    const uint32_t n = static_cast<uint32_t>(id.size());
    const size_t before = Out.size();
    for (int copy = 0; copy < 2; ++copy) {
        AppendU32(Out, n);
        Out.insert(Out.end(), id.begin(), id.end());
    }
    AppendU32(Out, 0);
    return Out.size() - before;
}

std::vector<BYTE> BuildMemberStream(const std::vector<ListMember>& Members) {
    std::vector<BYTE> out(kStreamHeader, 0);
    uint64_t half = 0;
    // Sums half of each member's size: a 40-byte id gives 88 bytes and adds 44.
    for (const ListMember& m : Members) half += AppendStreamMember(out, m.name, m.address) / 2;
    out[0] = 1;
    PutU32(out, 4, kStreamMagic);
    PutU32(out, 12, static_cast<uint32_t>(Members.size()));
    PutU32(out, 16, static_cast<uint32_t>(half));
    PutU32(out, 20, static_cast<uint32_t>(half));
    // Eight zero bytes follow the last member.
    out.insert(out.end(), 8, 0);
    return out;
}

std::string BuildOneOffHex(const std::string& Address, const std::string& AddressType) {
    const std::vector<BYTE> id = OneOffEntryIdWithFlags(Address, AddressType, Address, kEmail1Flags);
    std::string hex;
    char two[3];
    for (size_t i = 0; i < id.size(); ++i) {
        // The first 20 bytes are written in upper-case hex and the rest in lower case. The address
        // serves as both display name and address.
        std::snprintf(two, sizeof two, i < 20 ? "%02X" : "%02x", id[i]);
        hex += two;
    }
    return hex;
}

std::vector<BYTE> WrappedListEntryId(const std::vector<BYTE>& ListId) {
    // Sized at once: g++ 12 with optimisation warns falsely on inserting
    // into a 4-byte vector.
    std::vector<BYTE> id(4 + sizeof kWrappedProvider, 0);
    std::memcpy(id.data() + 4, kWrappedProvider, sizeof kWrappedProvider);
    // The result is four zero bytes, the provider bytes, the type byte and then the list id, 21
    // bytes longer than ListId.
    id.push_back(kWrappedListType);
    id.insert(id.end(), ListId.begin(), ListId.end());
    return id;
}

std::string CapUtf16(const std::string& Utf8, size_t Units) {
    std::u16string wide = Utf8ToUtf16(Utf8);
    // Text within the limit is returned unchanged. Longer text is cut to Units, and a trailing
    // high surrogate is dropped so that no half pair is left, giving 255 or 254 units for a limit
    // of 255.
    if (wide.size() <= Units) return Utf8;
    wide.resize(Units);
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00) wide.pop_back();
    return Utf16ToUtf8(wide);
}
