// Recipients and addresses of the header parser.
#include "reader_steps.h"

#include "codec_options.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstring>

namespace {

constexpr size_t kRecipText = 255;

// Whether an entry of an address list is made of comments and blanks only,
// such as the "(no To-header on input)" after an empty group: a comment
// names no one.
bool OnlyComments(const char* Entry) {
    int depth = 0;
    bool comment = false;
    for (const char* c = Entry; *c; ++c) {
        if (depth > 0 && *c == '\\' && c[1]) {
            ++c;
        } else if (*c == '(') {
            ++depth;
            comment = true;
        } else if (*c == ')' && depth > 0) {
            --depth;
        } else if (depth == 0 && *c != ' ' && *c != '\t') {
            return false;
        }
    }
    return comment;
}

}  // namespace

void CleanAddress(char* Address, size_t AddressCap) {
    if (Address[0] == '"' && std::strchr(Address, '@')) {
        if (char* pair = std::strstr(Address, "\".")) pair[1] = '\0';
    }
    auto* in = reinterpret_cast<unsigned char*>(Address);
    char* out = Address;
    while (*in) {
        const size_t n = *in > 0x7E ? Utf8SequenceLength(in) : 1;
        if (n == 0) {
            ++in;  // a stray 8-bit byte: no charset can be trusted for it here
            continue;
        }
        // Byte by byte: out never passes in, and n is at most four.
        for (const unsigned char* end = in + n; in < end;) *out++ = static_cast<char>(*in++);
    }
    *out = '\0';
    CopyField(Address, AddressCap, Address, 511);
}

void AddRecipient(mdat* Record, int RecipType, const char* Name, const char* Address) {
    if (Record->nrecip >= gMaxRecips) return;
    mdat_recip* recip = com_AllocRecip(Record);
    if (!recip) return;
    recip->RecipType = RecipType;
    CopyField(recip->RecipName, sizeof recip->RecipName, Name, kRecipText);
    CopyField(recip->RecipEmail, sizeof recip->RecipEmail, Address, kRecipText);
    ++Record->nrecip;
}

void ParseAddressList(mdat* Record, const char* Value, int RecipType) {
    const char* cursor = Value;
    char one[2048];
    char name[2048];
    char address[1024];
    for (bool more = true; more;) {
        more = com_Extract_Adr(&cursor, one, sizeof one) != 0;
        if (!one[0] || OnlyComments(one)) continue;
        com_Unescape(one);
        com_ExtractMIMEAddr(one, name, sizeof name, address, sizeof address);
        // Encoded words are decoded only now, so that a decoded display name
        // can never pass for the address.
        const int codePage = com_Decode_iso(name, 1, sizeof name);
        if (codePage && !Record->CodePage) Record->CodePage = codePage;
        if (std::strcmp(address, "()") == 0) address[0] = '\0';
        if (!name[0] && !address[0]) break;
        CleanAddress(address, sizeof address);
        com_Remove_Quotes(address);
        AddRecipient(Record, RecipType, name, address);
    }
}
