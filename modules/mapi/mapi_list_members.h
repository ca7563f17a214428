// The bytes of distribution-list members: one-off entry ids, the entry id
// that wraps a list written earlier, and the member stream that large lists
// keep their members in. Reading checks every count and length against the
// bytes at hand, since the bytes come from a store we did not write.
#pragma once

#include "mapi/mapi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The id, in the address property set, of a list's one-off members.
inline constexpr int kOneOffMembersId = 0x8054;

// One member as an entry id or the record gives it (UTF-8).
struct ListMember {
    std::string name;
    std::string addressType;
    std::string address;
};

// The NUL-ended string at Bytes, UTF-16 when Unicode (as UTF-8 in Text) or
// 8-bit (unchanged), looked for within Available bytes. The string's length
// in bytes with its terminator; 0 when no terminator lies within reach.
size_t ReadEntryIdString(int Unicode, std::string* Text, const mapi::BYTE* Bytes, size_t Available);

// Whether the bytes are a one-off entry id: at least its header, and the
// one-off provider's first byte at offset 4.
bool IsOneOffEntryId(const mapi::BYTE* Id, size_t Size);

// The name, address type and address of a one-off entry id (UTF-16 when
// bit 0x80 of its byte 23 is set, else 8-bit in CodePage). false when it is
// no one-off entry id or a string runs past its end.
bool ParseOneOffMember(const mapi::BYTE* Id, size_t Size, ListMember* Out, int CodePage);

// A display name cut before an "(E-mail)" suffix (with the character before
// it); other names unchanged.
std::string NameBeforeEmailTag(const std::string& Name);

// The address type an address is written with, and the address itself:
// "SMTP" with an '@', "NOTES" for "NOTES:" (the prefix removed), else none.
ListMember TypedAddress(const std::string& Name, const std::string& Address);

// The member stream of a large list, read through Read (which fills exactly
// the bytes asked for, or answers false) from a stream of Size bytes. Each
// member whose first or else second entry id is a one-off goes to Add. A
// member that runs past the end stops the list; Warning then says where.
// The number of members the stream announced.
uint32_t ReadMemberStream(const std::function<bool(void*, size_t)>& Read, uint64_t Size, int CodePage,
                          const std::function<void(const ListMember&)>& Add, std::string* Warning);

// Appends one member block of the member stream (a one-off entry id twice,
// each after its length, then a zero length); the bytes appended (2n + 12).
size_t AppendStreamMember(std::vector<mapi::BYTE>& Out, const std::string& Name, const std::string& Address);

// The whole member stream of the members: header, blocks, 8 zero bytes.
// Sized from the blocks themselves, however long the names are.
std::vector<mapi::BYTE> BuildMemberStream(const std::vector<ListMember>& Members);

// The Email1 entry id of a contact as hexadecimal text: an 8-bit one-off of
// the address, its type and the address again; the header in upper case,
// the rest in lower case.
std::string BuildOneOffHex(const std::string& Address, const std::string& AddressType);

// The entry id of a list written earlier, wrapped as a list member.
std::vector<mapi::BYTE> WrappedListEntryId(const std::vector<mapi::BYTE>& ListId);

// The text with at most Units UTF-16 units (a pair is never split).
std::string CapUtf16(const std::string& Utf8, size_t Units);
