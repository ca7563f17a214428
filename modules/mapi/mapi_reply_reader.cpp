/*
 * Turns a message's reply recipients into the record's Reply-To: ReadReplyRecipients fetches the
 * binary property and ReplyAddressesOfEntryList walks it into name and address pairs for
 * AddReplyToField.
 */
#include "mapi_reply_reader.h"

#include "little_endian.h"
#include "mapi_handles.h"
#include "mapi_list_members.h"
#include "mapi_write_tags.h"

using namespace mapi;

std::vector<ReplyAddress> ReplyAddressesOfEntryList(const BYTE* Entries, size_t Size, int CodePage) {
    std::vector<ReplyAddress> addresses;
    if (!Entries || Size < 8) return addresses;
    const uint32_t count = ReadLe32(Entries);
    size_t at = 8;
    // Each length read is four bytes, so the walk stops once fewer remain; every advance of at is
    // checked first, so Size - at cannot wrap.
    for (uint32_t i = 0; i < count && Size - at >= 4; ++i) {
        const size_t length = ReadLe32(Entries + at);
        at += 4;
        if (length > Size - at) break;
        ListMember member;
        if (ParseOneOffMember(Entries + at, length, &member, CodePage) && !member.address.empty())
            addresses.push_back({member.name == member.address ? std::string() : member.name, member.address});
        // Entries start on four-byte bounds: a length of 21 pads to 24.
        const size_t padded = (length + 3) & ~size_t{3};
        if (padded > Size - at) break;
        at += padded;
    }
    return addresses;
}

bool ReadReplyRecipients(mdat* Record, IMessage* Message, const char* WorkDir) {
    SPropValue* raw = nullptr;
    if (HrGetOneProp(Message, write_tags::PR_REPLY_RECIPIENT_ENTRIES, &raw) != S_OK || !raw) return true;
    MapiProps held(raw);
    // A property of any other type counts as no reply recipients.
    if (PROP_TYPE(raw->ulPropTag) != PT_BINARY) return true;
    return AddReplyToField(Record, WorkDir,
                           ReplyAddressesOfEntryList(raw->Value.bin.lpb, raw->Value.bin.cb, Record->CodePage));
}
